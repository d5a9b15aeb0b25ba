// The console host's start and every way out. The start finds the console, registers the restore
// for every way out before it changes anything, then marks each state it changes (held) before
// changing it, so a way out at any moment puts back what may have changed, and no more.
#include <csignal>
#include <cstdlib>
#include <cstring>

#include "host/windows/console.h"
#include "host/windows/console_clock.h"
#include "host/windows/console_input.h"
#include "host/windows/console_output.h"
#include "host/windows/console_restore_table.h"
#include "host/windows/console_session.h"

#include <mmsystem.h>  // after windows.h, which it needs

namespace {

WinSession session;

// Windows Terminal draws the escape sequences' colours and applies no colour table to them; the
// console window (conhost) applies its table to everything, escape sequences included.
bool InWindowsTerminal() {
    const char* marker = std::getenv("WT_SESSION");
    return marker != nullptr && marker[0] != '\0';
}

void SetRawInput(WinSession& s) {
    DWORD mode = s.found.inputMode;
    // Each key as it is pressed, Ctrl-C a key (3) like any other, key records rather than escape
    // sequences, and the window's size changes told.
    mode &= ~static_cast<DWORD>(ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT | ENABLE_PROCESSED_INPUT |
                                ENABLE_VIRTUAL_TERMINAL_INPUT);
    mode |= ENABLE_WINDOW_INPUT;
    if (s.wheel) {
        mode |= ENABLE_MOUSE_INPUT | ENABLE_EXTENDED_FLAGS;
        mode &= ~static_cast<DWORD>(ENABLE_QUICK_EDIT_MODE);
    } else {
        mode &= ~static_cast<DWORD>(ENABLE_MOUSE_INPUT);
    }
    s.held |= kWinStateInputMode;
    SetConsoleMode(s.input, mode);
}

bool StartVt(WinSession& s) {
    if (!InWindowsTerminal()) return false;
    s.held |= kWinStateOutputMode;
    if (!SetConsoleMode(s.output, s.found.outputMode | ENABLE_PROCESSED_OUTPUT | ENABLE_VIRTUAL_TERMINAL_PROCESSING |
                                      DISABLE_NEWLINE_AUTO_RETURN)) {
        s.held &= ~static_cast<unsigned>(kWinStateOutputMode);
        return false;
    }
    s.held |= kWinStateCodePage;
    SetConsoleOutputCP(CP_UTF8);  // the frames are UTF-8
    return true;
}

// Every way out ends here, once: the last frame where the program ended by itself, the prompt's place,
// then the rows the console may hold put back.
void GiveBack(bool lastFrame) {
    if (!session.started) return;
    EnterCriticalSection(&session.lock);
    if (!session.restored) {
        if (lastFrame) WinPresentLocked(session);
        WinPlacePrompt(session);
        WinUndoHeld(session);
        session.restored = true;
        timeEndPeriod(1);
    }
    LeaveCriticalSection(&session.lock);
}

void AtExit() { GiveBack(true); }

// Runs on a thread of its own. Ctrl-C reaches it only when another program sends it (the keyboard's
// is a key); Ctrl-Break, the window closing, logoff and shutdown end the program after the restore,
// as the default handler does (STATUS_CONTROL_C_EXIT).
BOOL WINAPI OnControl(DWORD) {
    GiveBack(false);
    return FALSE;
}

LONG WINAPI OnCrash(EXCEPTION_POINTERS*) {
    GiveBack(false);
    return EXCEPTION_CONTINUE_SEARCH;
}

void OnAbort(int) { GiveBack(false); }

}  // namespace

bool WinStart(const WinStartOptions& options, WinStartCursor& cursor) {
    WinSession& s = session;
    InitializeCriticalSection(&s.lock);
    s.input = GetStdHandle(STD_INPUT_HANDLE);
    if (options.keysFromConsole) {
        s.input = CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    }
    s.output = GetStdHandle(STD_OUTPUT_HANDLE);
    DWORD mode = 0;
    // Output into a file or a pipe would be cells no one sees, and a key wait no screen asks for.
    if (!GetConsoleMode(s.output, &mode)) return false;
    s.found.outputMode = mode;
    s.found.buffer.cbSize = sizeof s.found.buffer;
    if (!GetConsoleScreenBufferInfoEx(s.output, &s.found.buffer)) return false;
    if (!GetConsoleCursorInfo(s.output, &s.found.cursor)) s.found.cursor = {25, TRUE};
    s.found.outputCodePage = GetConsoleOutputCP();
    s.inputIsConsole = GetConsoleMode(s.input, &s.found.inputMode) != 0;
    s.wheel = options.wheel;

    const SMALL_RECT& window = s.found.buffer.srWindow;
    s.origin = {window.Left, window.Top};
    s.window = {window.Bottom - window.Top + 1, window.Right - window.Left + 1};
    s.toldRows = s.window.rows;
    const COORD at = s.found.buffer.dwCursorPosition;
    const bool inWindow = at.X >= window.Left && at.X <= window.Right && at.Y >= window.Top && at.Y <= window.Bottom;
    cursor = inWindow ? WinStartCursor{at.Y - window.Top, at.X - window.Left} : WinStartCursor{};

    // The restore before the first change.
    std::atexit(AtExit);
    SetConsoleCtrlHandler(OnControl, TRUE);
    SetUnhandledExceptionFilter(OnCrash);
    std::signal(SIGABRT, OnAbort);
    s.started = true;
    timeBeginPeriod(1);  // sleeps to the millisecond, as the frame clock needs; for this process only

    EnterCriticalSection(&s.lock);
    s.vt = StartVt(s);
    if (s.inputIsConsole) SetRawInput(s);
    LeaveCriticalSection(&s.lock);
    WinStartInput(s);
    return true;
}

void WinStartFrames() {
    EnterCriticalSection(&session.lock);
    WinStartOutput(session);
    LeaveCriticalSection(&session.lock);
}

void WinPresent() {
    EnterCriticalSection(&session.lock);
    if (!session.restored) WinPresentLocked(session);
    LeaveCriticalSection(&session.lock);
}

HostKey WinReadKey(std::uint64_t deadlineUs) { return WinInputKey(session, deadlineUs); }

int WinShownRows() { return session.window.rows; }

std::uint64_t WinNowUs() { return WinClockUs(); }

void WinSleepUntilUs(std::uint64_t deadlineUs) { WinClockSleepUntilUs(deadlineUs); }
