/*
 * Brings the console up to date with the emulated screen, either through the terminal presenter or
 * cell by cell. On the cell path a frame checks the window size, sets the colours, builds the
 * changed runs, writes them and places the cursor last. The session remembers what was last shown,
 * so that unchanged colours and an unchanged cursor cost no console call. WinStartOutput must come
 * before the first frame, because it fills in that memory from the console as found.
 */
#include "host/windows/console_output.h"

#include <algorithm>

#include "host/windows/console_restore_table.h"
#include "host/windows/console_session.h"
#include "host/windows/console_vt.h"
#include "platform/adapter.h"

namespace {

// The window's size now; the emulated screen stays at the top left cell the window had at the start.
WinWindow WindowNow(const WinSession& session) {
    CONSOLE_SCREEN_BUFFER_INFO info;
    // When the console cannot be asked, the last known size stands and no resize follows.
    if (!GetConsoleScreenBufferInfo(session.output, &info)) return session.window;
    // Clipped to the buffer rows from the origin down: with 300 rows and the origin at 280, a
    // 25-row window counts as 20. Never below 1, even if nothing is left.
    const int rows = std::min(info.srWindow.Bottom - info.srWindow.Top + 1, info.dwSize.Y - session.origin.Y);
    const int columns = std::min(info.srWindow.Right - info.srWindow.Left + 1, info.dwSize.X - session.origin.X);
    return {std::max(rows, 1), std::max(columns, 1)};
}

COORD At(const WinSession& session, int row, int column) {
    return {static_cast<SHORT>(session.origin.X + column), static_cast<SHORT>(session.origin.Y + row)};
}

// Stays within one row: the console carries a longer fill on into the next, so callers go row by
// row.
void Fill(WinSession& session, int row, int column, int count, WinCell cell) {
    DWORD done = 0;
    const COORD at = At(session, row, column);
    FillConsoleOutputCharacterW(session.output, static_cast<WCHAR>(cell.character), static_cast<DWORD>(count), at,
                                &done);
    FillConsoleOutputAttribute(session.output, cell.attribute, static_cast<DWORD>(count), at, &done);
}

void WriteSpans(WinSession& session) {
    const WinFrame& frame = session.frame;
    if (frame.clearWindow) {
        for (int row = 0; row < session.window.rows; ++row)
            Fill(session, row, 0, session.window.columns, frame.clearCell);
    }
    CHAR_INFO run[256];
    for (int i = 0; i < frame.spanCount; ++i) {
        const WinSpan& span = frame.spans[i];
        // The frame's stride is the emulated width, not the window's: row 2, column 5 of an
        // 80-column screen is cell 165.
        const WinCell* cells = frame.cells + span.row * frame.columns + span.column;
        const int count = std::min(span.count, 256);
        for (int k = 0; k < count; ++k) {
            run[k].Char.UnicodeChar = static_cast<WCHAR>(cells[k].character);
            run[k].Attributes = cells[k].attribute;
        }
        const COORD at = At(session, span.row, span.column);
        // Both corners are inclusive, hence the -1: 10 cells from column 5 end at column 14.
        SMALL_RECT region{at.X, at.Y, static_cast<SHORT>(at.X + count - 1), at.Y};
        WriteConsoleOutputW(session.output, run, {static_cast<SHORT>(count), 1}, {0, 0}, &region);
    }
}

void ShowCursor(WinSession& session) {
    const WinCursor cursor = WinCursorOf(VgaState(), session.window);
    if (session.cursorKnown && cursor == session.cursorShown) return;
    // A hidden cursor keeps the size the console has: wine's console window leaves the cursor drawn
    // when one call both hides it and changes its size.
    if (cursor.visible) session.cursorSize = static_cast<DWORD>(cursor.sizePercent);
    const CONSOLE_CURSOR_INFO info{session.cursorSize, cursor.visible ? TRUE : FALSE};
    // Marks the cursor as changed, so that WinUndoHeld puts back the size and visibility found.
    session.held |= kWinStateCursor;
    SetConsoleCursorInfo(session.output, &info);
    if (cursor.visible) SetConsoleCursorPosition(session.output, At(session, cursor.row, cursor.column));
    session.cursorShown = cursor;
    session.cursorKnown = true;
}

void ShowColours(WinSession& session) {
    DacColour now[kWinColours];
    WinTextColoursNow(now);
    std::uint32_t found[kWinColours];
    // Copied one by one because COLORREF and std::uint32_t are different types on Windows, though
    // equally wide.
    for (int colour = 0; colour < kWinColours; ++colour) found[colour] = session.found.buffer.ColorTable[colour];
    std::uint32_t table[kWinColours];
    WinColourTableFor(found, session.coloursAtStart, now, table);
    // Setting the table reads and rewrites the whole buffer description, so it is done only when a
    // colour differs.
    if (std::equal(table, table + kWinColours, session.tableShown)) return;
    session.held |= kWinStateColourTable;
    WinSetColourTable(session, table);
    std::copy(table, table + kWinColours, session.tableShown);
}

}  // namespace

