#pragma once
// The picture a VGA scans out in text mode, pixel for pixel:
//  - each cell 9 pixels wide and characterHeight lines high (720x400 for 80x25 of 9x16 and for
//    80x50 of 9x8); the glyph's 8 columns, then a ninth that repeats the eighth for the line-drawing
//    characters C0h-DFh and shows the background for all others;
//  - colours through the palette registers and the DAC, each 6-bit level as 8 bits rounded;
//  - attribute bit 7 blinks the foreground (backgrounds are colours 0-7), and the cursor blinks,
//    both toggled every 16 frames;
//  - the cursor on the scan lines its shape gives, in the foreground colour of its cell.
#include <cstdint>
#include <vector>

#include "platform/text_mode.h"
#include "web/vga_font.h"

constexpr int kVgaCellWidth = 9;
constexpr int kVgaMaxColumns = 80;
constexpr int kVgaMaxRows = 50;
constexpr std::uint64_t kVgaBlinkFrames = 16;

// What decides the picture at one moment, copied from the adapter.
struct VgaScreen {
    int rows = 25;
    int columns = 80;
    int characterHeight = 16;
    std::uint16_t cells[kVgaMaxRows * kVgaMaxColumns] = {};  // character low byte, attribute high byte
    Rgb colours[16] = {};                                    // what text colours 0-15 show as
    int cursorRow = 0;                                       // at or past `rows`: no cursor
    int cursorColumn = 0;
    std::uint16_t cursorShape = 0x0607;  // CX as given to INT 10h AH=01h
};

struct VgaPicture {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba;  // width * height pixels, 4 bytes each, alpha 255
};

// The scan lines a cursor shape lights in a cell of the given height; none when hidden (CH bit 5
// or 6) or when the first line lies below the last. A shape written for the 8-line cell of a CGA
// (both lines below 8) is scaled as the BIOS's cursor emulation does: one in the lower half keeps
// its place above the cell's last line (0607h on lines 13-14 of 16), one from the upper half
// grows with the cell (0007h on lines 0-15).
struct VgaCursorLines {
    bool shown = false;
    int first = 0;
    int last = 0;
};
VgaCursorLines VgaCursorLinesOf(std::uint16_t cursorShape, int characterHeight);

// Whether blinking text and the cursor are in their visible half at this platform time.
bool VgaBlinkVisible(std::uint64_t platformUs);

// The adapter's screen as it is now.
VgaScreen VgaScreenNow();
// Draws the screen into picture (resized to columns * 9 by rows * characterHeight).
void VgaDraw(const VgaScreen& screen, const VgaFont& font, bool blinkVisible, VgaPicture& picture);
