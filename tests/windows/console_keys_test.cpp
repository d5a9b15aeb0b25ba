/*
 * Checks how console input records become PC keys, and how wheel movement becomes presses of the
 * arrow keys. A table of records goes through the translation and is compared by kind and code; a
 * second test compares whole keys, modifiers included. The wheel test is one sequence of calls
 * sharing a remainder, so its order matters.
 */
#include "host/windows/console_keys.h"

#include <gtest/gtest.h>

#include "platform/host_seam.h"
#include "platform/scan_codes.h"

namespace {

struct KeyCase {
    const char* name;
    WinKeyEvent event;
    HostKey key;
};

// A key press that carries a character. The flags start off; With turns on the shift, ctrl and alt
// a case needs.
WinKeyEvent Char(std::uint16_t character, std::uint8_t scan) {
    return {true, scan, character, false, false, false, false};
}
// A press with character 0, so only the scan code can tell which key it is.
WinKeyEvent Plain(std::uint8_t scan) { return {true, scan, 0, false, false, false, false}; }
WinKeyEvent With(WinKeyEvent event, bool shift, bool ctrl, bool alt) {
    event.shift = shift;
    event.ctrl = ctrl;
    event.alt = alt;
    return event;
}
constexpr HostKey Ext(int scan) { return HostExtended(static_cast<std::uint8_t>(scan)); }
constexpr HostKey Chr(int code) { return HostCharacter(static_cast<std::uint8_t>(code)); }

// The key as the console takes it: its kind and code (the modifiers ride along, compared apart).
::testing::AssertionResult Same(HostKey got, HostKey expected) {
    if (got.kind == expected.kind && got.code == expected.code) return ::testing::AssertionSuccess();
    // The code is widened to int because a byte would be printed as a character.
    return ::testing::AssertionFailure() << "kind " << static_cast<int>(got.kind) << " code " << int{got.code};
}

// A record's character normally decides the key. Alt alone turns to the scan code instead, while
// Ctrl and Alt together, as AltGr sends them, keep the character. Releases give no key, except
// Alt's when it brings a character.
TEST(WinKeys, EachRecordIsThePcKey) {
    // Function keys shift by a fixed step for F1 to F10: F1 is 59, with Shift 59 + 25 = 84, with
    // Alt 59 + 45 = 104, and Ctrl-F10 is 68 + 35 = 103. Alt on the digit row adds 118 to the scan
    // code: 2 becomes 120 and 13 becomes 131.
    const KeyCase cases[] = {
        {"q", Char('q', 16), Chr('q')},
        {"Q", With(Char('Q', 16), true, false, false), Chr('Q')},
        {"Enter", Char('\r', 28), Chr(13)},
        {"Esc", Char(27, 1), Chr(27)},
        {"Ctrl-C is the character 3", With(Char(3, 46), false, true, false), Chr(3)},
        {"Tab", Char('\t', 15), Chr(9)},
        {"Shift-Tab", With(Char('\t', 15), true, false, false), Ext(15)},
        {"Down", Plain(80), Ext(80)},
        {"End", Plain(79), Ext(79)},
        {"Page Up", Plain(73), Ext(73)},
        {"Ctrl-Home", With(Plain(71), false, true, false), Ext(119)},
        {"Ctrl-Page Down", With(Plain(81), false, true, false), Ext(118)},
        {"Ctrl-Up has no code of its own", With(Plain(72), false, true, false), Ext(72)},
        {"F1", Plain(59), Ext(59)},
        {"Shift-F1", With(Plain(59), true, false, false), Ext(84)},
        {"Ctrl-F10", With(Plain(68), false, true, false), Ext(103)},
        {"Alt-F1", With(Plain(59), false, false, true), Ext(104)},
        {"F11", Plain(87), Ext(133)},
        {"Alt-F12", With(Plain(88), false, false, true), Ext(140)},
        {"Ctrl-2 is the NUL key", With(Plain(3), false, true, false), Ext(3)},
        {"Alt-Q", With(Char('q', 16), false, false, true), Ext(16)},
        {"Alt-1 has the digit row's own code", With(Char('1', 2), false, false, true), Ext(120)},
        {"Alt-=", With(Char('=', 13), false, false, true), Ext(131)},
        {"AltGr-@ is the character", With(Char('@', 16), false, true, true), Chr('@')},
        {"e acute is its code page 437 byte", Char(0x00E9, 0), Chr(0x82)},
        {"a character code page 437 lacks", Char(0x20AC, 18), kHostNoKey},
        {"half of a surrogate pair", Char(0xD83D, 0), kHostNoKey},
        {"a key the PC has no code for", Plain(0x37), kHostNoKey},
        {"Shift alone", {true, 42, 0, true, true, false, false}, kHostNoKey},
        {"a key's release", {false, 16, 'q', false, false, false, false}, kHostNoKey},
        {"Alt's release after a number on the keypad", {false, 56, 0x00E9, true, false, false, false}, Chr(0x82)},
    };
    for (const KeyCase& c : cases) EXPECT_TRUE(Same(WinKeyOf(c.event), c.key)) << c.name;
}

TEST(WinKeys, TheModifiersHeldRideAlong) {
    // The Ctrl flag stays on the key even though the code for Ctrl-Home already differs from that
    // for Home.
    EXPECT_EQ(WinKeyOf(With(Plain(scan::kHome), false, true, false)), HostExtended(scan::kCtrlHome, kHostCtrl));
    EXPECT_EQ(WinKeyOf(With(Char('q', 16), false, false, true)), HostExtended(scan::kAltQ, kHostAlt));
    EXPECT_EQ(WinKeyOf(With(Char('Q', 16), true, false, false)), HostCharacter('Q', kHostShift));
}

TEST(WinKeys, EachNotchOfTheWheelIsThreeLines) {
    // The movement not yet turned into keys; it has to start at 0 and be passed to every call.
    int rest = 0;
    HostKey key;
    // A notch is 120 units. Negative movement gives Down (80), positive gives Up (72), and 240 is
    // two notches, so six presses.
    EXPECT_EQ(WinWheelKeys(-120, &rest, &key), 3);
    EXPECT_EQ(key, Ext(80));
    EXPECT_EQ(WinWheelKeys(240, &rest, &key), 6);
    EXPECT_EQ(key, Ext(72));
    // A fine wheel's steps make a notch once they add up to one; a turn back takes from them.
    EXPECT_EQ(WinWheelKeys(40, &rest, &key), 0);
    EXPECT_EQ(WinWheelKeys(40, &rest, &key), 0);
    // 40 + 40 + 40 reaches 120: one notch is paid out and nothing remains.
    EXPECT_EQ(WinWheelKeys(40, &rest, &key), 3);
    EXPECT_EQ(rest, 0);
    EXPECT_EQ(WinWheelKeys(-60, &rest, &key), 0);
    // -60 + 120 leaves 60, short of a notch, so no key comes and the 60 is kept.
    EXPECT_EQ(WinWheelKeys(120, &rest, &key), 0);
    EXPECT_EQ(rest, 60);
}

}  // namespace
