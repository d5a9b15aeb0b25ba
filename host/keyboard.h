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
// mode report CSI ? mode;value $ y, device attributes CSI ? ... c, the colour answers OSC 10, 11
// and 4, and the cursor style's status report DCS 1 $ r Ps SP q ST (or DCS 0 $ r ST: not known).
// Only the cursor report looks like a key (xterm's modified F3 is CSI 1;modifier R), so it
// is taken for a report only while one is owed, whatever came before it.
//
// A control string (OSC, DCS, SOS, PM, APC) ends at BEL, at ST (ESC \ or the 8-bit 9Ch), or at an
// ESC that does not start ESC \ (rxvt-unicode ends its answers with a bare ESC); an ESC that opens
// a sequence or string of its own ends the string and starts that one. One longer than the buffer
// is skipped to its end, as is an endless sequence: the buffer's size never decides what is a key.
// Where the bytes cannot be UTF-8 text (a continuation byte with no lead before it), the 8-bit
// introducers 9Bh (CSI), 9Dh (OSC), 90h (DCS), 8Fh (SS3), 98h, 9Eh and 9Fh stand for their 7-bit
// forms. Mouse reports are swallowed whole in every form: X10 (ESC [ M and three bytes), UTF-8
// (1005: the three as characters), urxvt (1015: CSI b;x;y M) and SGR (1006: CSI < b;x;y M or m).
// A stray ST is no key either.
//
// Keys come out as Host::readKey gives them: 0-255, or kHostExtendedKey + the PC scan code.
#include <cstddef>
#include <cstdint>

// kKeyNeedMore stays inside the key input, apart from the host seam's values (-1 to -3) and the
// key reader's (-10), so it is never read as one of them.
constexpr int kKeyNone = -1;       // nothing to decode: the buffer is empty
constexpr int kKeyNeedMore = -20;  // the buffer ends inside a sequence: wait for more, or flush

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
    int statusReports = 0;  // DECRQSS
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
    int cursorStyle = -1;  // the DECSCUSR value (0-6) the cursor style's status report gave; else -1
};

// What is skipped of a control string or sequence too long for the buffer: its start was dropped,
// the rest is dropped as it comes, up to its end.
enum class KeySkip : std::uint8_t { none, string, sequence };

struct KeyDecoder {
    std::uint8_t bytes[kKeyDecoderBytes] = {};  // read from the terminal, not decoded yet
    std::size_t count = 0;
    KeySkip skip = KeySkip::none;
    bool skipEscape = false;   // the skipped string's last byte was an ESC: it may be ST's start
    int skipUtf8 = 0;          // continuation bytes of a UTF-8 character still due in the string
    OwedAnswers owed;          // set by whoever asks the questions
    TerminalAnswers answers;
    bool answerSeen = false;   // some answer came: the terminal answers questions
};

// Room left in the buffer: a reader reads no more than this, leaving the rest in the kernel (the
// keys in the buffer are taken out first; a sequence that fills the buffer alone is skipped).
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
// True when the buffer ends inside what may be an owed answer: its rest may come later than a
// key's would, so it is waited for longer than kEscapeWaitUs. A lone ESC counts only while the
// answers are still due (answersDue: soon after the questions), as it is most likely the Esc key.
bool KeyDecoderAwaitsAnswer(const KeyDecoder& decoder, bool answersDue);
