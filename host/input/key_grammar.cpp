#include "host/input/key_grammar.h"

#include <cstring>

namespace {

constexpr std::uint8_t kEsc = 0x1B;
constexpr std::uint8_t kBel = 0x07;
constexpr std::uint8_t kSt8 = 0x9C;  // ST as one 8-bit byte

bool IsPrintable(std::uint8_t byte) { return byte >= 0x20 && byte <= 0x7E; }

Token Incomplete(KeySkip pending = KeySkip::none) {
    Token token;
    token.pending = pending;
    return token;
}
Token Swallow(std::size_t length) {
    Token token;
    token.kind = TokenKind::swallow;
    token.length = length;
    return token;
}
Token Single(TokenKind kind, std::size_t length, std::uint32_t value) {
    Token token;
    token.kind = kind;
    token.length = length;
    token.value = value;
    return token;
}

bool IsFinal(std::uint8_t byte) { return byte >= 0x40 && byte <= 0x7E; }
bool IsIntermediate(std::uint8_t byte) { return byte >= 0x20 && byte <= 0x2F; }
bool IsContinuation(std::uint8_t byte) { return (byte & 0xC0) == 0x80; }

// The continuation bytes a UTF-8 lead byte announces; 0 for any other byte.
int Utf8Continuations(std::uint8_t lead) {
    if (lead >= 0xC2 && lead <= 0xDF) return 1;
    if (lead >= 0xE0 && lead <= 0xEF) return 2;
    if (lead >= 0xF0 && lead <= 0xF4) return 3;
    return 0;
}

// The byte after ESC that opens a sequence or a string: CSI, SS3, OSC, DCS, SOS, PM, APC.
bool IsOpening(std::uint8_t byte) {
    return byte == '[' || byte == 'O' || byte == ']' || byte == 'P' || byte == 'X' || byte == '^' || byte == '_';
}
bool IsStringOpening(std::uint8_t byte) { return byte != '[' && byte != 'O' && IsOpening(byte); }

// An 8-bit introducer as its 7-bit form's second byte, or 0.
std::uint8_t C1Opening(std::uint8_t byte) {
    switch (byte) {
        case 0x9B: return '[';
        case 0x8F: return 'O';
        case 0x9D: return ']';
        case 0x90: return 'P';
        case 0x98: return 'X';
        case 0x9E: return '^';
        case 0x9F: return '_';
        default: return 0;
    }
}

// The report of a mouse click in the X10 form, or the UTF-8 form (1005): after CSI M, three
// values, each a byte, or in the UTF-8 form a two-byte character once it is past 95; the first is
// the button, 32 up.
Token ScanMouseReport(const std::uint8_t* bytes, std::size_t count, std::size_t start) {
    std::size_t i = start;
    std::uint32_t button = 0;
    for (int value = 0; value < 3; ++value) {
        if (i == count) return Incomplete();
        std::uint32_t code = bytes[i];
        if (Utf8Continuations(bytes[i]) == 1) {
            if (i + 1 == count) return Incomplete();
            if (IsContinuation(bytes[i + 1])) {
                code = (bytes[i] & 0x1Fu) << 6 | (bytes[i + 1] & 0x3Fu);
                ++i;
            }
        }
        if (value == 0) button = code >= 32 ? code - 32 : 0;
        ++i;
    }
    return Single(TokenKind::mouse, i, button);
}

// CSI or SS3 from bytes[start] on: parameters, intermediates, final byte.
Token ScanControlSequence(const std::uint8_t* bytes, std::size_t count, std::size_t start, char introducer) {
    Token token;
    token.kind = TokenKind::sequence;
    InputSequence& sequence = token.sequence;
    sequence.introducer = introducer;
    std::size_t i = start;
    if (i < count && bytes[i] >= 0x3C && bytes[i] <= 0x3F) sequence.leader = static_cast<char>(bytes[i++]);

    int current = -1;
    bool anyParam = false;
    bool inSubParam = false;  // after ':', the rest of the parameter is ignored
    for (; i < count && bytes[i] >= 0x30 && bytes[i] <= 0x3F; ++i) {
        const std::uint8_t byte = bytes[i];
        anyParam = true;
        if (byte >= '0' && byte <= '9') {
            if (!inSubParam) {
                current = (current < 0 ? 0 : current) * 10 + (byte - '0');
                if (current > kSequenceParamLimit) current = kSequenceParamLimit;
            }
        } else if (byte == ';') {
            if (sequence.paramCount < kSequenceParams) sequence.params[sequence.paramCount++] = current;
            current = -1;
            inSubParam = false;
        } else if (byte == ':') {
            inSubParam = true;
        }
    }
    if (anyParam && sequence.paramCount < kSequenceParams) sequence.params[sequence.paramCount++] = current;

    for (; i < count && IsIntermediate(bytes[i]); ++i) {
        // rxvt ends Shift-modified ~ keys with '$' (CSI 5 $); a DEC report uses '$' as an
        // intermediate (CSI ? 2026 ; 2 $ y), always behind a leader or several parameters.
        if (bytes[i] == '$' && introducer == '[' && sequence.leader == 0 && sequence.paramCount <= 1 &&
            sequence.intermediate == 0) {
            sequence.final = '$';
            token.length = i + 1;
            return token;
        }
        sequence.intermediate = static_cast<char>(bytes[i]);
    }
    if (i == count) return Incomplete(KeySkip::sequence);
    if (!IsFinal(bytes[i])) return Swallow(i);  // broken off: drop what came, decode the rest
    sequence.final = static_cast<char>(bytes[i]);
    if (introducer == '[' && sequence.final == 'M' && sequence.leader == 0 && sequence.paramCount == 0 &&
        sequence.intermediate == 0) {
        return ScanMouseReport(bytes, count, i + 1);
    }
    token.length = i + 1;
    return token;
}

// OSC, DCS, SOS, PM, APC, text from bytes[start] on: a string up to BEL, ST (ESC \ or 9Ch) or an
// ESC that does not start ST. That ESC is the end's only byte, unless it opens a sequence or
// string of its own, which it then starts. Inside the text, 9Ch that continues a UTF-8 character
// is text.
Token ScanControlString(const std::uint8_t* bytes, std::size_t count, std::size_t start, std::uint8_t opening,
                        bool flush) {
    Token token;
    token.kind = TokenKind::string;
    token.opening = static_cast<char>(opening);
    token.stringBody = start;
    int utf8 = 0;
    for (std::size_t i = start; i < count; ++i) {
        const std::uint8_t byte = bytes[i];
        if (utf8 > 0 && IsContinuation(byte)) {
            --utf8;
            continue;
        }
        utf8 = 0;
        token.stringEnd = i;
        if (byte == kBel || byte == kSt8) {
            token.length = i + 1;
            return token;
        }
        if (byte == kEsc) {
            if (i + 1 == count) {
                if (flush) {
                    token.length = i + 1;
                    return token;
                }
                Token pending = Incomplete(KeySkip::string);
                pending.pendingEscape = true;
                return pending;
            }
            const std::uint8_t next = bytes[i + 1];
            token.length = next == '\\' ? i + 2 : IsOpening(next) ? i : i + 1;
            return token;
        }
        utf8 = Utf8Continuations(byte);
    }
    Token pending = Incomplete(KeySkip::string);
    pending.pendingUtf8 = utf8;
    return pending;
}

// A sequence or string opened by ESC and the byte, or by its 8-bit form, with its body from start.
Token ScanOpened(const std::uint8_t* bytes, std::size_t count, std::size_t start, std::uint8_t opening, bool flush) {
    if (IsStringOpening(opening)) return ScanControlString(bytes, count, start, opening, flush);
    if (start == count) return Incomplete();
    if (opening == '[' && bytes[start] == '[') {  // the Linux console's F1-F5: ESC [ [ A to ESC [ [ E
        if (start + 1 == count) return Incomplete();
        const std::uint8_t final = bytes[start + 1];
        if (!IsFinal(final)) return Swallow(start + 1);
        Token token;
        token.kind = TokenKind::sequence;
        token.length = start + 2;
        token.sequence.introducer = '[';
        token.sequence.leader = '[';
        token.sequence.final = static_cast<char>(final);
        return token;
    }
    return ScanControlSequence(bytes, count, start, static_cast<char>(opening));
}

Token ScanEscape(const std::uint8_t* bytes, std::size_t count, bool flush) {
    if (count == 1) return Incomplete();
    const std::uint8_t second = bytes[1];
    if (IsOpening(second)) return ScanOpened(bytes, count, 2, second, flush);
    if (second == '\\') return Swallow(2);  // ST with no string before it: no key
    // A terminal sends a printable key typed with Alt as ESC and the key in one write.
    if (IsPrintable(second)) return Single(TokenKind::alt, 2, second);
    // ESC before anything else (another ESC, a control key, UTF-8) is the Esc key on its own.
    return Single(TokenKind::byte, 1, kEsc);
}

// UTF-8 text past ASCII, from its lead byte: a character, or swallowed where it is broken.
Token ScanUtf8(const std::uint8_t* bytes, std::size_t count) {
    const std::uint8_t lead = bytes[0];
    const std::size_t length = static_cast<std::size_t>(Utf8Continuations(lead)) + 1;
    if (length == 1) return Swallow(1);  // a stray continuation byte or an invalid lead
    std::uint32_t code = lead & (0x7Fu >> length);
    for (std::size_t i = 1; i < length; ++i) {
        if (i == count) return Incomplete();
        if (!IsContinuation(bytes[i])) return Swallow(i);
        code = (code << 6) | (bytes[i] & 0x3Fu);
    }
    const bool overlong = (length == 3 && code < 0x800) || (length == 4 && code < 0x10000);
    if (overlong || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return Swallow(length);
    return Single(TokenKind::character, length, code);
}

bool IsEightBit(const Charset* charset) { return charset != nullptr && charset->kind == CharsetKind::eightBit; }

// A typed character past ASCII, from the byte that starts it: the one place where the bytes of
// text become a character (its code point). In an 8-bit set each byte is one of its characters;
// else the text is UTF-8. The PC's byte for the character is pc_keys.cpp's.
Token ScanTextCharacter(const std::uint8_t* bytes, std::size_t count, const Charset* charset) {
    if (IsEightBit(charset)) {
        const std::uint32_t code = CharsetCodePoint(*charset, bytes[0]);
        return code != 0 ? Single(TokenKind::character, 1, code) : Swallow(1);
    }
    return ScanUtf8(bytes, count);
}

// Takes the byte into what is skipped; false when the skip ended before it (the byte is then
// decoded as usual). An ESC that ended a string and opens a sequence of its own is put back.
bool SkipByte(KeyInput& input, std::uint8_t byte) {
    if (input.skip == KeySkip::sequence) {
        if (byte >= 0x20 && byte <= 0x3F) return true;
        KeyInputEndSkip(input);
        return IsFinal(byte);
    }
    if (input.skipEscape) {
        KeyInputEndSkip(input);
        if (byte == '\\') return true;
        if (IsOpening(byte)) input.bytes[input.count++] = kEsc;
        return false;
    }
    if (input.skipUtf8 > 0 && IsContinuation(byte)) {
        --input.skipUtf8;
        return true;
    }
    input.skipUtf8 = Utf8Continuations(byte);
    if (byte == kBel || byte == kSt8) {
        KeyInputEndSkip(input);
    } else if (byte == kEsc) {
        input.skipEscape = true;
    }
    return true;
}

Token ScanFirst(const std::uint8_t* bytes, std::size_t count, bool flush, const Charset* charset) {
    const std::uint8_t first = bytes[0];
    if (first == kEsc) return ScanEscape(bytes, count, flush);
    if (first < 0x80) return Single(TokenKind::byte, 1, first);
    // A byte of 80h-BFh with no lead before it is no UTF-8 text: the 8-bit controls stand there.
    if (const std::uint8_t opening = C1Opening(first)) return ScanOpened(bytes, count, 1, opening, flush);
    // The same controls as UTF-8 characters (U+0080 to U+009F), as a terminal may encode them.
    if (!IsEightBit(charset) && first == 0xC2 && count >= 2 && C1Opening(bytes[1]) != 0) {
        return ScanOpened(bytes, count, 2, C1Opening(bytes[1]), flush);
    }
    return ScanTextCharacter(bytes, count, charset);
}

// The 7-bit form of the introducer the bytes start with ('[' for ESC [, 9Bh or its UTF-8 form C2h
// 9Bh, ...), or 0.
char OpeningOf(const std::uint8_t* bytes, std::size_t count) {
    if (count == 0) return 0;
    if (bytes[0] == kEsc) return count >= 2 && IsOpening(bytes[1]) ? static_cast<char>(bytes[1]) : 0;
    if (bytes[0] == 0xC2 && count >= 2) return static_cast<char>(C1Opening(bytes[1]));
    return static_cast<char>(C1Opening(bytes[0]));
}

// An incomplete token of count bytes once nothing more comes: a lone ESC is the byte ESC, ESC and
// an introducer the alt token of it, anything else is swallowed.
Token SettledToken(const std::uint8_t* bytes, std::size_t count) {
    if (count == 1 && bytes[0] == kEsc) return Single(TokenKind::byte, 1, kEsc);
    // ESC [, ESC O, ESC ] and the like with nothing after them.
    if (count == 2 && bytes[0] == kEsc) return Single(TokenKind::alt, 2, bytes[1]);
    return Swallow(count);
}

}  // namespace

Token ScanToken(const std::uint8_t* bytes, std::size_t count, const Charset* charset) {
    Token token = ScanFirst(bytes, count, false, charset);
    if (token.kind == TokenKind::incomplete) {
        token.length = count;
        token.opening = OpeningOf(bytes, count);
    }
    return token;
}

Token SettleToken(const std::uint8_t* bytes, std::size_t count, const Charset* charset) {
    const Token token = ScanFirst(bytes, count, true, charset);
    return token.kind == TokenKind::incomplete ? SettledToken(bytes, count) : token;
}

// A skipped string's last ESC may open a sequence of its own: it then goes back into the buffer
// ahead of the bytes read, so its place is kept free.
std::size_t KeyInputRoom(const KeyInput& input) { return kKeyInputBytes - input.count - (input.skipEscape ? 1 : 0); }

void KeyInputFeed(KeyInput& input, const std::uint8_t* bytes, std::size_t count) {
    while (count > 0 && input.skip != KeySkip::none && SkipByte(input, *bytes)) {
        ++bytes;
        --count;
    }
    if (count > KeyInputRoom(input)) count = KeyInputRoom(input);
    std::memcpy(input.bytes + input.count, bytes, count);
    input.count += count;
}

void KeyInputDrop(KeyInput& input, std::size_t at, std::size_t length) {
    std::memmove(input.bytes + at, input.bytes + at + length, input.count - at - length);
    input.count -= length;
}

void KeyInputStartSkip(KeyInput& input, const Token& token) {
    input.count = 0;
    input.skip = token.pending;
    input.skipEscape = token.pendingEscape;
    input.skipUtf8 = token.pendingUtf8;
}

void KeyInputEndSkip(KeyInput& input) {
    input.skip = KeySkip::none;
    input.skipEscape = false;
    input.skipUtf8 = 0;
}
