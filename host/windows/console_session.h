#pragma once
// What the Windows console host keeps, in one record: the handles, the console as found, the states
// changed since (the rows of console_restore_table.h), what the console shows of the emulated
// screen, and the lock that keeps a control handler's restore (on a thread of its own) from meeting
// a frame half written.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <cstdint>

#include "host/windows/console_colours.h"
#include "host/windows/console_frame.h"

// The console as the program found it.
struct WinFound {
    DWORD inputMode = 0;
    DWORD outputMode = 0;
    UINT outputCodePage = 0;
    CONSOLE_CURSOR_INFO cursor{};
    CONSOLE_SCREEN_BUFFER_INFOEX buffer{};  // its size, window, attributes and colour table
};

struct WinSession {
    bool started = false;
    bool restored = false;  // given back: nothing more is changed
    HANDLE input = INVALID_HANDLE_VALUE;
    HANDLE output = INVALID_HANDLE_VALUE;
    bool inputIsConsole = false;
    bool vt = false;  // the terminal presenter's frames, not cells
    bool wheel = false;
    WinFound found;
    unsigned held = 0;  // WinState bits: what the console may hold changed now
    CRITICAL_SECTION lock;

    // Where the emulated screen lies: the window's top left cell at the start, and the window's size.
    COORD origin{};
    WinWindow window;
    int toldRows = 0;  // the window's rows as the program was last told of them (kHostResized)
    WinScreen screen;
    WinFrame frame;
    WinCursor cursorShown;
    bool cursorKnown = false;
    DWORD cursorSize = 25;  // the size the console's cursor has now (CONSOLE_CURSOR_INFO's dwSize)
    DacColour coloursAtStart[kWinColours] = {};
    std::uint32_t tableShown[kWinColours] = {};
    int wheelRest = 0;
};
