#include "host/windows/console_keys.h"

#include "host/shared/cp437.h"
#include "platform/scan_codes.h"

namespace {

// The keyboard's own scan codes where the BIOS gives another, and the digit row's first and last.
constexpr std::uint8_t kKeyboardF10 = 68;
constexpr std::uint8_t kKeyboardF11 = 87;
constexpr std::uint8_t kKeyboardF12 = 88;
constexpr std::uint8_t kKeyboard1 = 2;
constexpr std::uint8_t kKeyboardEquals = 13;

// A key without a character: the PC's codes for it plain and with Shift, Ctrl and Alt held; 0 where
// the PC has no variant, and the plain code is given.
struct PcVariants {
    std::uint8_t scan = 0;
    std::uint8_t shiftScan = 0;
    std::uint8_t ctrlScan = 0;
    std::uint8_t altScan = 0;
};

constexpr PcVariants kNavigation[] = {
    {scan::kHome, 0, scan::kCtrlHome, 0},
    {scan::kUp, 0, 0, 0},
    {scan::kPageUp, 0, scan::kCtrlPageUp, 0},
    {scan::kLeft, 0, scan::kCtrlLeft, 0},
    {scan::kRight, 0, scan::kCtrlRight, 0},
    {scan::kEnd, 0, scan::kCtrlEnd, 0},
    {scan::kDown, 0, 0, 0},
    {scan::kPageDown, 0, scan::kCtrlPageDown, 0},
    {scan::kInsert, 0, 0, 0},
    {scan::kDelete, 0, 0, 0},
};

constexpr std::uint8_t Plus(std::uint8_t base, int n) { return static_cast<std::uint8_t>(base + n); }

PcVariants VariantsOf(std::uint8_t keyboardScan) {
    if (keyboardScan >= scan::kF1 && keyboardScan <= kKeyboardF10) {
        const int n = keyboardScan - scan::kF1;
        return {keyboardScan, Plus(scan::kShiftF1, n), Plus(scan::kCtrlF1, n), Plus(scan::kAltF1, n)};
    }
    if (keyboardScan == kKeyboardF11 || keyboardScan == kKeyboardF12) {
        const int n = keyboardScan - kKeyboardF11;  // F12 is one past F11 in every form
        return {Plus(scan::kF11, n), Plus(scan::kShiftF11, n), Plus(scan::kCtrlF11, n), Plus(scan::kAltF11, n)};
    }
    for (const PcVariants& key : kNavigation) {
        if (key.scan == keyboardScan) return key;
    }
    return {};
}

std::uint8_t ModifiersOf(const WinKeyEvent& event) {
    return static_cast<std::uint8_t>((event.shift ? kHostShift : 0) | (event.ctrl ? kHostCtrl : 0) |
                                     (event.alt ? kHostAlt : 0));
}

HostKey KeyWithoutCharacter(const WinKeyEvent& event) {
    const std::uint8_t modifiers = ModifiersOf(event);
    if (event.ctrl && event.scanCode == scan::kCtrlAt) return HostExtended(scan::kCtrlAt, modifiers);
    const PcVariants key = VariantsOf(event.scanCode);
    if (key.scan == 0) return kHostNoKey;
    std::uint8_t code = key.scan;
    if (event.alt && key.altScan != 0) {
        code = key.altScan;
    } else if (event.ctrl && key.ctrlScan != 0) {
        code = key.ctrlScan;
    } else if (event.shift && key.shiftScan != 0) {
        code = key.shiftScan;
    }
    return HostExtended(code, modifiers);
}

HostKey CharacterKey(std::uint16_t character, std::uint8_t modifiers) {
    if (character >= 0xD800 && character <= 0xDFFF) return kHostNoKey;  // half of a pair: no glyph of the PC's
    if (character < 0x80) return HostCharacter(static_cast<std::uint8_t>(character), modifiers);
    const int byte = Cp437FromCodePoint(character);
    return byte >= 0 ? HostCharacter(static_cast<std::uint8_t>(byte), modifiers) : kHostNoKey;
}

}  // namespace

HostKey WinKeyOf(const WinKeyEvent& event) {
    if (!event.down) {
        // Alt released after a number on the keypad: the character composed.
        return event.modifierOnly && event.character != 0 ? CharacterKey(event.character, 0) : kHostNoKey;
    }
    if (event.modifierOnly) return kHostNoKey;
    if (event.character == 0) return KeyWithoutCharacter(event);
    const std::uint8_t modifiers = ModifiersOf(event);
    if (event.alt && !event.ctrl && event.scanCode != 0) {
        if (event.scanCode >= kKeyboard1 && event.scanCode <= kKeyboardEquals) {
            return HostExtended(Plus(scan::kAlt1, event.scanCode - kKeyboard1), modifiers);
        }
        return HostExtended(event.scanCode, modifiers);  // the key's own scan code, as the PC gives it
    }
    if (event.character == '\t' && event.shift) return HostExtended(scan::kShiftTab, modifiers);
    return CharacterKey(event.character, modifiers);
}

int WinWheelKeys(int delta, int* rest, HostKey* key) {
    const int total = *rest + delta;
    const int notches = total / kWinWheelNotch;  // toward zero: what is left keeps its direction
    *rest = total - notches * kWinWheelNotch;
    if (notches == 0) return 0;
    *key = HostExtended(notches > 0 ? scan::kUp : scan::kDown);
    return (notches > 0 ? notches : -notches) * kWinWheelLines;
}
