#pragma once
// The grammar of what a terminal sends: input bytes -> tokens, and the buffer they wait in.
//
// A terminal sends a byte (letters, Enter 0Dh, Ctrl-C 03h, Backspace 7Fh or 08h), UTF-8 (accented
// letters), or an escape sequence: CSI (ESC [) with parameters, intermediates and a final byte, SS3
// (ESC O) and a final byte, or a control string (OSC, DCS, SOS, PM, APC). The scanner cuts the bytes
// into tokens of those forms and nothing more: which token is which key (host/input/pc_keys.h) and which
// is an answer to a question (host/input/startup_answers.h) is told by those who take the tokens, so every
// form a terminal family uses lands in the same token and every sequence nobody knows is one token,
// swallowed whole. ESC followed at once by a printable character is one token: that key with Alt.
//
// A control string ends at BEL, at ST (ESC \ or the 8-bit 9Ch), or at an ESC that does not start
// ESC \ (rxvt-unicode ends its answers with a bare ESC); an ESC that opens a sequence or string of
// its own ends the string and starts that one. One longer than the buffer is skipped to its end, as
// is an endless sequence: the buffer's size never decides what is a key. Where the bytes cannot be
// UTF-8 text (a continuation byte with no lead before it), the 8-bit introducers 9Bh (CSI), 9Dh
// (OSC), 90h (DCS), 8Fh (SS3), 98h, 9Eh and 9Fh stand for their 7-bit forms. Mouse reports are
// one token whole in every form: X10 (ESC [ M and three bytes) and UTF-8 (1005: the three as
// characters) a mouse token, urxvt (1015: CSI b;x;y M) and SGR (1006: CSI < b;x;y M or m) a
// sequence. A stray ST is swallowed.
#include <cstddef>
#include <cstdint>

#include "host/shared/charset.h"

constexpr std::size_t kKeyInputBytes = 512;
constexpr int kSequenceParams = 8;
constexpr int kSequenceParamLimit = 99999;  // larger numbers are clamped; no key or answer needs them

// One CSI or SS3 sequence as parsed.
struct InputSequence {
    char introducer = 0;  // '[' for CSI, 'O' for SS3
    // The private marker '<', '=', '>' or '?', or 0; '[' for the Linux console's ESC [ [ letter.
    char leader = 0;
    int params[kSequenceParams] = {};  // -1 where a parameter was left out
    int paramCount = 0;
    char intermediate = 0;  // the last intermediate byte (20h-2Fh), or 0
    char final = 0;         // also '$' for rxvt's Shift-modified ~ keys (CSI 5 $)
};

enum class TokenKind : std::uint8_t {
    incomplete,  // the bytes end inside it: wait for more, or settle it (SettleToken)
    swallow,     // a form that is never a key nor an answer (bytes broken off, a stray ST)
    byte,        // one byte below 80h: printable, a control character, or an ESC on its own
    alt,         // ESC and a printable byte, sent in one write: that key typed with Alt
    character,   // a UTF-8 character past ASCII
    sequence,    // CSI or SS3
    string,      // OSC, DCS, SOS, PM or APC
    mouse,       // a mouse report in the X10 or UTF-8 form: value is its button code (the byte less 32)
};

// What is skipped of a control string or sequence too long for the buffer: its start was dropped,
// the rest is dropped as it comes, up to its end.
enum class KeySkip : std::uint8_t { none, string, sequence };

struct Token {
    TokenKind kind = TokenKind::incomplete;
    std::size_t length = 0;
    std::uint32_t value = 0;  // the byte of a byte or an alt token, the code point of a character, a mouse button
    InputSequence sequence;
    char opening = 0;  // of a control string or an incomplete token: the introducer's 7-bit form, ']', 'P', ...
    std::size_t stringBody = 0;  // a control string's text is bytes [stringBody, stringEnd)
    std::size_t stringEnd = 0;
    // Of an incomplete control string or sequence: what is skipped should it fill the buffer.
    KeySkip pending = KeySkip::none;
    bool pendingEscape = false;
    int pendingUtf8 = 0;
};

// The first token of bytes[0, count), count > 0. An incomplete one spans all count bytes, with the
// introducer they open with as its opening (0 for none yet). Text is UTF-8, or in an 8-bit set
// where charset says so: a byte A0h-FFh is then a character of that set on its own (80h-9Fh stay
// its C1 controls).
Token ScanToken(const std::uint8_t* bytes, std::size_t count, const Charset* charset = nullptr);
// The same once nothing more comes: a string the bytes end inside with a bare ESC is whole; of an
// incomplete token, a lone ESC is the byte ESC, ESC and an introducer the alt token of it, and
// anything else is swallowed.
Token SettleToken(const std::uint8_t* bytes, std::size_t count, const Charset* charset = nullptr);

// The bytes read from the terminal and not taken yet, and what is being skipped.
struct KeyInput {
    std::uint8_t bytes[kKeyInputBytes] = {};
    std::size_t count = 0;
    KeySkip skip = KeySkip::none;
    bool skipEscape = false;           // the skipped string's last byte was an ESC: it may be ST's start
    int skipUtf8 = 0;                  // continuation bytes of a UTF-8 character still due in the string
    const Charset* charset = nullptr;  // the terminal's character set; none: UTF-8
};

// Room left in the buffer: a reader reads no more than this, leaving the rest in the kernel (the
// tokens in the buffer are taken out first; one that fills the buffer alone is skipped).
std::size_t KeyInputRoom(const KeyInput& input);
// Takes at most KeyInputRoom bytes; while a string or sequence is skipped, its bytes take no room.
void KeyInputFeed(KeyInput& input, const std::uint8_t* bytes, std::size_t count);
// Takes bytes [at, at + length) out, the rest moving up.
void KeyInputDrop(KeyInput& input, std::size_t at, std::size_t length);
// The incomplete token that fills the buffer: dropped, and the rest of it as it comes.
void KeyInputStartSkip(KeyInput& input, const Token& token);
// Gives up what is skipped (nothing more came in time).
void KeyInputEndSkip(KeyInput& input);
