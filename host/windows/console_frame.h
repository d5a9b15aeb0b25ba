#pragma once
// The emulated screen as the Windows console's cells: each frame, the cells that changed since the
// last, as runs of a row to hand to WriteConsoleOutputW; the cursor as the console places and shapes
// it. Nothing here calls the console (console_output.cpp does), so it runs and is tested anywhere.
//
// As in a terminal, the emulated screen is the top left corner of the console's window, and a smaller
// window shows the part that fits. The console as found is the screen as found: a cell is painted
// only once the program has written it, and the whole window is cleared only by a mode set or a
// clear of the whole emulated screen in one attribute. A cell is a code page 437 glyph as its
// Unicode character and the attribute's low seven bits, whose colours are the console's colour
// table (console_colours.h); the console has no blink, so blinking text shows steady.
#include <cstddef>
#include <cstdint>

#include "platform/adapter.h"

constexpr std::size_t kWinMaxCells = kTextWindowBytes / 2;

// A console cell, as CHAR_INFO holds it.
struct WinCell {
    std::uint16_t character = 0x20;
    std::uint16_t attribute = 0x07;
    bool operator==(const WinCell&) const = default;
};

// The size of the console's window, in cells.
struct WinWindow {
    int rows = 25;
    int columns = 80;
    bool operator==(const WinWindow&) const = default;
};

// What the console shows of the emulated screen, as far as it is known.
struct WinScreen {
    int rows = 0;  // the emulated geometry the cells are for
    int columns = 0;
    WinWindow window;
    WinCell cells[kWinMaxCells];
    bool known[kWinMaxCells] = {};
    std::uint32_t modeSetCount = 0;
    bool screenWasBlank = false;  // every cell written and blank in one attribute at the last frame...
    int blankAttribute = 0;       // ...this one
    bool clearKnown = false;      // the whole window was cleared, to clearCell
    WinCell clearCell;
};

// A run of cells of one row to write.
struct WinSpan {
    int row = 0;
    int column = 0;
    int count = 0;
};

struct WinFrame {
    bool clearWindow = false;  // first fill the whole window with clearCell
    WinCell clearCell;
    int columns = 0;              // the stride of cells
    WinCell cells[kWinMaxCells];  // what every visible cell of the emulated screen is to show
    int spanCount = 0;
    WinSpan spans[kWinMaxCells / 2 + 1];  // runs of written cells are at least one unwritten cell apart
};

// The cursor as the console takes it: its place in the window, whether it shows, and how much of
// the cell it fills (CONSOLE_CURSOR_INFO's dwSize, 1-100).
struct WinCursor {
    bool visible = true;
    int row = 0;
    int column = 0;
    int sizePercent = 25;
    bool operator==(const WinCursor&) const = default;
};

// Starts with the console's window as found; nothing of the emulated screen is on it yet.
void WinScreenStart(WinScreen& screen, const WinWindow& window, std::uint32_t modeSetCount);
// The window changed size: the next frame paints everything the program wrote (and, after a clear,
// clears the window again first).
void WinScreenResize(WinScreen& screen, const WinWindow& window);
// Nothing the console shows is known any more: the next frame paints everything the program wrote.
void WinScreenForget(WinScreen& screen);

// The frame that brings the console from what screen says it shows to the adapter's state, and
// screen updated as if it was written.
void WinFrameBuild(const AdapterState& adapter, WinScreen& screen, WinFrame& frame);

// The emulated cursor in the window: hidden when it is off, its start line below its end line, or
// its place outside the window. A shape within the first eight lines is taken as on the VGA's BIOS,
// which scales such shapes to the font (06h-07h is the usual underline, a quarter of the cell).
WinCursor WinCursorOf(const AdapterState& adapter, const WinWindow& window);

// Where the prompt goes when the program ends: the emulated cursor's row (within the window), or the
// row after it where that row shows something. The row may be the window's height: one past it.
int WinPromptRow(const AdapterState& adapter, const WinWindow& window);
