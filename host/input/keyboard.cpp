#include "host/input/keyboard.h"

#include "host/input/pc_keys.h"

namespace {

// Records the token in the decoder's answers when it is one, and says whether it was.
bool TakeAnswer(KeyDecoder& decoder, const Token& token, const std::uint8_t* bytes) {
    const bool taken = TakeTerminalAnswer(decoder.owed, decoder.answers, token, bytes);
    if (taken) decoder.answerSeen = true;
    return taken;
}

}  // namespace

std::size_t KeyDecoderRoom(const KeyDecoder& decoder) { return KeyInputRoom(decoder.input); }

void KeyDecoderFeed(KeyDecoder& decoder, const std::uint8_t* bytes, std::size_t count) {
    KeyInputFeed(decoder.input, bytes, count);
}

int KeyDecoderNext(KeyDecoder& decoder, bool flush) {
    KeyInput& input = decoder.input;
    if (input.skip != KeySkip::none) {  // nothing is buffered meanwhile
        if (!flush) return kKeyNeedMore;
        KeyInputEndSkip(input);
        return kKeyNone;
    }
    while (input.count > 0) {
        const Token token = ScanToken(input.bytes, input.count, flush, input.charset);
        if (token.kind == TokenKind::incomplete) {
            if (!flush) {
                if (input.count == kKeyInputBytes) KeyInputStartSkip(input, token);
                return kKeyNeedMore;
            }
            const int key = PcKeyOf(SettledToken(input.bytes, input.count));
            input.count = 0;
            return key == kNoPcKey ? kKeyNone : key;
        }
        const int key = TakeAnswer(decoder, token, input.bytes) ? kNoPcKey : PcKeyOf(token);
        KeyInputDrop(input, 0, token.length);
        if (key != kNoPcKey) return key;
    }
    return kKeyNone;
}

void KeyDecoderTakeAnswers(KeyDecoder& decoder) {
    KeyInput& input = decoder.input;
    std::size_t at = 0;
    while (at < input.count) {
        const Token token = ScanToken(input.bytes + at, input.count - at, false, input.charset);
        if (token.kind == TokenKind::incomplete) {
            if (at == 0 && input.count == kKeyInputBytes) KeyInputStartSkip(input, token);
            return;
        }
        if (TakeAnswer(decoder, token, input.bytes + at)) {
            KeyInputDrop(input, at, token.length);
        } else {
            at += token.length;
        }
    }
}

bool KeyDecoderAwaitsAnswer(const KeyDecoder& decoder, bool answersDue) {
    return AwaitsOwedAnswer(decoder.input, decoder.owed, answersDue);
}
