#include "host/keyboard.h"

#include <cstring>

#include "host/cp437.h"
#include "platform/host_seam.h"

namespace {

constexpr std::uint8_t kEsc = 0x1B;
constexpr std::uint8_t kBel = 0x07;
constexpr std::uint8_t kSt8 = 0x9C;  // ST as one 8-bit byte
constexpr int kParamLimit = 99999;  // larger numbers are clamped; no key needs them

// A PC key and its scan codes with Shift, Ctrl and Alt held; 0 where the PC has no variant, in
// which case the plain scan code is given.
struct PcKey {
    std::uint8_t scan = 0;
    std::uint8_t shiftScan = 0;
    std::uint8_t ctrlScan = 0;
    std::uint8_t altScan = 0;
};

constexpr PcKey kHome{71, 0, 119, 0};
constexpr PcKey kUp{72, 0, 0, 0};
constexpr PcKey kPageUp{73, 0, 132, 0};
constexpr PcKey kLeft{75, 0, 115, 0};
constexpr PcKey kRight{77, 0, 116, 0};
constexpr PcKey kEnd{79, 0, 117, 0};
constexpr PcKey kDown{80, 0, 0, 0};
constexpr PcKey kPageDown{81, 0, 118, 0};
constexpr PcKey kInsert{82, 0, 0, 0};
constexpr PcKey kDelete{83, 0, 0, 0};
constexpr PcKey kShiftTab{15, 0, 0, 0};
constexpr PcKey kNoKey{};

constexpr PcKey FunctionKey(int number) {
    if (number == 11) return {133, 135, 137, 139};
    if (number == 12) return {134, 136, 138, 140};
    const auto n = static_cast<std::uint8_t>(number);
    return {static_cast<std::uint8_t>(58 + n), static_cast<std::uint8_t>(83 + n),
            static_cast<std::uint8_t>(93 + n), static_cast<std::uint8_t>(103 + n)};
}

// Modifier bits as xterm encodes them in a parameter (value - 1).
constexpr int kShift = 1;
constexpr int kAlt = 2;
constexpr int kCtrl = 4;

int ModifierBits(int param) { return param >= 2 ? (param - 1) & (kShift | kAlt | kCtrl) : 0; }

int ExtendedKey(const PcKey& key, int modifiers) {
    if (key.scan == 0) return kKeyNone;
    int scan = key.scan;
    if ((modifiers & kAlt) != 0 && key.altScan != 0) {
        scan = key.altScan;
    } else if ((modifiers & kCtrl) != 0 && key.ctrlScan != 0) {
        scan = key.ctrlScan;
    } else if ((modifiers & kShift) != 0 && key.shiftScan != 0) {
        scan = key.shiftScan;
    }
    return kHostExtendedKey + scan;
}

// The VT220 numbered keys: CSI code ~.
PcKey TildeKey(int code) {
    switch (code) {
        case 1: case 7: return kHome;
        case 2: return kInsert;
        case 3: return kDelete;
        case 4: case 8: return kEnd;
        case 5: return kPageUp;
        case 6: return kPageDown;
        case 11: case 12: case 13: case 14: case 15: return FunctionKey(code - 10);
        case 17: case 18: case 19: case 20: case 21: return FunctionKey(code - 11);
        case 23: case 24: return FunctionKey(code - 12);
        default: return kNoKey;
    }
}

// Keys named by a final letter, in CSI and SS3 alike.
PcKey LetterKey(char final) {
    switch (final) {
        case 'A': return kUp;
        case 'B': return kDown;
        case 'C': return kRight;
        case 'D': return kLeft;
        case 'H': return kHome;
        case 'F': return kEnd;
        case 'P': return FunctionKey(1);
        case 'Q': return FunctionKey(2);
        case 'R': return FunctionKey(3);
        case 'S': return FunctionKey(4);
        default: return kNoKey;
    }
}

// rxvt's lower-case arrows: CSI a-d with Shift, SS3 a-d with Ctrl.
PcKey RxvtArrow(char final) {
    switch (final) {
        case 'a': return kUp;
        case 'b': return kDown;
        case 'c': return kRight;
        case 'd': return kLeft;
        default: return kNoKey;
    }
}

int KeyFromSequence(const InputSequence& sequence) {
    if (sequence.leader != 0 || sequence.intermediate != 0) return kKeyNone;
    const char final = sequence.final;
    const int first = sequence.paramCount >= 1 ? sequence.params[0] : -1;
    const int second = sequence.paramCount >= 2 ? sequence.params[1] : -1;

    if (sequence.introducer == '[') {
        if (final == '~' || final == '$' || final == '^' || final == '@') {
            int modifiers = ModifierBits(second);
            if (final == '$') modifiers |= kShift;                  // rxvt: Shift
            if (final == '^') modifiers |= kCtrl;                   // rxvt: Ctrl
            if (final == '@') modifiers |= kCtrl | kShift;          // rxvt: Ctrl-Shift
            return ExtendedKey(TildeKey(first), modifiers);
        }
        if (first > 1) return kKeyNone;  // a report such as a cursor position, not a key
        if (final == 'Z') return ExtendedKey(kShiftTab, 0);
        if (final >= 'a' && final <= 'd') return ExtendedKey(RxvtArrow(final), kShift);
        return ExtendedKey(LetterKey(final), ModifierBits(second));
    }
    // SS3; old terminals put a modifier in the only parameter (ESC O 5 A).
    const int modifiers = ModifierBits(sequence.paramCount >= 2 ? second : first);
    if (final == 'M') return 13;  // keypad Enter
    if (final >= 'a' && final <= 'd') return ExtendedKey(RxvtArrow(final), kCtrl);
    return ExtendedKey(LetterKey(final), modifiers);
}

// The PC keyboard's rows of printable keys (US layout), unshifted and shifted, with the scan code
// Alt gives for the first key of each row; the keys of a row follow it one by one. Alt+Space is
// the plain space on the PC.
struct AltRow {
    const char* keys;
    const char* shiftedKeys;
    int firstScan;
};
constexpr AltRow kAltRows[] = {
    {"qwertyuiop[]", "QWERTYUIOP{}", 16},
    {"asdfghjkl;'`", "ASDFGHJKL:\"~", 30},
    {"\\zxcvbnm,./", "|ZXCVBNM<>?", 43},
    {"1234567890-=", "!@#$%^&*()_+", 120},  // the digit row has Alt codes of its own
};

// A printable character typed with Alt: 0 then the scan code, whether Shift was held or not.
int AltKey(std::uint8_t byte) {
    for (const AltRow& row : kAltRows) {
        for (int i = 0; row.keys[i] != '\0'; ++i) {
            if (byte == static_cast<std::uint8_t>(row.keys[i]) || byte == static_cast<std::uint8_t>(row.shiftedKeys[i])) {
                return kHostExtendedKey + row.firstScan + i;
            }
        }
    }
    return byte == ' ' ? ' ' : kKeyNone;
}

bool IsPrintable(std::uint8_t byte) { return byte >= 0x20 && byte <= 0x7E; }

int KeyFromControl(std::uint8_t byte) {
    switch (byte) {
        case 0x00: return kHostExtendedKey + 3;  // Ctrl-@: the PC gives 0, then 3
        case 0x0A: return 13;                    // LF from a pipe or a terminal without CR
        case 0x7F: return 8;                     // Backspace as most terminals send it
        default: return byte;
    }
}

enum class TokenKind { incomplete, key, swallow, sequence, string };

struct Token {
    TokenKind kind = TokenKind::incomplete;
    std::size_t length = 0;
    int key = kKeyNone;
    InputSequence sequence;
    char opening = 0;            // a control string's introducer as its 7-bit form: ']', 'P', ...
    std::size_t stringBody = 0;  // a control string's text is bytes [stringBody, stringEnd)
    std::size_t stringEnd = 0;
    // Of an incomplete control string or sequence: what is skipped should it fill the buffer.
    KeySkip pending = KeySkip::none;
    bool pendingEscape = false;
    int pendingUtf8 = 0;
};

Token Incomplete(KeySkip pending = KeySkip::none) {
    Token token;
    token.pending = pending;
    return token;
}
Token Swallow(std::size_t length) { return {TokenKind::swallow, length, kKeyNone, {}}; }
Token Key(std::size_t length, int key) {
    if (key == kKeyNone) return Swallow(length);
    return {TokenKind::key, length, key, {}};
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
// values, each a byte, or in the UTF-8 form a two-byte character once it is past 95.
Token ScanMouseReport(const std::uint8_t* bytes, std::size_t count, std::size_t start) {
    std::size_t i = start;
    for (int value = 0; value < 3; ++value) {
        if (i == count) return Incomplete();
        if (Utf8Continuations(bytes[i]) == 1) {
            if (i + 1 == count) return Incomplete();
            if (IsContinuation(bytes[i + 1])) ++i;
        }
        ++i;
    }
    return Swallow(i);
}

// CSI or SS3 from bytes[start] on: parameters, intermediates, final byte.
Token ScanControlSequence(const std::uint8_t* bytes, std::size_t count, std::size_t start,
                          char introducer) {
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
                if (current > kParamLimit) current = kParamLimit;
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
Token ScanOpened(const std::uint8_t* bytes, std::size_t count, std::size_t start, std::uint8_t opening,
                 bool flush) {
    if (IsStringOpening(opening)) return ScanControlString(bytes, count, start, opening, flush);
    if (start == count) return Incomplete();
    if (opening == '[' && bytes[start] == '[') {  // the Linux console's F1-F5: ESC [ [ A to ESC [ [ E
        if (start + 1 == count) return Incomplete();
        const std::uint8_t final = bytes[start + 1];
        if (final >= 'A' && final <= 'E') return Key(start + 2, ExtendedKey(FunctionKey(final - 'A' + 1), 0));
        return Swallow(IsFinal(final) ? start + 2 : start + 1);
    }
    return ScanControlSequence(bytes, count, start, static_cast<char>(opening));
}

Token ScanEscape(const std::uint8_t* bytes, std::size_t count, bool flush) {
    if (count == 1) return Incomplete();
    const std::uint8_t second = bytes[1];
    if (IsOpening(second)) return ScanOpened(bytes, count, 2, second, flush);
    if (second == '\\') return Swallow(2);  // ST with no string before it: no key
    // A terminal sends a printable key typed with Alt as ESC and the key in one write.
    if (IsPrintable(second)) return Key(2, AltKey(second));
    // ESC before anything else (another ESC, a control key, UTF-8) is the Esc key on its own.
    return Key(1, 27);
}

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
    const int byte = Cp437FromCodePoint(code);
    return Key(length, byte >= 0 ? byte : kKeyNone);
}

Token ScanToken(const std::uint8_t* bytes, std::size_t count, bool flush) {
    const std::uint8_t first = bytes[0];
    if (first == kEsc) return ScanEscape(bytes, count, flush);
    if (first < 0x20 || first == 0x7F) return Key(1, KeyFromControl(first));
    if (first < 0x80) return Key(1, first);
    // A byte of 80h-BFh with no lead before it is no UTF-8 text: the 8-bit controls stand there.
    if (const std::uint8_t opening = C1Opening(first)) return ScanOpened(bytes, count, 1, opening, flush);
    // The same controls as UTF-8 characters (U+0080 to U+009F), as a terminal may encode them.
    if (first == 0xC2 && count >= 2 && C1Opening(bytes[1]) != 0) {
        return ScanOpened(bytes, count, 2, C1Opening(bytes[1]), flush);
    }
    return ScanUtf8(bytes, count);
}

void Drop(KeyDecoder& decoder, std::size_t at, std::size_t length) {
    std::memmove(decoder.bytes + at, decoder.bytes + at + length, decoder.count - at - length);
    decoder.count -= length;
}

// A number at the start of text[0, count), and where it ends; -1 when there is none.
int LeadingNumber(const std::uint8_t* text, std::size_t count, std::size_t& end) {
    int number = -1;
    for (end = 0; end < count && text[end] >= '0' && text[end] <= '9'; ++end) {
        number = (number < 0 ? 0 : number) * 10 + (text[end] - '0');
        if (number > kParamLimit) number = kParamLimit;
    }
    return number;
}

// OSC 10;colour, OSC 11;colour or OSC 4;index;colour, with the text between ESC ] and its end.
bool TakeColourAnswer(TerminalAnswers& answers, const std::uint8_t* text, std::size_t count) {
    std::size_t end = 0;
    ColourAnswer answer;
    answer.command = LeadingNumber(text, count, end);
    if (answer.command != 10 && answer.command != 11 && answer.command != 4) return false;
    if (end == count || text[end] != ';') return false;
    text += end + 1;
    count -= end + 1;
    if (answer.command == 4) {
        answer.index = LeadingNumber(text, count, end);
        if (answer.index < 0 || end == count || text[end] != ';') return false;
        text += end + 1;
        count -= end + 1;
    }
    const std::size_t kept = count < sizeof answer.value - 1 ? count : sizeof answer.value - 1;
    std::memcpy(answer.value, text, kept);
    if (answers.colourCount < kColourAnswerSlots) answers.colours[answers.colourCount++] = answer;
    return true;
}

// DECRQSS's answer, the text between ESC P and its end: 1 $ r, then for the cursor style Ps SP q
// (0 $ r: the request was not known; some older terminals swap 1 and 0, so either is taken).
bool TakeStatusAnswer(TerminalAnswers& answers, const std::uint8_t* text, std::size_t count) {
    if (count < 3 || (text[0] != '0' && text[0] != '1') || text[1] != '$' || text[2] != 'r') return false;
    std::size_t end = 0;
    const int style = LeadingNumber(text + 3, count - 3, end);
    if (style >= 0 && style <= 6 && count == 3 + end + 2 && text[3 + end] == ' ' && text[3 + end + 1] == 'q') {
        answers.cursorStyle = style;
    }
    return true;
}

// The answers that come as control strings: OSC colour answers, the DCS status report.
bool TakeStringAnswer(KeyDecoder& decoder, const Token& token, const std::uint8_t* bytes) {
    const std::uint8_t* text = bytes + token.stringBody;
    const std::size_t length = token.stringEnd - token.stringBody;
    if (token.opening == ']' && TakeColourAnswer(decoder.answers, text, length)) {
        if (decoder.owed.colourReports > 0) --decoder.owed.colourReports;
        return true;
    }
    if (token.opening == 'P' && TakeStatusAnswer(decoder.answers, text, length)) {
        if (decoder.owed.statusReports > 0) --decoder.owed.statusReports;
        return true;
    }
    return false;
}

// The answers that come as control sequences: the cursor report, the mode report, device attributes.
bool TakeSequenceAnswer(KeyDecoder& decoder, const InputSequence& sequence) {
    OwedAnswers& owed = decoder.owed;
    TerminalAnswers& answers = decoder.answers;
    if (sequence.introducer != '[') return false;
    if (sequence.final == 'R' && sequence.leader == 0 && sequence.intermediate == 0 && sequence.paramCount == 2 &&
        owed.cursorReports > 0) {
        --owed.cursorReports;
        answers.cursorKnown = sequence.params[0] >= 1 && sequence.params[1] >= 1;
        answers.cursorRow = sequence.params[0];
        answers.cursorColumn = sequence.params[1];
        return true;
    }
    if (sequence.final == 'y' && sequence.leader == '?' && sequence.intermediate == '$') {
        if (owed.modeReports > 0) --owed.modeReports;
        if (sequence.paramCount == 2 && sequence.params[0] == 2026) answers.synchronizedMode = sequence.params[1];
        return true;
    }
    if (sequence.final == 'c' && sequence.leader == '?') {
        answers.deviceAttributesSeen = true;
        // Asked last: what was not answered before it never will be. The cursor report stays owed,
        // as one that comes behind it (answered out of order) would be taken for F3.
        owed.modeReports = 0;
        owed.colourReports = 0;
        owed.statusReports = 0;
        owed.deviceAttributes = 0;
        return true;
    }
    return false;
}

// Records the token in the decoder's answers when it is one, and says whether it was.
bool TakeAnswer(KeyDecoder& decoder, const Token& token, const std::uint8_t* bytes) {
    bool taken = false;
    if (token.kind == TokenKind::string) taken = TakeStringAnswer(decoder, token, bytes);
    if (token.kind == TokenKind::sequence) taken = TakeSequenceAnswer(decoder, token.sequence);
    if (taken) decoder.answerSeen = true;
    return taken;
}

bool AnyOwed(const OwedAnswers& owed) {
    return owed.cursorReports > 0 || owed.modeReports > 0 || owed.colourReports > 0 || owed.statusReports > 0 ||
           owed.deviceAttributes > 0;
}

// A string or sequence that fills the buffer alone: dropped, and the rest of it as it comes.
void StartSkip(KeyDecoder& decoder, const Token& token) {
    decoder.count = 0;
    decoder.skip = token.pending;
    decoder.skipEscape = token.pendingEscape;
    decoder.skipUtf8 = token.pendingUtf8;
}

void EndSkip(KeyDecoder& decoder) {
    decoder.skip = KeySkip::none;
    decoder.skipEscape = false;
    decoder.skipUtf8 = 0;
}

// Takes the byte into what is skipped; false when the skip ended before it (the byte is then
// decoded as usual). An ESC that ended a string and opens a sequence of its own is put back.
bool SkipByte(KeyDecoder& decoder, std::uint8_t byte) {
    if (decoder.skip == KeySkip::sequence) {
        if (byte >= 0x20 && byte <= 0x3F) return true;
        EndSkip(decoder);
        return IsFinal(byte);
    }
    if (decoder.skipEscape) {
        EndSkip(decoder);
        if (byte == '\\') return true;
        if (IsOpening(byte)) decoder.bytes[decoder.count++] = kEsc;
        return false;
    }
    if (decoder.skipUtf8 > 0 && IsContinuation(byte)) {
        --decoder.skipUtf8;
        return true;
    }
    decoder.skipUtf8 = Utf8Continuations(byte);
    if (byte == kBel || byte == kSt8) {
        EndSkip(decoder);
    } else if (byte == kEsc) {
        decoder.skipEscape = true;
    }
    return true;
}

}  // namespace

// A skipped string's last ESC may open a sequence of its own: it then goes back into the buffer
// ahead of the bytes read, so its place is kept free.
std::size_t KeyDecoderRoom(const KeyDecoder& decoder) {
    return kKeyDecoderBytes - decoder.count - (decoder.skipEscape ? 1 : 0);
}

void KeyDecoderFeed(KeyDecoder& decoder, const std::uint8_t* bytes, std::size_t count) {
    while (count > 0 && decoder.skip != KeySkip::none && SkipByte(decoder, *bytes)) {
        ++bytes;
        --count;
    }
    if (count > KeyDecoderRoom(decoder)) count = KeyDecoderRoom(decoder);
    std::memcpy(decoder.bytes + decoder.count, bytes, count);
    decoder.count += count;
}

int KeyDecoderNext(KeyDecoder& decoder, bool flush) {
    if (decoder.skip != KeySkip::none) {  // nothing is buffered meanwhile
        if (!flush) return kKeyNeedMore;
        EndSkip(decoder);
        return kKeyNone;
    }
    while (decoder.count > 0) {
        Token token = ScanToken(decoder.bytes, decoder.count, flush);
        if (token.kind == TokenKind::incomplete) {
            if (!flush) {
                if (decoder.count == kKeyDecoderBytes) StartSkip(decoder, token);
                return kKeyNeedMore;
            }
            int key = kKeyNone;
            if (decoder.count == 1 && decoder.bytes[0] == kEsc) key = 27;
            // ESC [, ESC O, ESC ] and the like with nothing after them: Alt and that key.
            if (decoder.count == 2 && decoder.bytes[0] == kEsc) key = AltKey(decoder.bytes[1]);
            decoder.count = 0;
            return key;
        }
        int key = token.key;
        if (TakeAnswer(decoder, token, decoder.bytes)) {
            key = kKeyNone;
        } else if (token.kind == TokenKind::sequence) {
            key = KeyFromSequence(token.sequence);
        }
        Drop(decoder, 0, token.length);
        if (key != kKeyNone) return key;
    }
    return kKeyNone;
}

void KeyDecoderTakeAnswers(KeyDecoder& decoder) {
    std::size_t at = 0;
    while (at < decoder.count) {
        const Token token = ScanToken(decoder.bytes + at, decoder.count - at, false);
        if (token.kind == TokenKind::incomplete) {
            if (at == 0 && decoder.count == kKeyDecoderBytes) StartSkip(decoder, token);
            return;
        }
        if (TakeAnswer(decoder, token, decoder.bytes + at)) {
            Drop(decoder, at, token.length);
        } else {
            at += token.length;
        }
    }
}

bool KeyDecoderAwaitsAnswer(const KeyDecoder& decoder, bool answersDue) {
    if (!AnyOwed(decoder.owed)) return false;
    if (decoder.skip != KeySkip::none) return true;  // an answer too long to keep, still coming
    if (decoder.count == 0) return false;
    std::uint8_t opening = 0;
    if (decoder.bytes[0] == kEsc) {
        if (decoder.count == 1) return answersDue;
        opening = decoder.bytes[1];
    } else if (decoder.bytes[0] == 0xC2 && decoder.count >= 2) {
        opening = C1Opening(decoder.bytes[1]);
    } else {
        opening = C1Opening(decoder.bytes[0]);
    }
    if (opening != '[' && opening != ']' && opening != 'P') return false;
    return ScanToken(decoder.bytes, decoder.count, false).kind == TokenKind::incomplete;
}
