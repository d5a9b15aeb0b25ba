#pragma once
// The key decoder: terminal input bytes in, PC key codes out, the terminal's answers taken aside.
//
// The bytes wait in the grammar's buffer (host/key_grammar.h) and are taken a token at a time: an
// answer to a start-up question goes into the answers (host/startup_answers.h) and never comes out
// as a key, whatever stands around it and however late it comes; any other token is the PC key the
// tables give it (host/pc_keys.h), or is swallowed whole when it is none.
//
// Keys come out as Host::readKey gives them: 0-255, or kHostExtendedKey + the PC scan code.
#include <cstddef>
#include <cstdint>

#include "host/input/key_grammar.h"
#include "host/input/startup_answers.h"

// kKeyNeedMore stays inside the key input, apart from the host seam's values (-1 to -3) and the
// key reader's (-10), so it is never read as one of them.
constexpr int kKeyNone = -1;       // nothing to decode: the buffer is empty
constexpr int kKeyNeedMore = -20;  // the buffer ends inside a sequence: wait for more, or flush

// How long a lone ESC waits for the rest of a sequence before it counts as the Esc key.
constexpr std::uint64_t kEscapeWaitUs = 15000;
// How long the rest of an owed answer begun in the buffer is waited for: a slow link may split it.
constexpr std::uint64_t kAnswerPieceWaitUs = 500000;

struct KeyDecoder {
    KeyInput input;    // read from the terminal, not decoded yet
    OwedAnswers owed;  // set by whoever asks the questions
    TerminalAnswers answers;
    bool answerSeen = false;  // some answer came: the terminal answers questions
};

// Room left in the buffer: a reader reads no more than this (KeyInputRoom).
std::size_t KeyDecoderRoom(const KeyDecoder& decoder);
// Takes at most KeyDecoderRoom bytes; while a string or sequence is skipped, its bytes take no room.
void KeyDecoderFeed(KeyDecoder& decoder, const std::uint8_t* bytes, std::size_t count);
// The next key from the buffered bytes, kKeyNone, or kKeyNeedMore. With flush (nothing more came in
// time) a sequence left incomplete is settled: a lone ESC is the Esc key, ESC and an introducer the
// Alt key of it, a string ended by a bare ESC is whole, anything else is dropped.
int KeyDecoderNext(KeyDecoder& decoder, bool flush);
// Takes every complete answer out of the buffer, wherever it stands among typed keys (which stay,
// in order), into decoder.answers. For the wait on the start-up answers.
void KeyDecoderTakeAnswers(KeyDecoder& decoder);
// True when the buffer ends inside what may be an owed answer (AwaitsOwedAnswer), so it is waited
// for longer than kEscapeWaitUs.
bool KeyDecoderAwaitsAnswer(const KeyDecoder& decoder, bool answersDue);
