#include "host/input/pc_keys.h"

#include <cstdint>

#include "host/shared/cp437.h"
#include "platform/host_seam.h"

namespace {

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
    return {static_cast<std::uint8_t>(58 + n), static_cast<std::uint8_t>(83 + n), static_cast<std::uint8_t>(93 + n),
            static_cast<std::uint8_t>(103 + n)};
}

// Modifier bits as xterm encodes them in a parameter (value - 1).
constexpr int kShift = 1;
constexpr int kAlt = 2;
constexpr int kCtrl = 4;

int ModifierBits(int param) { return param >= 2 ? (param - 1) & (kShift | kAlt | kCtrl) : 0; }

int ExtendedKey(const PcKey& key, int modifiers) {
    if (key.scan == 0) return kNoPcKey;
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
        case 1:
        case 7: return kHome;
        case 2: return kInsert;
        case 3: return kDelete;
        case 4:
        case 8: return kEnd;
        case 5: return kPageUp;
        case 6: return kPageDown;
        case 11:
        case 12:
        case 13:
        case 14:
        case 15: return FunctionKey(code - 10);
        case 17:
        case 18:
        case 19:
        case 20:
        case 21: return FunctionKey(code - 11);
        case 23:
        case 24: return FunctionKey(code - 12);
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
    if (sequence.leader != 0 || sequence.intermediate != 0) return kNoPcKey;
    const char final = sequence.final;
    const int first = sequence.paramCount >= 1 ? sequence.params[0] : -1;
    const int second = sequence.paramCount >= 2 ? sequence.params[1] : -1;

    if (sequence.introducer == '[') {
        if (final == '~' || final == '$' || final == '^' || final == '@') {
            int modifiers = ModifierBits(second);
            if (final == '$') modifiers |= kShift;          // rxvt: Shift
            if (final == '^') modifiers |= kCtrl;           // rxvt: Ctrl
            if (final == '@') modifiers |= kCtrl | kShift;  // rxvt: Ctrl-Shift
            return ExtendedKey(TildeKey(first), modifiers);
        }
        if (first > 1) return kNoPcKey;  // a report such as a cursor position, not a key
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
            if (byte == static_cast<std::uint8_t>(row.keys[i]) ||
                byte == static_cast<std::uint8_t>(row.shiftedKeys[i])) {
                return kHostExtendedKey + row.firstScan + i;
            }
        }
    }
    return byte == ' ' ? ' ' : kNoPcKey;
}

int KeyFromControl(std::uint8_t byte) {
    switch (byte) {
        case 0x00: return kHostExtendedKey + 3;  // Ctrl-@: the PC gives 0, then 3
        case 0x0A: return 13;                    // LF from a pipe or a terminal without CR
        case 0x7F: return 8;                     // Backspace as most terminals send it
        default: return byte;                    // ESC alone among them: the Esc key
    }
}

// The Linux console's F1-F5: ESC [ [ A to ESC [ [ E.
int LinuxConsoleKey(char final) {
    return final >= 'A' && final <= 'E' ? ExtendedKey(FunctionKey(final - 'A' + 1), 0) : kNoPcKey;
}

int CharacterKey(std::uint32_t codePoint) {
    const int byte = Cp437FromCodePoint(codePoint);
    return byte >= 0 ? byte : kNoPcKey;
}

}  // namespace

int PcKeyOf(const Token& token) {
    switch (token.kind) {
        case TokenKind::byte: return KeyFromControl(static_cast<std::uint8_t>(token.value));
        case TokenKind::alt: return AltKey(static_cast<std::uint8_t>(token.value));
        case TokenKind::character: return CharacterKey(token.value);
        case TokenKind::sequence:
            if (token.sequence.leader == '[') return LinuxConsoleKey(token.sequence.final);
            return KeyFromSequence(token.sequence);
        default: return kNoPcKey;
    }
}
