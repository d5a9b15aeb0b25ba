#pragma once
// The PC keyboard's scan codes, as the BIOS gives an extended key: 00h, then one of these. Keys
// with a character of their own (Enter 0Dh, Esc 1Bh, Backspace 08h, Tab 09h, Ctrl-A to Ctrl-Z
// 01h-1Ah) give that character alone and have no entry here.
#include <cstdint>

namespace scan {

constexpr std::uint8_t kHome = 71;
constexpr std::uint8_t kUp = 72;
constexpr std::uint8_t kPageUp = 73;
constexpr std::uint8_t kLeft = 75;
constexpr std::uint8_t kRight = 77;
constexpr std::uint8_t kEnd = 79;
constexpr std::uint8_t kDown = 80;
constexpr std::uint8_t kPageDown = 81;
constexpr std::uint8_t kInsert = 82;
constexpr std::uint8_t kDelete = 83;

constexpr std::uint8_t kCtrlLeft = 115;
constexpr std::uint8_t kCtrlRight = 116;
constexpr std::uint8_t kCtrlEnd = 117;
constexpr std::uint8_t kCtrlPageDown = 118;
constexpr std::uint8_t kCtrlHome = 119;
constexpr std::uint8_t kCtrlPageUp = 132;

constexpr std::uint8_t kShiftTab = 15;
constexpr std::uint8_t kCtrlAt = 3;  // Ctrl-@ (Ctrl-2): the character 00h, given as an extended key

// F1 to F10 follow each other from these: F1 59 to F10 68, Shift-F1 84, Ctrl-F1 94, Alt-F1 104.
constexpr std::uint8_t kF1 = 59;
constexpr std::uint8_t kShiftF1 = 84;
constexpr std::uint8_t kCtrlF1 = 94;
constexpr std::uint8_t kAltF1 = 104;
// F11 and F12 came later and sit apart, F12 always one past F11.
constexpr std::uint8_t kF11 = 133;
constexpr std::uint8_t kShiftF11 = 135;
constexpr std::uint8_t kCtrlF11 = 137;
constexpr std::uint8_t kAltF11 = 139;

// A printable key with Alt: the rows of the keyboard (US layout) from their first key on, one by
// one: Q W E R T Y U I O P [ ] from 16, A S D F G H J K L ; ' ` from 30, \ Z X C V B N M , . /
// from 43, and the digit row 1 2 3 4 5 6 7 8 9 0 - = with codes of its own from 120.
constexpr std::uint8_t kAltQ = 16;
constexpr std::uint8_t kAltA = 30;
constexpr std::uint8_t kAltBackslash = 43;
constexpr std::uint8_t kAlt1 = 120;

// The enhanced keyboard's codes for the keys with a character of their own, held with Alt (and
// Tab with Ctrl): these give 00h and the code, as the other keys do.
constexpr std::uint8_t kAltEsc = 1;
constexpr std::uint8_t kAltBackspace = 14;
constexpr std::uint8_t kAltEnter = 28;
constexpr std::uint8_t kCtrlTab = 148;
constexpr std::uint8_t kAltTab = 165;

}  // namespace scan
