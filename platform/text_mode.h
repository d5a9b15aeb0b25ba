#pragma once
// What a cell of the colour text mode means, for everything that draws the emulated screen (the
// terminal presenter, the pictures, the web page's canvas):
//
//   a cell is two bytes, the character (code page 437) and its attribute:
//     attribute bits 0-3  foreground, text colour 0-15
//     attribute bits 4-6  background, text colour 0-7
//     attribute bit 7     blink (the foreground blinks; the BIOS leaves blinking on, not bright
//                         backgrounds)
//   characters 00h, 20h and FFh show no glyph, only the background;
//   the cursor shape, CX of INT 10h AH=01h (the cursor start and end registers): CH bits 0-4 its
//   first scan line, CL bits 0-4 its last, CH bit 5 turns it off;
//   the DAC gives 6-bit levels 0-63, shown as 8 bits by rounding to nearest (63 -> FFh).
#include <cstdint>

#include "platform/adapter.h"

constexpr std::uint8_t kBlankGlyph = 0x20;

constexpr bool IsBlankGlyph(std::uint8_t character) {
    return character == kBlankGlyph || character == 0x00 || character == 0xFF;
}

constexpr std::uint8_t TextForeground(std::uint8_t attribute) { return attribute & 0x0F; }
constexpr std::uint8_t TextBackground(std::uint8_t attribute) { return (attribute >> 4) & 0x07; }
constexpr bool TextBlinks(std::uint8_t attribute) { return (attribute & 0x80) != 0; }

constexpr std::uint16_t kCursorOffBit = 0x2000;

constexpr bool CursorOff(std::uint16_t cursorShape) { return (cursorShape & kCursorOffBit) != 0; }
constexpr int CursorFirstLine(std::uint16_t cursorShape) { return (cursorShape >> 8) & 0x1F; }
constexpr int CursorLastLine(std::uint16_t cursorShape) { return cursorShape & 0x1F; }

// A colour as today's screens take it: 8 bits a component.
struct Rgb {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;
    bool operator==(const Rgb&) const = default;
};

// A 6-bit DAC level as 8 bits, rounded to nearest: 0, 21, 42, 63 -> 00h, 55h, AAh, FFh.
constexpr std::uint8_t DacLevelTo8Bit(std::uint8_t level) {
    return static_cast<std::uint8_t>(((level & 0x3F) * 255 + 31) / 63);
}

constexpr Rgb RgbOfDac(const DacColour& dac) {
    return {DacLevelTo8Bit(dac.red), DacLevelTo8Bit(dac.green), DacLevelTo8Bit(dac.blue)};
}
