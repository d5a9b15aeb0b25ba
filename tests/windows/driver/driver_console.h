#pragma once
// The driver's hold on the console it runs in, which the programs it starts share: keys typed into
// the console's input as records (WriteConsoleInputW), the window's cells read back
// (ReadConsoleOutputW), and the console's state as a program may leave it.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <functional>
#include <string>

// Everything of the console a program must give back as it found it.
struct ConsoleState {
    DWORD inputMode = 0;
    DWORD outputMode = 0;
    CONSOLE_CURSOR_INFO cursor{};
    UINT inputCodePage = 0;
    UINT outputCodePage = 0;
    CONSOLE_SCREEN_BUFFER_INFOEX buffer{};
};

struct DriverConsole {
    HANDLE input = INVALID_HANDLE_VALUE;
    HANDLE output = INVALID_HANDLE_VALUE;
};

bool OpenConsole(DriverConsole& console);
ConsoleState StateOf(const DriverConsole& console);
// What differs between two states ("input mode 1f7 -> 1b0"), empty when nothing does.
std::string Differences(const ConsoleState& before, const ConsoleState& after);

// Blanks the whole buffer in attribute 07h, the cursor to the top left, as a fresh console.
void ClearConsole(const DriverConsole& console);
// One row of the window as text, trailing blanks dropped; and one cell's attribute.
std::wstring RowText(const DriverConsole& console, int row);
WORD CellAttribute(const DriverConsole& console, int row, int column);
// Calls done every 50 ms until it is true or timeoutMs passed; gives its last answer.
bool WaitUntil(const std::function<bool()>& done, int timeoutMs);

// A key press and release as the keyboard gives it: virtual key, scan code, character (0 for none),
// and the shift keys held (an extended key is told by its character 0).
void TypeKey(const DriverConsole& console, WORD virtualKey, WORD scanCode, wchar_t character, DWORD shifts = 0);
// A turn of the mouse wheel over the window: + away from the user, - towards.
void TurnWheel(const DriverConsole& console, int delta);

struct Program {
    PROCESS_INFORMATION process{};
    bool started = false;
};
// Starts exe with arguments in folder in this console. newGroup: a process group of its own, so that a
// Ctrl-Break can be sent to it alone. The standard input and output are the console's, or NUL, or
// for the input a handle the program inherits (a pipe's reading end).
struct Redirect {
    bool inputFromNul = false;
    bool outputToNul = false;
    HANDLE input = nullptr;
};
Program StartProgram(const std::wstring& exe, const std::wstring& folder, bool newGroup = false, Redirect redirect = {},
                     const std::wstring& arguments = L"");
// Starts a command line (a cmd.exe script) in folder in this console.
Program StartCommand(const std::wstring& commandLine, const std::wstring& folder);
// Its exit code once it has ended within timeoutMs; -1 while it still runs (it is then ended).
long long WaitForExit(Program& program, int timeoutMs);
