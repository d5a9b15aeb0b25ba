#pragma once
// A picture of the emulated screen as an SVG: each cell a rectangle of its background colour with its
// glyph as the Unicode character of code page 437 on top, in a monospace font stack; the colours are
// the exact VGA ones, through the attribute controller's palette registers and the DAC, as 8 bits.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/text_mode.h"

// What the screen shows at one moment: enough to draw it later.
struct ScreenShot {
    std::uint64_t atUs = 0;  // platform time of the frame it shows
    int rows = 25;
    int columns = 80;
    std::vector<std::uint16_t> cells;  // character in the low byte, attribute in the high byte
    Rgb colours[16] = {};              // what text colours 0-15 show as
    int cursorRow = 0;                 // a row at or past `rows` hides the cursor
    int cursorColumn = 0;
    std::uint16_t cursorShape = 0x0607;
    int characterHeight = 16;  // scan lines per text row, for the cursor's lines
};

// Cell size in the picture, in SVG user units (pixels).
constexpr int kSvgCellWidth = 10;
constexpr int kSvgCellHeight = 20;

// The adapter's screen as it is now.
ScreenShot TakeScreenShot();
// The colours of a cell as shown, through its attribute's foreground and background.
Rgb ShotForeground(const ScreenShot& shot, std::uint16_t cell);
Rgb ShotBackground(const ScreenShot& shot, std::uint16_t cell);
std::string ScreenSvg(const ScreenShot& shot);
