#pragma once
// The PC key a Windows console input record stands for. The console's key records carry the PC
// keyboard's own scan codes, so there is nothing to decode: a character is its code page 437 byte,
// a key without one (an arrow, Home, F1) is 0 and then its scan code, as the PC's keyboard services
// give it, with the codes the PC gives for Shift, Ctrl and Alt held (Ctrl+Home 119, Alt+Q 16).
// Key-up records, the modifier keys alone and characters code page 437 lacks are no key.
//
// The records are taken here as plain fields, so that the mapping runs and is tested on any system;
// the console input (console_input.cpp) fills them from its KEY_EVENT_RECORDs.
#include <cstdint>

#include "platform/host_seam.h"

struct WinKeyEvent {
    bool down = true;
    std::uint8_t scanCode = 0;    // the PC's scan code (wVirtualScanCode)
    std::uint16_t character = 0;  // the UTF-16 unit typed, 0 for a key without one
    bool modifierOnly = false;    // Shift, Ctrl, Alt, the locks or a Windows key by itself
    bool shift = false;
    bool ctrl = false;  // either Ctrl
    bool alt = false;   // either Alt
};

// The key for one press, with the modifiers held, or kHostNoKey. A character typed with Alt is 0
// then its key's scan code, as on the PC; with Ctrl and Alt both (AltGr) it is the character. A
// character composed with Alt and the keypad comes with the record of Alt's release, and is that
// character.
HostKey WinKeyOf(const WinKeyEvent& event);

// The keys a turn of the mouse wheel gives: kWinWheelLines presses of Up (away from the user) or
// Down for every notch (WHEEL_DELTA, 120) of the turn. A fine wheel's smaller steps are added up
// in *rest until they make a notch. Gives the count and stores the key in *key.
constexpr int kWinWheelNotch = 120;
constexpr int kWinWheelLines = 3;
int WinWheelKeys(int delta, int* rest, HostKey* key);
