#pragma once
// The key decoder, the middle of a key's way in (host/input/keys.h): the bytes held are taken a
// token at a time by the input grammar (host/input/key_grammar.h), and each token is either an
// answer to a start-up question, recorded in the answers (host/input/startup_answers.h) and never
// a key, however late it comes and whatever stands around it, or the PC key the tables give it
// (host/input/pc_keys.h), or swallowed whole where it is neither; a turn of the mouse wheel, where
// the terminal reports it, is kWheelLines of the Up or Down key. Where the bytes end inside a token,
// the decoder says so and what it may be; when it is settled is decided by the reader.
#include <cstddef>
#include <cstdint>

#include "host/input/key_grammar.h"
#include "host/input/startup_answers.h"
#include "platform/host_seam.h"

// The lines a turn of the mouse wheel scrolls, as terminals scroll their own history by.
constexpr int kWheelLines = 3;

struct KeyDecoder {
    KeyInput input;    // read from the terminal, not decoded yet
    OwedAnswers owed;  // set by whoever asks the questions
    TerminalAnswers answers;
    bool answerSeen = false;  // some answer came: the terminal answers questions
    // Set where the program turned the terminal's mouse reports on: a turn of the wheel is
    // kWheelLines of Up or Down. Else every mouse report is swallowed.
    bool wheelScrolls = false;
    int wheelKeysDue = 0;  // of the last turn, the keys not given yet
    HostKey wheelKey;
};

enum class KeyStepKind : std::uint8_t {
    key,      // a key came out
    empty,    // every byte held was taken: nothing is left
    pending,  // the bytes end inside a token: its rest may still come
};

// What the bytes held give next.
struct KeyStep {
    KeyStepKind kind = KeyStepKind::empty;
    HostKey key;  // of a key
    // Of pending, what the token begun may be: one ESC so far (the Esc key, or the start of a
    // sequence), or opened by an introducer ('[' for CSI, ']' for OSC, ...; 0 for none), or a string
    // or sequence too long to keep whose rest is dropped as it comes.
    bool loneEscape = false;
    char opening = 0;
    bool skipping = false;
};

// Room left in the buffer: a reader reads no more than this (KeyInputRoom).
std::size_t KeyDecoderRoom(const KeyDecoder& decoder);
// Takes at most KeyDecoderRoom bytes; while a string or sequence is skipped, its bytes take no room.
void KeyDecoderFeed(KeyDecoder& decoder, const std::uint8_t* bytes, std::size_t count);
// The next key from the bytes held, the answers before it taken aside.
KeyStep KeyDecoderNext(KeyDecoder& decoder);
// After a pending step, once nothing more came in time: the token begun is taken as it stands (a
// lone ESC is the Esc key, ESC and an introducer the Alt key of it, a string ended by a bare ESC is
// whole, anything else is dropped), then decoding goes on as KeyDecoderNext.
KeyStep KeyDecoderSettle(KeyDecoder& decoder);
// Takes every complete answer out of the buffer, wherever it stands among typed keys (which stay,
// in order), into decoder.answers. For the wait on the start-up answers.
void KeyDecoderTakeAnswers(KeyDecoder& decoder);
