#include "host/windows/console_vt.h"

#include <algorithm>
#include <cstring>

#include "host/presenter/presenter.h"
#include "host/shared/escapes.h"
#include "host/windows/console_restore_table.h"
#include "host/windows/console_session.h"
#include "platform/adapter.h"

namespace {

void Write(HANDLE output, const char* bytes, std::size_t count) {
    while (count > 0) {
        DWORD written = 0;
        const DWORD piece = static_cast<DWORD>(std::min<std::size_t>(count, 1u << 20));
        if (!WriteFile(output, bytes, piece, &written, nullptr) || written == 0) return;
        bytes += written;
        count -= written;
    }
}

void WriteFrame(void* user, const char* bytes, std::size_t count) {
    WinSession& session = *static_cast<WinSession*>(user);
    // Marked before the frame goes out: a restore that meets it half written still undoes it.
    if ((PresenterLeftStates() | PresenterFrameStates()) != 0) session.held |= kWinStateVtFrames;
    Write(session.output, bytes, count);
}

}  // namespace

void WinVtStart(WinSession& session) {
    PresenterSetup setup;
    setup.output = {&session, WriteFrame};
    setup.trueColour = true;
    setup.terminalRows = session.window.rows;
    setup.terminalColumns = session.window.columns;
    const COORD at = session.found.buffer.dwCursorPosition;
    setup.cursorRow = at.Y - session.origin.Y;
    setup.cursorColumn = at.X - session.origin.X;
    // Windows Terminal keeps no deleted line in its history only for the whole screen: bands are
    // painted, and a clear is painted too, whatever its erase does.
    setup.deleteLineMoves = false;
    setup.eraseClears = false;
    PresenterStart(setup);
}

void WinVtPresent(WinSession& session) {
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (GetConsoleScreenBufferInfo(session.output, &info)) {
        const WinWindow window{info.srWindow.Bottom - info.srWindow.Top + 1,
                               info.srWindow.Right - info.srWindow.Left + 1};
        if (!(window == session.window)) {
            session.window = window;
            PresenterResize(window.rows, window.columns);
        }
    }
    PresenterPresent();
}

// As the terminal host's last bytes: the prompt on a row of its own, that row from the cursor on and
// the rows below erased in the default colours.
void WinVtPlacePrompt(WinSession& session) {
    const AdapterState& adapter = VgaState();
    const bool nextRow =
        WinPromptRow(adapter, session.window) > std::min<int>(adapter.cursorRow, session.window.rows - 1);
    for (const char* bytes :
         {nextRow ? esc::kNewLine : esc::kCarriageReturn, esc::kAttributesReset, esc::kEraseLineRight, esc::kCursorSave,
          esc::kCursorDown, esc::kCarriageReturn, esc::kEraseBelow, esc::kCursorRestore}) {
        Write(session.output, bytes, std::strlen(bytes));
    }
}
