/*
 * Drives a Windows console and the programs that share it. OpenConsole fills the pair of handles
 * that the functions taking a DriverConsole then work on, so it comes first. A check of what a
 * program leaves behind takes StateOf before and after it and hands both to Differences. Keys and
 * wheel turns go in as input records, and the screen is read back as window cells through
 * RowCells. A Program from StartProgram or StartCommand goes on to WaitForExit, which collects its
 * exit code or ends it.
 */
#include "driver/driver_console.h"

#include <cstdio>
#include <vector>

bool OpenConsole(DriverConsole& console) {
    const DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE;
    // CONIN$ and CONOUT$ name the console itself, so these handles reach it even when the driver's
    // own standard handles are redirected.
    console.input = CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, share, nullptr, OPEN_EXISTING, 0, nullptr);
    console.output = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, share, nullptr, OPEN_EXISTING, 0, nullptr);
    return console.input != INVALID_HANDLE_VALUE && console.output != INVALID_HANDLE_VALUE;
}

ConsoleState StateOf(const DriverConsole& console) {
    ConsoleState state;
    GetConsoleMode(console.input, &state.inputMode);
    GetConsoleMode(console.output, &state.outputMode);
    GetConsoleCursorInfo(console.output, &state.cursor);
    state.inputCodePage = GetConsoleCP();
    state.outputCodePage = GetConsoleOutputCP();
    // The size must be set before the call: GetConsoleScreenBufferInfoEx fails without it.
    state.buffer.cbSize = sizeof state.buffer;
    GetConsoleScreenBufferInfoEx(console.output, &state.buffer);
    return state;
}

namespace {
// Appends one changed value in hexadecimal and nothing for an equal one; the comma goes in only
// when out already holds an entry. A code page going from 437 to 65001 as the second difference
// adds ", input code page 1b5 -> fde9".
void Differ(std::string& out, const char* what, long long before, long long after) {
    if (before == after) return;
    char text[96];
    std::snprintf(text, sizeof text, "%s%s %llx -> %llx", out.empty() ? "" : ", ", what,
                  static_cast<unsigned long long>(before), static_cast<unsigned long long>(after));
    out += text;
}
}  // namespace

std::string Differences(const ConsoleState& before, const ConsoleState& after) {
    std::string out;
    Differ(out, "input mode", before.inputMode, after.inputMode);
    Differ(out, "output mode", before.outputMode, after.outputMode);
    Differ(out, "cursor size", before.cursor.dwSize, after.cursor.dwSize);
    Differ(out, "cursor visible", before.cursor.bVisible, after.cursor.bVisible);
    Differ(out, "input code page", before.inputCodePage, after.inputCodePage);
    Differ(out, "output code page", before.outputCodePage, after.outputCodePage);
    const CONSOLE_SCREEN_BUFFER_INFOEX& a = before.buffer;
    const CONSOLE_SCREEN_BUFFER_INFOEX& b = after.buffer;
    Differ(out, "buffer width", a.dwSize.X, b.dwSize.X);
    Differ(out, "buffer height", a.dwSize.Y, b.dwSize.Y);
    Differ(out, "window left", a.srWindow.Left, b.srWindow.Left);
    Differ(out, "window top", a.srWindow.Top, b.srWindow.Top);
    Differ(out, "window right", a.srWindow.Right, b.srWindow.Right);
    Differ(out, "window bottom", a.srWindow.Bottom, b.srWindow.Bottom);
    Differ(out, "attributes", a.wAttributes, b.wAttributes);
    for (int colour = 0; colour < 16; ++colour) {
        const std::string name = "colour " + std::to_string(colour);
        Differ(out, name.c_str(), a.ColorTable[colour], b.ColorTable[colour]);
    }
    return out;
}

void ClearConsole(const DriverConsole& console) {
    CONSOLE_SCREEN_BUFFER_INFO info;
    GetConsoleScreenBufferInfo(console.output, &info);
    // The fill runs on from the end of one row into the next, so a single count covers the buffer:
    // 80 by 300 gives 24000 cells.
    const DWORD cells = static_cast<DWORD>(info.dwSize.X) * static_cast<DWORD>(info.dwSize.Y);
    DWORD done = 0;
    FillConsoleOutputCharacterW(console.output, L' ', cells, {0, 0}, &done);
    FillConsoleOutputAttribute(console.output, 0x07, cells, {0, 0}, &done);
    SetConsoleCursorPosition(console.output, {0, 0});
    // Drops input still queued, so that keys left unread do not reach the next reader.
    FlushConsoleInputBuffer(console.input);
}

namespace {
// Reads one row of the visible window, counted from the window's top and not the buffer's. A
// failed read gives an empty vector, which RowText turns into an empty string and CellAttribute
// into 0.
std::vector<CHAR_INFO> RowCells(const DriverConsole& console, int row) {
    CONSOLE_SCREEN_BUFFER_INFO info;
    GetConsoleScreenBufferInfo(console.output, &info);
    // The window's edges are inclusive, hence the 1: left 0 and right 79 make 80 cells.
    const SHORT width = static_cast<SHORT>(info.srWindow.Right - info.srWindow.Left + 1);
    std::vector<CHAR_INFO> cells(static_cast<std::size_t>(width));
    const SHORT y = static_cast<SHORT>(info.srWindow.Top + row);
    SMALL_RECT region{info.srWindow.Left, y, info.srWindow.Right, y};
    if (!ReadConsoleOutputW(console.output, cells.data(), {width, 1}, {0, 0}, &region)) cells.clear();
    return cells;
}
}  // namespace

