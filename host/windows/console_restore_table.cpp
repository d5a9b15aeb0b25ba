#include "host/windows/console_restore_table.h"

#include <cstring>
#include <initializer_list>

#include "host/shared/escapes.h"
#include "host/windows/console_session.h"

namespace {

bool SameRect(const SMALL_RECT& a, const SMALL_RECT& b) {
    return a.Left == b.Left && a.Top == b.Top && a.Right == b.Right && a.Bottom == b.Bottom;
}

void PutWindowBack(HANDLE output, COORD size, const SMALL_RECT& window) {
    // The window must fit the buffer at every step: shrink it first, then the buffer, then place it.
    const SMALL_RECT corner{0, 0, 0, 0};
    SetConsoleWindowInfo(output, TRUE, &corner);
    SetConsoleScreenBufferSize(output, size);
    SetConsoleWindowInfo(output, TRUE, &window);
}

void UndoColourTable(WinSession& session) {
    std::uint32_t table[kWinColours];
    for (int colour = 0; colour < kWinColours; ++colour) table[colour] = session.found.buffer.ColorTable[colour];
    WinSetColourTable(session, table);
}

void UndoWindow(WinSession& session) {
    PutWindowBack(session.output, session.found.buffer.dwSize, session.found.buffer.srWindow);
}

void UndoCursor(WinSession& session) { SetConsoleCursorInfo(session.output, &session.found.cursor); }

// The terminal's defaults again after the presenter's frames: the whole screen as the scroll region
// (the cursor kept), the attributes reset, the cursor shown (its visibility as found follows with the
// cursor's row).
void UndoVtFrames(WinSession& session) {
    for (const char* bytes :
         {esc::kCursorSave, esc::kScrollRegionReset, esc::kCursorRestore, esc::kAttributesReset, esc::kCursorShow}) {
        DWORD written = 0;
        WriteFile(session.output, bytes, static_cast<DWORD>(std::strlen(bytes)), &written, nullptr);
    }
}

void UndoCodePage(WinSession& session) { SetConsoleOutputCP(session.found.outputCodePage); }

void UndoOutputMode(WinSession& session) { SetConsoleMode(session.output, session.found.outputMode); }

void UndoInputMode(WinSession& session) { SetConsoleMode(session.input, session.found.inputMode); }

constexpr WinRestoreRow kRows[] = {
    {kWinStateColourTable, "colour table", UndoColourTable},
    {kWinStateWindow, "window and buffer size", UndoWindow},
    {kWinStateCursor, "cursor size and visibility", UndoCursor},
    {kWinStateVtFrames, "the escape-sequence frames' attributes, region and cursor", UndoVtFrames},
    {kWinStateCodePage, "output code page", UndoCodePage},
    {kWinStateOutputMode, "output mode", UndoOutputMode},
    {kWinStateInputMode, "input mode", UndoInputMode},
};

}  // namespace

std::span<const WinRestoreRow> WinRestoreRows() { return kRows; }

void WinUndoHeld(WinSession& session) {
    for (const WinRestoreRow& row : kRows) {
        if ((session.held & row.state) != 0) row.undo(session);
    }
    // Cleared after all ran: a colour table put back may move the window once more.
    session.held = 0;
}

void WinSetColourTable(WinSession& session, const std::uint32_t (&table)[16]) {
    CONSOLE_SCREEN_BUFFER_INFOEX now{};
    now.cbSize = sizeof now;
    if (!GetConsoleScreenBufferInfoEx(session.output, &now)) return;
    const COORD size = now.dwSize;
    const SMALL_RECT window = now.srWindow;
    for (int colour = 0; colour < kWinColours; ++colour) now.ColorTable[colour] = table[colour];
    if (!SetConsoleScreenBufferInfoEx(session.output, &now)) return;
    CONSOLE_SCREEN_BUFFER_INFOEX after{};
    after.cbSize = sizeof after;
    if (!GetConsoleScreenBufferInfoEx(session.output, &after)) return;
    if (!SameRect(after.srWindow, window) || after.dwSize.X != size.X || after.dwSize.Y != size.Y) {
        session.held |= kWinStateWindow;
        PutWindowBack(session.output, size, window);
    }
}
