/*
 * Compares the adapter's text memory with a record of what the window was last given, and yields a
 * clear where one is due plus, row by row, spans of changed cells. WinScreenStart prepares the
 * record; WinFrameBuild updates it while building, as if the frame were already shown, so a frame
 * that never reaches the window leaves it wrong until WinScreenForget. The cursor and the prompt's
 * row are worked out without the record.
 */
#include "host/windows/console_frame.h"

#include <algorithm>

#include "host/shared/cp437.h"
#include "platform/text_mode.h"

namespace {

constexpr std::uint8_t kModeSetAttribute = 0x07;

// Bit 7 is dropped, so 0x9F and 0x1F give equal cells and a change of that bit alone repaints
// nothing.
WinCell CellOf(std::uint8_t glyph, std::uint8_t attribute) {
    return {static_cast<std::uint16_t>(Cp437CodePoint(glyph)), static_cast<std::uint16_t>(attribute & 0x7F)};
}

// Every cell written and blank in one attribute: that attribute, or -1.
int BlankScreenAttribute(const AdapterState& adapter, const std::uint8_t* memory, std::size_t cellCount) {
    if (cellCount == 0) return -1;
    const std::uint8_t attribute = memory[1];
    for (std::size_t cell = 0; cell < cellCount; ++cell) {
        if (!adapter.cellWritten[cell] || !IsBlankGlyph(memory[cell * 2]) || memory[cell * 2 + 1] != attribute) {
            return -1;
        }
    }
    return attribute;
}

// Fills the record as well, so the same build puts only cells that differ from the blank into
// spans.
void Clear(WinScreen& screen, WinFrame& frame, WinCell blank) {
    frame.clearWindow = true;
    frame.clearCell = blank;
    screen.clearKnown = true;
    screen.clearCell = blank;
    std::fill(screen.cells, screen.cells + kWinMaxCells, blank);
    std::fill(screen.known, screen.known + kWinMaxCells, true);
}

}  // namespace

// Takes the mode set count as it stands, so only a later mode set clears the window.
void WinScreenStart(WinScreen& screen, const WinWindow& window, std::uint32_t modeSetCount) {
    screen.rows = 0;
    screen.columns = 0;
    screen.window = window;
    screen.modeSetCount = modeSetCount;
    screen.screenWasBlank = false;
    screen.clearKnown = false;
    WinScreenForget(screen);
}

// Keeps clearKnown and clearCell: after an earlier clear, the next build finds known[0] false and
// repeats it.
void WinScreenResize(WinScreen& screen, const WinWindow& window) {
    screen.window = window;
    WinScreenForget(screen);
}

void WinScreenForget(WinScreen& screen) { std::fill(screen.known, screen.known + kWinMaxCells, false); }

void WinFrameBuild(const AdapterState& adapter, WinScreen& screen, WinFrame& frame) {
    frame.clearWindow = false;
    frame.spanCount = 0;
    const int columns = std::clamp<int>(adapter.columns, 1, 256);
    const std::size_t cellCount =
        std::min(static_cast<std::size_t>(adapter.rows) * static_cast<std::size_t>(columns), kWinMaxCells);
    const int rows = static_cast<int>(cellCount / static_cast<std::size_t>(columns));
    if (rows != screen.rows || columns != screen.columns) {
        screen.rows = rows;
        screen.columns = columns;
        WinScreenForget(screen);
    }
    frame.columns = columns;
    const std::uint8_t* memory = VgaTextMemory();

    const int blank = BlankScreenAttribute(adapter, memory, cellCount);
    const bool modeSet = adapter.modeSetCount != screen.modeSetCount;
    // A blank screen counts once: going from text to blank in 0x17 clears, staying so does not,
    // and turning blank in 0x07 clears again.
    const bool cleared = blank >= 0 && !(screen.screenWasBlank && screen.blankAttribute == blank);
    screen.modeSetCount = adapter.modeSetCount;
    screen.screenWasBlank = blank >= 0;
    screen.blankAttribute = blank;
    if (modeSet || cleared) {
        Clear(screen, frame, CellOf(kBlankGlyph, blank >= 0 ? static_cast<std::uint8_t>(blank) : kModeSetAttribute));
    } else if (screen.clearKnown && !screen.known[0]) {
        Clear(screen, frame, screen.clearCell);  // the window was resized since: cleared again, then painted
    }

    const int visibleRows = std::min(rows, screen.window.rows);
    const int visibleColumns = std::min(columns, screen.window.columns);
    for (int row = 0; row < visibleRows; ++row) {
        // A span runs from the first changed cell to the last: changes at columns 3 and 7 give
        // column 3, length 5.
        WinSpan span{row, -1, 0};
        int lastChanged = -1;
        auto close = [&] {
            if (lastChanged >= 0) frame.spans[frame.spanCount++] = {row, span.column, lastChanged - span.column + 1};
            span.column = -1;
            lastChanged = -1;
        };
        for (int column = 0; column < visibleColumns; ++column) {
            const std::size_t cell = static_cast<std::size_t>(row * columns + column);
            if (!adapter.cellWritten[cell]) {
                // An unwritten cell ends the span, as it gets no entry in frame.cells and must not
                // be painted.
                close();
                continue;
            }
            const WinCell target = CellOf(memory[cell * 2], memory[cell * 2 + 1]);
            // Stored before the comparison, because a span may run across unchanged cells.
            frame.cells[cell] = target;
            if (screen.known[cell] && screen.cells[cell] == target) continue;
            if (span.column < 0) span.column = column;
            lastChanged = column;
            screen.cells[cell] = target;
            screen.known[cell] = true;
        }
        close();
    }
}

WinCursor WinCursorOf(const AdapterState& adapter, const WinWindow& window) {
    WinCursor cursor;
    cursor.row = adapter.cursorRow;
    cursor.column = adapter.cursorColumn;
    const int first = CursorFirstLine(adapter.cursorShape);
    const int last = CursorLastLine(adapter.cursorShape);
    const bool onScreen = cursor.row < adapter.rows && cursor.row < window.rows && cursor.column < adapter.columns &&
                          cursor.column < window.columns;
    cursor.visible = !CursorOff(adapter.cursorShape) && first <= last && onScreen;
    const int height = last < 8 ? 8 : std::max<int>(adapter.characterHeight, last + 1);
    cursor.sizePercent = std::clamp((last - first + 1) * 100 / height, 1, 100);
    if (!onScreen) {
        cursor.row = std::min(cursor.row, window.rows - 1);
        cursor.column = std::min(cursor.column, window.columns - 1);
    }
    return cursor;
}

// The cursor's row if nothing shows in it, else the one below: from row 24 of a 25-row window that
// is 25, one past its end.
int WinPromptRow(const AdapterState& adapter, const WinWindow& window) {
    const int row = std::min(static_cast<int>(adapter.cursorRow), window.rows - 1);
    if (row >= adapter.rows) return row;
    const int columns = std::min<int>(adapter.columns, window.columns);
    const std::uint8_t* memory = VgaTextMemory();
    for (int column = 0; column < columns; ++column) {
        const std::size_t cell = static_cast<std::size_t>(row * adapter.columns + column);
        if (!adapter.cellWritten[cell]) continue;
        // Judged by the colour shown now, so a background the DAC has at black counts as dark
        // whatever its number.
        const DacColour background = VgaTextColour(TextBackground(memory[cell * 2 + 1]));
        const bool dark = background.red == 0 && background.green == 0 && background.blue == 0;
        if (!IsBlankGlyph(memory[cell * 2]) || !dark) return row + 1;
    }
    return row;
}