void WinStartOutput(WinSession& session) {
    if (session.vt) {
        WinVtStart(session);
        return;
    }
    WinScreenStart(session.screen, session.window, VgaState().modeSetCount);
    WinTextColoursNow(session.coloursAtStart);
    // The table as found counts as already shown: until a colour changes, the console's own table
    // is left alone.
    for (int colour = 0; colour < kWinColours; ++colour)
        session.tableShown[colour] = session.found.buffer.ColorTable[colour];
    session.cursorKnown = false;
    session.cursorSize = session.found.cursor.dwSize;
}

// The caller holds the session's lock, as Repaint does.
void WinPresentLocked(WinSession& session) {
    if (session.vt) {
        WinVtPresent(session);
        return;
    }
    const WinWindow window = WindowNow(session);
    if (!(window == session.window)) {
        session.window = window;
        WinScreenResize(session.screen, window);
        // The cursor is sent again even if its place in the window is the same.
        session.cursorKnown = false;
    }
    // The colours first: a frame that draws on a faded screen draws it dark.
    ShowColours(session);
    // Building also updates session.screen as if the frame were written, so WriteSpans must
    // follow, or those cells would be taken as shown.
    WinFrameBuild(VgaState(), session.screen, session.frame);
    WriteSpans(session);
    ShowCursor(session);
}

void WinPlacePrompt(WinSession& session) {
    if (session.vt) {
        WinVtPlacePrompt(session);
        return;
    }
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (!GetConsoleScreenBufferInfo(session.output, &info)) return;
    int row = WinPromptRow(VgaState(), session.window);
    if (session.origin.Y + row >= info.dwSize.Y) {
        // Below the buffer's last row: the buffer scrolls up one row, as a line feed there does.
        SetConsoleCursorPosition(session.output, {session.origin.X, static_cast<SHORT>(info.dwSize.Y - 1)});
        DWORD written = 0;
        WriteConsoleW(session.output, L"\n", 1, &written, nullptr);
        // The text moved up a row and the origin moves with it. With a 300-row buffer, origin 275
        // and row 25, the origin becomes 274 and the row is again 25, now buffer row 299.
        session.origin.Y = static_cast<SHORT>(session.origin.Y - 1);
        row = info.dwSize.Y - 1 - session.origin.Y;
    }
    const WinCell blank{0x20, session.found.buffer.wAttributes};
    // Bounded by the buffer as well as the window, since the window's size may be older than this
    // buffer information.
    for (int below = row; below < session.window.rows && session.origin.Y + below < info.dwSize.Y; ++below) {
        Fill(session, below, 0, session.window.columns, blank);
    }
    SetConsoleCursorPosition(session.output, At(session, row, 0));
}
