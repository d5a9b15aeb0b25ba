#pragma once
// Terminal input bytes -> PC key codes.
//
// A terminal sends a key as a byte (letters, Enter 0Dh, Ctrl-C 03h, Backspace 7Fh or 08h), as UTF-8
// (accented letters), or as an escape sequence: CSI (ESC [) with parameters, intermediates and a final
// byte, or SS3 (ESC O) and a final byte. The decoder parses that grammar, so every form a terminal
// family uses for a key (xterm's CSI 1;5A modifiers, the VT220 ~ forms, rxvt's $ and ^ endings, the
// Linux console's ESC [ [ A) lands on the same key, and every sequence it does not know (answers to
// queries, focus reports, keys the PC has no code for) is swallowed whole. ESC followed at once by
// a printable character is that key typed with Alt: 0 then its PC scan code (Alt+Q: 0, 16).
//
// The terminal's answers to the start-up questions are told from keys by their form, wherever and
// however late they arrive, and never come out as keys: the cursor report CSI row;column R, the
// mode report CSI ? mode;value $ y, device attributes CSI ? ... c and the colour answers OSC 10, 11
// and 4 (ESC ] ... BEL or ST). Only the cursor report looks like a key (xterm's modified F3 is
// CSI 1;modifier R), so it is taken for a report only while one is owed.
//
// Keys come out as Host::readKey gives them: 0-255, or kHostExtendedKey + the PC scan code.
#include <cstddef>
#include <cstdint>

constexpr int kKeyNone = -1;      // nothing to decode: the buffer is empty
constexpr int kKeyNeedMore = -3;  // the buffer ends inside a sequence: wait for more, or flush

// How long a lone ESC waits for the rest of a sequence before it counts as the Esc key.
constexpr std::uint64_t kEscapeWaitUs = 15000;
// How long the rest of an owed answer begun in the buffer is waited for: a slow link may split it.
constexpr std::uint64_t kAnswerPieceWaitUs = 500000;

constexpr std::size_t kKeyDecoderBytes = 512;
constexpr int kSequenceParams = 8;

// One CSI or SS3 sequence as parsed.
struct InputSequence {
    char introducer = 0;  // '[' for CSI, 'O' for SS3
    char leader = 0;      // private marker '<', '=', '>' or '?', or 0
    int params[kSequenceParams] = {};  // -1 where a parameter was left out
    int paramCount = 0;
    char intermediate = 0;  // the last intermediate byte (20h-2Fh), or 0
    char final = 0;
};

// The start-up questions not answered yet. Terminals answer in the order asked, and device
// attributes are asked last, so their answer settles every question asked before them.
struct OwedAnswers {
    int cursorReports = 0;
    int modeReports = 0;
    int colourReports = 0;
    int deviceAttributes = 0;
};

constexpr int kColourAnswerSlots = 18;    // the default foreground and background, 16 colours
constexpr int kColourAnswerBytes = 40;    // "rgb:RRRR/GGGG/BBBB" and room for the longer forms

// One colour answer: OSC 10 or 11 (default foreground, background) or OSC 4 (palette entry).
struct ColourAnswer {
    int command = 0;   // 10, 11 or 4
    int index = -1;    // the palette entry for OSC 4, else -1
    char value[kColourAnswerBytes] = {};  // the colour as sent ("rgb:..."), NUL-ended, cut to fit
};

// What the answers said, as they came in.
struct TerminalAnswers {
    bool cursorKnown = false;
    int cursorRow = 0;      // from 1, as reported
    int cursorColumn = 0;
    int synchronizedMode = -1;  // the mode report's value for mode 2026; -1 while none came
    bool deviceAttributesSeen = false;
    ColourAnswer colours[kColourAnswerSlots] = {};
    int colourCount = 0;
};

struct KeyDecoder {
    std::uint8_t bytes[kKeyDecoderBytes] = {};  // read from the terminal, not decoded yet
    std::size_t count = 0;
    OwedAnswers owed;          // set by whoever asks the questions
    TerminalAnswers answers;
};

// Room left in the buffer: a reader reads no more than this, leaving the rest in the kernel.
std::size_t KeyDecoderRoom(const KeyDecoder& decoder);
void KeyDecoderFeed(KeyDecoder& decoder, const std::uint8_t* bytes, std::size_t count);
// The next key from the buffered bytes, kKeyNone, or kKeyNeedMore. With flush (nothing more came in
// time) a sequence left incomplete is settled: a lone ESC is the Esc key, anything longer is dropped.
int KeyDecoderNext(KeyDecoder& decoder, bool flush);
// Takes every complete answer out of the buffer, wherever it stands among typed keys (which stay,
// in order), into decoder.answers. For the wait on the start-up answers.
void KeyDecoderTakeAnswers(KeyDecoder& decoder);
// True when the buffer ends inside what may be an owed answer: its rest may come later than a
// key's would, so it is waited for longer than kEscapeWaitUs. A lone ESC counts only while the
// answers are still due (answersDue: soon after the questions), as it is most likely the Esc key.
bool KeyDecoderAwaitsAnswer(const KeyDecoder& decoder, bool answersDue);
