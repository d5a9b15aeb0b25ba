/*
 * Turns buffered terminal bytes into keys one step at a time, setting aside the terminal's answers
 * to start-up questions. Bytes are fed into the decoder's input; each call for the next key then
 * takes tokens from the front until one gives a key, the bytes run out or a token is incomplete.
 * After a pending step the caller feeds more or settles the token as it stands. The answers-only
 * pass shares the buffer but leaves typed keys there.
 */
#include "host/input/keyboard.h"

#include "host/input/pc_keys.h"
#include "platform/scan_codes.h"

namespace {

// Records the token in the decoder's answers when it is one, and says whether it was.
bool TakeAnswer(KeyDecoder& decoder, const Token& token, const std::uint8_t* bytes) {
    const bool taken = TakeTerminalAnswer(decoder.owed, decoder.answers, token, bytes);
    if (taken) decoder.answerSeen = true;
    return taken;
}

KeyStep Pending(const KeyInput& input, const Token& token) {
    KeyStep step;
    step.kind = KeyStepKind::pending;
    step.skipping = input.skip != KeySkip::none;
    step.loneEscape = input.count == 1 && input.bytes[0] == 0x1B;
    step.opening = token.opening;
    return step;
}

KeyStep KeyStepOf(const HostKey& key) {
    KeyStep step;
    step.kind = KeyStepKind::key;
    step.key = key;
    return step;
}

// A turn of the wheel where the program scrolls with it: the first of its keys, the rest due.
HostKey WheelKey(KeyDecoder& decoder, const Token& token) {
    const int turn = decoder.wheelScrolls ? WheelTurnOf(token) : 0;
    if (turn == 0) return kHostNoKey;
    // With kWheelLines at 3, one key is returned now and 2 stay due, which KeyDecoderNext gives
    // out before it scans again.
    decoder.wheelKey = HostExtended(turn < 0 ? scan::kUp : scan::kDown);
    decoder.wheelKeysDue = kWheelLines - 1;
    return decoder.wheelKey;
}

// The complete token at the buffer's start: an answer, or a key, or neither; taken out.
HostKey TakeToken(KeyDecoder& decoder, const Token& token) {
    KeyInput& input = decoder.input;
    HostKey key = kHostNoKey;
    // Answers go first because a key can look the same: ESC [ 1 ; 5 R is row 1, column 5 while a
    // cursor report is owed, otherwise F3 with Ctrl.
    if (!TakeAnswer(decoder, token, input.bytes)) {
        key = PcKeyOf(token);
        if (!HostIsKey(key)) key = WheelKey(decoder, token);
    }
    KeyInputDrop(input, 0, token.length);
    return key;
}

}  // namespace

std::size_t KeyDecoderRoom(const KeyDecoder& decoder) { return KeyInputRoom(decoder.input); }

void KeyDecoderFeed(KeyDecoder& decoder, const std::uint8_t* bytes, std::size_t count) {
    KeyInputFeed(decoder.input, bytes, count);
}

KeyStep KeyDecoderNext(KeyDecoder& decoder) {
    if (decoder.wheelKeysDue > 0) {
        --decoder.wheelKeysDue;
        return KeyStepOf(decoder.wheelKey);
    }
    KeyInput& input = decoder.input;
    if (input.skip != KeySkip::none) return Pending(input, Token{});  // nothing is buffered meanwhile
    while (input.count > 0) {
        const Token token = ScanToken(input.bytes, input.count, input.charset);
        if (token.kind == TokenKind::incomplete) {
            // A full buffer has no room for the token's rest, so waiting alone could never
            // complete it.
            if (input.count == kKeyInputBytes) KeyInputStartSkip(input, token);
            return Pending(input, token);
        }
        const HostKey key = TakeToken(decoder, token);
        if (HostIsKey(key)) return KeyStepOf(key);
    }
    return KeyStep{};
}

KeyStep KeyDecoderSettle(KeyDecoder& decoder) {
    KeyInput& input = decoder.input;
    if (input.skip != KeySkip::none) {
        KeyInputEndSkip(input);
    } else if (input.count > 0) {
        const HostKey key = TakeToken(decoder, SettleToken(input.bytes, input.count, input.charset));
        if (HostIsKey(key)) return KeyStepOf(key);
    }
    return KeyDecoderNext(decoder);
}

void KeyDecoderTakeAnswers(KeyDecoder& decoder) {
    KeyInput& input = decoder.input;
    std::size_t at = 0;
    while (at < input.count) {
        const Token token = ScanToken(input.bytes + at, input.count - at, input.charset);
        if (token.kind == TokenKind::incomplete) {
            // With typed keys before the token, taking those keys can still make room, so only a
            // token filling the whole buffer is skipped.
            if (at == 0 && input.count == kKeyInputBytes) KeyInputStartSkip(input, token);
            return;
        }
        if (TakeAnswer(decoder, token, input.bytes + at)) {
            // The position stays, as the bytes behind the answer now begin here.
            KeyInputDrop(input, at, token.length);
        } else {
            at += token.length;
        }
    }
}