std::wstring RowText(const DriverConsole& console, int row) {
    std::wstring text;
    for (const CHAR_INFO& cell : RowCells(console, row)) text += cell.Char.UnicodeChar;
    while (!text.empty() && text.back() == L' ') text.pop_back();
    return text;
}

WORD CellAttribute(const DriverConsole& console, int row, int column) {
    const std::vector<CHAR_INFO> cells = RowCells(console, row);
    return column < static_cast<int>(cells.size()) ? cells[static_cast<std::size_t>(column)].Attributes : 0;
}

bool WaitUntil(const std::function<bool()>& done, int timeoutMs) {
    // The condition is asked before the first sleep and once more after the last. A timeout of 100
    // asks at 0, 50 and 100; a timeout of 0 asks once. Only the sleeps are counted, not the time
    // spent in done.
    for (int waited = 0;; waited += 50) {
        if (done()) return true;
        if (waited >= timeoutMs) return false;
        Sleep(50);
    }
}

void TypeKey(const DriverConsole& console, WORD virtualKey, WORD scanCode, wchar_t character, DWORD shifts) {
    INPUT_RECORD records[2] = {};
    // The first record is the press, the second the release.
    for (int i = 0; i < 2; ++i) {
        records[i].EventType = KEY_EVENT;
        KEY_EVENT_RECORD& key = records[i].Event.KeyEvent;
        key.bKeyDown = i == 0;
        key.wRepeatCount = 1;
        key.wVirtualKeyCode = virtualKey;
        key.wVirtualScanCode = scanCode;
        key.uChar.UnicodeChar = character;
        key.dwControlKeyState = shifts | (character == 0 ? ENHANCED_KEY : 0);
    }
    DWORD written = 0;
    WriteConsoleInputW(console.input, records, 2, &written);
}

void TurnWheel(const DriverConsole& console, int delta) {
    INPUT_RECORD record = {};
    record.EventType = MOUSE_EVENT;
    record.Event.MouseEvent.dwMousePosition = {10, 10};
    // The wheel's signed distance travels in the high word. -120 becomes FF88h as a WORD, then
    // FF880000h; 120 becomes 00780000h.
    record.Event.MouseEvent.dwButtonState = static_cast<DWORD>(static_cast<WORD>(static_cast<short>(delta))) << 16;
    record.Event.MouseEvent.dwEventFlags = MOUSE_WHEELED;
    DWORD written = 0;
    WriteConsoleInputW(console.input, &record, 1, &written);
}

Program StartProgram(const std::wstring& exe, const std::wstring& folder, bool newGroup, Redirect redirect,
                     const std::wstring& arguments) {
    Program program;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    HANDLE nul = INVALID_HANDLE_VALUE;
    const bool redirected = redirect.inputFromNul || redirect.outputToNul || redirect.input != nullptr;
    if (redirected) {
        // The NUL handle has to be inheritable, or the started program could not use it.
        SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
        nul = CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherited,
                          OPEN_EXISTING, 0, nullptr);
        startup.dwFlags = STARTF_USESTDHANDLES;
        // A handle given by the caller wins over inputFromNul. STARTF_USESTDHANDLES applies to all
        // three streams, so those not redirected are filled with the driver's own.
        startup.hStdInput = redirect.input != nullptr ? redirect.input
                            : redirect.inputFromNul   ? nul
                                                      : GetStdHandle(STD_INPUT_HANDLE);
        startup.hStdOutput = redirect.outputToNul ? nul : GetStdHandle(STD_OUTPUT_HANDLE);
        startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    }
    // With no separate application name, the program is found from the first token; the quotes
    // keep a path with spaces whole.
    std::wstring command = L"\"" + folder + L"\\" + exe + L"\"";
    if (!arguments.empty()) command += L" " + arguments;
    const DWORD flags = newGroup ? CREATE_NEW_PROCESS_GROUP : 0;
    // CreateProcessW may write into the command line, so it gets a mutable string. Handles are
    // inherited only when something is redirected.
    program.started = CreateProcessW(nullptr, command.data(), nullptr, nullptr, redirected, flags, nullptr,
                                     folder.c_str(), &startup, &program.process) != 0;
    // The started program holds its own inherited copy, so the driver's can go.
    if (nul != INVALID_HANDLE_VALUE) CloseHandle(nul);
    return program;
}

Program StartCommand(const std::wstring& commandLine, const std::wstring& folder) {
    Program program;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    // A copy, because CreateProcessW may modify the buffer it is given.
    std::wstring command = commandLine;
    program.started = CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, folder.c_str(),
                                     &startup, &program.process) != 0;
    return program;
}

long long WaitForExit(Program& program, int timeoutMs) {
    if (!program.started) return -1;
    if (WaitForSingleObject(program.process.hProcess, static_cast<DWORD>(timeoutMs)) != WAIT_OBJECT_0) {
        TerminateProcess(program.process.hProcess, 99);
        // TerminateProcess returns before the process is gone, so its end is awaited, for 5
        // seconds at most. The 99 is not reported: the caller gets -1.
        WaitForSingleObject(program.process.hProcess, 5000);
        return -1;
    }
    DWORD code = 0;
    GetExitCodeProcess(program.process.hProcess, &code);
    CloseHandle(program.process.hProcess);
    CloseHandle(program.process.hThread);
    // The handles are closed now; clearing started makes a second call return -1 instead of using
    // them.
    program.started = false;
    // The wider return type keeps large codes apart from -1: C0000005h comes back as 3221225477.
    return code;
}
