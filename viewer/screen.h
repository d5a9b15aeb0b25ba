#pragma once
// The viewer's text screen driver: sets an 80-column text mode through the video BIOS and writes
// characters and blanks straight into text memory, with a current window and attribute.
//
// Rows and columns count from 0. ScrPutChar and ScrPutString take them relative to the current
// window and clip to it; every other operation takes absolute screen positions and trusts the
// caller to keep its rectangle on the screen (the adapter drops any store outside text memory).
#include <cstdint>

// A screen rectangle.
struct Rect {
    std::int16_t top = 0;     // first row
    std::int16_t left = 0;    // first column
    std::int16_t height = 0;  // number of rows
    std::int16_t width = 0;   // number of columns
};

// A real-mode segment:offset address.
struct FarAddress {
    std::uint16_t segment = 0;
    std::uint16_t offset = 0;
};

struct ScreenState {
    std::uint16_t videoMode = 0;   // the mode last given to ScrSetMode
    std::int16_t columns = 0;      // cells per screen row
    std::int16_t rows = 0;         // text rows on the screen, as ScrSetMode chose them
    FarAddress videoBase = {};     // first cell of text memory; none until ScrSetMode
    Rect window = {0, 0, 25, 80};  // where ScrPutChar and ScrPutString place and clip
    std::uint16_t attribute = 7;   // TextAttribute of every cell written; only the low byte is stored
};

// The driver's state, for tests and callers that need the geometry.
const ScreenState& ScrState();

// For tests and tools: the driver as at program start (no mode, no geometry, attribute 7).
void ScrReset();

// Sets the video mode (the BIOS gets its low byte) with 25, 43 or 50 rows; any other row count
// gives 25. Resets the window to the whole screen and the attribute to 7.
void ScrSetMode(std::uint16_t mode, std::int16_t rows);
// Returns the attribute it replaces.
std::uint16_t ScrSetAttribute(std::uint16_t attribute);
void ScrSetWindow(Rect rect);
// Display page 0; the BIOS gets the low bytes of row and column.
void ScrSetCursor(std::uint16_t row, std::uint16_t column);
// Parks the cursor on the second row below the screen.
void ScrHideCursor();
// Moves the rectangle's content down by a positive rowShift (up by a negative one), then right by
// a positive columnShift (left by a negative one), blanking what the move uncovers. A rectangle
// with a negative height or width counts as empty.
void ScrScrollRect(Rect rect, std::int16_t rowShift, std::int16_t columnShift);
void ScrClearRect(Rect rect);
// Blanks the whole screen, whatever the window is.
void ScrClearScreen();
// 1 when the cell was written, 0 when (row, column) lies outside the window.
int ScrPutChar(std::int16_t row, std::int16_t column, char character);
// Writes text on one row from (row, column) up to its NUL or the window's right edge; the number
// of cells written, 0 when the start lies outside the window.
int ScrPutString(std::int16_t row, std::int16_t column, const char* text);
