#include "host/input/pc_keys.h"

#include <cstdint>

#include "host/shared/cp437.h"
#include "platform/host_seam.h"
#include "platform/scan_codes.h"

namespace {

// A PC key and its scan codes with Shift, Ctrl and Alt held; 0 where the PC has no variant, in
// which case the plain scan code is given.
struct PcKey {
    std::uint8_t scan = 0;
    std::uint8_t shiftScan = 0;
    std::uint8_t ctrlScan = 0;
    std::uint8_t altScan = 0;
};

constexpr PcKey kHome{scan::kHome, 0, scan::kCtrlHome, 0};
constexpr PcKey kUp{scan::kUp, 0, 0, 0};
constexpr PcKey kPageUp{scan::kPageUp, 0, scan::kCtrlPageUp, 0};
constexpr PcKey kLeft{scan::kLeft, 0, scan::kCtrlLeft, 0};
constexpr PcKey kRight{scan::kRight, 0, scan::kCtrlRight, 0};
constexpr PcKey kEnd{scan::kEnd, 0, scan::kCtrlEnd, 0};
constexpr PcKey kDown{scan::kDown, 0, 0, 0};
constexpr PcKey kPageDown{scan::kPageDown, 0, scan::kCtrlPageDown, 0};
constexpr PcKey kInsert{scan::kInsert, 0, 0, 0};
constexpr PcKey kDelete{scan::kDelete, 0, 0, 0};
constexpr PcKey kShiftTab{scan::kShiftTab, 0, 0, 0};
constexpr PcKey kNoKey{};

// F1 to F12: F1-F10 one after the other from each variant's first, F11 and F12 apart.
constexpr PcKey FunctionKey(int number) {
    const auto n = static_cast<std::uint8_t>(number <= 10 ? number - 1 : number - 11);
    if (number > 10) {
        return {static_cast<std::uint8_t>(scan::kF11 + n), static_cast<std::uint8_t>(scan::kShiftF11 + n),
                static_cast<std::uint8_t>(scan::kCtrlF11 + n), static_cast<std::uint8_t>(scan::kAltF11 + n)};
    }
    return {static_cast<std::uint8_t>(scan::kF1 + n), static_cast<std::uint8_t>(scan::kShiftF1 + n),
            static_cast<std::uint8_t>(scan::kCtrlF1 + n), static_cast<std::uint8_t>(scan::kAltF1 + n)};
}

// The modifiers of a parameter as xterm encodes them: 1 + bits (1 Shift, 2 Alt, 4 Ctrl).
std::uint8_t ModifiersOf(int param) {
    if (param < 2) return 0;
    const int bits = param - 1;
    return static_cast<std::uint8_t>(((bits & 1) != 0 ? kHostShift : 0) | ((bits & 2) != 0 ? kHostAlt : 0) |
                                     ((bits & 4) != 0 ? kHostCtrl : 0));
}

// The key's scan code with the modifiers held, the plain one where the PC has no such variant.
HostKey ExtendedKey(const PcKey& key, std::uint8_t modifiers) {
    if (key.scan == 0) return kHostNoKey;
    std::uint8_t code = key.scan;
    if ((modifiers & kHostAlt) != 0 && key.altScan != 0) {
        code = key.altScan;
    } else if ((modifiers & kHostCtrl) != 0 && key.ctrlScan != 0) {
        code = key.ctrlScan;
    } else if ((modifiers & kHostShift) != 0 && key.shiftScan != 0) {
        code = key.shiftScan;
    }
    return HostExtended(code, modifiers);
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

// The PC keyboard's rows of printable keys (US layout), unshifted and shifted, with the scan code
// Alt gives for the first key of each row; the keys of a row follow it one by one.
struct AltRow {
    const char* keys;
    const char* shiftedKeys;
    std::uint8_t firstScan;
};
constexpr AltRow kAltRows[] = {
    {"qwertyuiop[]", "QWERTYUIOP{}", scan::kAltQ},
    {"asdfghjkl;'`", "ASDFGHJKL:\"~", scan::kAltA},
    {"\\zxcvbnm,./", "|ZXCVBNM<>?", scan::kAltBackslash},
    {"1234567890-=", "!@#$%^&*()_+", scan::kAlt1},  // the digit row has Alt codes of its own
};

// A printable character typed with Alt: 0 then the scan code, whether Shift was held or not.
// Alt+Space is the plain space on the PC.
HostKey AltKey(std::uint8_t byte) {
    for (const AltRow& row : kAltRows) {
        for (int i = 0; row.keys[i] != '\0'; ++i) {
            const auto code = static_cast<std::uint8_t>(row.firstScan + i);
            if (byte == static_cast<std::uint8_t>(row.keys[i])) return HostExtended(code, kHostAlt);
            if (byte == static_cast<std::uint8_t>(row.shiftedKeys[i])) return HostExtended(code, kHostAlt | kHostShift);
        }
    }
    return byte == ' ' ? HostCharacter(' ', kHostAlt) : kHostNoKey;
}

HostKey KeyFromControl(std::uint8_t byte) {
    switch (byte) {
        case 0x00: return HostExtended(scan::kCtrlAt, kHostCtrl);  // Ctrl-@: the PC gives 0, then 3
        case 0x0A: return HostCharacter('\r');                     // LF from a pipe or a terminal without CR
        case 0x7F: return HostCharacter('\b');                     // Backspace as most terminals send it
        default: return HostCharacter(byte);                       // ESC alone among them: the Esc key
    }
}

// A typed character past ASCII: its code page 437 byte, where the PC has one.
HostKey CharacterKey(std::uint32_t codePoint) {
    const int byte = Cp437FromCodePoint(codePoint);
    return byte >= 0 ? HostCharacter(static_cast<std::uint8_t>(byte)) : kHostNoKey;
}

// What Ctrl gives with a printable key, where the PC gives anything: the control character of a
// letter or of @ [ \ ] ^ _, with 2, 6 and - as the keys those share (Ctrl-@ is 0 then 3).
HostKey ControlKey(std::uint8_t byte) {
    if (byte >= 'a' && byte <= 'z') byte = static_cast<std::uint8_t>(byte - 'a' + 'A');
    if (byte == '2' || byte == ' ') byte = '@';
    if (byte == '6') byte = '^';
    if (byte == '-') byte = '_';
    if (byte == '@') return HostExtended(scan::kCtrlAt, kHostCtrl);
    if (byte >= 'A' && byte <= '_') return HostCharacter(static_cast<std::uint8_t>(byte & 0x1F), kHostCtrl);
    return kHostNoKey;
}

// A printable key with Shift: the character on the key's upper half (US layout).
std::uint8_t Shifted(std::uint8_t byte) {
    for (const AltRow& row : kAltRows) {
        for (int i = 0; row.keys[i] != '\0'; ++i) {
            if (byte == static_cast<std::uint8_t>(row.keys[i])) return static_cast<std::uint8_t>(row.shiftedKeys[i]);
        }
    }
    return byte;
}

// The keys with a character of their own below the printable ones, as the newer encodings name
// them by that character, and what the PC gives for each with Shift, Ctrl and Alt.
struct CodedKey {
    int code;
    HostKey plain;
    HostKey shift;
    HostKey ctrl;
    HostKey alt;
};
constexpr CodedKey kCodedKeys[] = {
    {'\t', HostCharacter('\t'), HostExtended(scan::kShiftTab), HostExtended(scan::kCtrlTab),
     HostExtended(scan::kAltTab)},
    {'\r', HostCharacter('\r'), HostCharacter('\r'), HostCharacter('\n'), HostExtended(scan::kAltEnter)},
    {0x1B, HostCharacter(0x1B), HostCharacter(0x1B), HostCharacter(0x1B), HostExtended(scan::kAltEsc)},
    {0x7F, HostCharacter('\b'), HostCharacter('\b'), HostCharacter(0x7F), HostExtended(scan::kAltBackspace)},
    {'\b', HostCharacter('\b'), HostCharacter('\b'), HostCharacter(0x7F), HostExtended(scan::kAltBackspace)},
};

HostKey WithModifiers(HostKey key, std::uint8_t modifiers) {
    if (HostIsKey(key)) key.modifiers = modifiers;
    return key;
}

// A key named by the code of its character with its modifiers, as xterm's modifyOtherKeys
// (CSI 27 ; modifiers ; code ~) and the CSI u form (CSI code ; modifiers u) send Esc, Enter, Tab,
// Backspace and the printable keys: what the PC gives for it. Alt before Ctrl, as the BIOS has it.
HostKey KeyOfCode(int code, std::uint8_t modifiers) {
    for (const CodedKey& key : kCodedKeys) {
        if (key.code != code) continue;
        if ((modifiers & kHostAlt) != 0) return WithModifiers(key.alt, modifiers);
        if ((modifiers & kHostCtrl) != 0) return WithModifiers(key.ctrl, modifiers);
        return WithModifiers((modifiers & kHostShift) != 0 ? key.shift : key.plain, modifiers);
    }
    if (code >= 0x80)
        return (modifiers & (kHostAlt | kHostCtrl)) == 0 ? CharacterKey(static_cast<std::uint32_t>(code)) : kHostNoKey;
    if (code < 0x20 || code == 0x7F) return kHostNoKey;
    const auto byte = static_cast<std::uint8_t>(code);
    if ((modifiers & kHostAlt) != 0) return WithModifiers(AltKey(byte), modifiers);
    if ((modifiers & kHostCtrl) != 0) return WithModifiers(ControlKey(byte), modifiers);
    if ((modifiers & kHostShift) == 0) return HostCharacter(byte);
    const std::uint8_t shifted =
        byte >= 'a' && byte <= 'z' ? static_cast<std::uint8_t>(byte - 'a' + 'A') : Shifted(byte);
    return HostCharacter(shifted, modifiers);
}

HostKey KeyFromSequence(const InputSequence& sequence) {
    if (sequence.leader != 0 || sequence.intermediate != 0) return kHostNoKey;
    const char final = sequence.final;
    const int first = sequence.paramCount >= 1 ? sequence.params[0] : -1;
    const int second = sequence.paramCount >= 2 ? sequence.params[1] : -1;

    if (sequence.introducer == '[') {
        // The newer encodings of keys with a character: xterm's modifyOtherKeys and CSI u.
        if (final == '~' && first == 27 && sequence.paramCount == 3) {
            return KeyOfCode(sequence.params[2], ModifiersOf(second));
        }
        if (final == 'u') return KeyOfCode(first, ModifiersOf(second));
        if (final == '~' || final == '$' || final == '^' || final == '@') {
            std::uint8_t modifiers = ModifiersOf(second);
            if (final == '$') modifiers |= kHostShift;              // rxvt: Shift
            if (final == '^') modifiers |= kHostCtrl;               // rxvt: Ctrl
            if (final == '@') modifiers |= kHostCtrl | kHostShift;  // rxvt: Ctrl-Shift
            return ExtendedKey(TildeKey(first), modifiers);
        }
        if (first > 1) return kHostNoKey;  // a report such as a cursor position, not a key
        if (final == 'Z') return ExtendedKey(kShiftTab, kHostShift);
        if (final >= 'a' && final <= 'd') return ExtendedKey(RxvtArrow(final), kHostShift);
        return ExtendedKey(LetterKey(final), ModifiersOf(second));
    }
    // SS3; old terminals put a modifier in the only parameter (ESC O 5 A).
    const std::uint8_t modifiers = ModifiersOf(sequence.paramCount >= 2 ? second : first);
    if (final == 'M') return HostCharacter('\r');  // keypad Enter
    if (final >= 'a' && final <= 'd') return ExtendedKey(RxvtArrow(final), kHostCtrl);
    return ExtendedKey(LetterKey(final), modifiers);
}

// The Linux console's F1-F5: ESC [ [ A to ESC [ [ E.
HostKey LinuxConsoleKey(char final) {
    return final >= 'A' && final <= 'E' ? ExtendedKey(FunctionKey(final - 'A' + 1), 0) : kHostNoKey;
}

}  // namespace

HostKey PcKeyOf(const Token& token) {
    switch (token.kind) {
        case TokenKind::byte: return KeyFromControl(static_cast<std::uint8_t>(token.value));
        case TokenKind::alt: return AltKey(static_cast<std::uint8_t>(token.value));
        case TokenKind::character: return CharacterKey(token.value);
        case TokenKind::sequence:
            if (token.sequence.leader == '[') return LinuxConsoleKey(token.sequence.final);
            return KeyFromSequence(token.sequence);
        default: return kHostNoKey;
    }
}

int WheelTurnOf(const Token& token) {
    int button = -1;
    if (token.kind == TokenKind::mouse) button = static_cast<int>(token.value);
    const InputSequence& sequence = token.sequence;
    if (token.kind == TokenKind::sequence && sequence.introducer == '[' && sequence.final == 'M' &&
        sequence.intermediate == 0 && sequence.paramCount == 3) {
        if (sequence.leader == '<') button = sequence.params[0];     // SGR (1006), a press
        if (sequence.leader == 0) button = sequence.params[0] - 32;  // urxvt (1015)
    }
    // Buttons 4 and 5 are the wheel (64 and 65, with 4, 8, 16 for Shift, Meta, Ctrl); 128 and up
    // are buttons past the wheel's.
    if (button < 0 || (button & 64) == 0 || (button & 128) != 0) return 0;
    if ((button & 3) == 0) return -1;
    return (button & 3) == 1 ? 1 : 0;
}
