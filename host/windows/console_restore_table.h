#pragma once
// Every state of the user's console the programs can change, one row each: what changes it and what
// puts it back as found. The start and the frames mark the rows they change (WinSession::held); every
// way out puts back exactly those, through one core (WinUndoHeld), in the order of the table.
//
// Not rows, because nothing here changes them: the input code page (keys come as UTF-16), the
// screen buffer itself (the programs draw in the one they found), the console's default attributes
// (the cells are written with their own). The cells written stay: the intro's last screen is left
// in the console, as on the PC, and the rows where the prompt goes are blanked in the console's
// default attributes.
#include <cstdint>
#include <span>

struct WinSession;

enum WinState : unsigned {
    kWinStateColourTable = 1u << 0,  // the 16 colours, set by frames whose DAC differs from the start's
    kWinStateWindow = 1u << 1,       // window and buffer size, where a colour table set moved them
    kWinStateCursor = 1u << 2,       // size and visibility (SetConsoleCursorInfo), by frames
    kWinStateVtFrames = 1u << 3,     // what the terminal presenter's frames left (attributes, cursor, region)
    kWinStateCodePage = 1u << 4,     // output code page UTF-8, for the terminal presenter's frames
    kWinStateOutputMode = 1u << 5,   // escape sequences processed, for the terminal presenter's frames
    kWinStateInputMode = 1u << 6,    // raw keys: no line editing, echo nor Ctrl-C processing; window
                                     // events; mouse events and no quick edit where the wheel scrolls
};

struct WinRestoreRow {
    WinState state;
    const char* name;
    void (*undo)(WinSession& session);
};

// The rows, in the order their undo runs.
std::span<const WinRestoreRow> WinRestoreRows();
// Puts back every row the console may hold changed; harmless twice.
void WinUndoHeld(WinSession& session);

// The colour table set with everything else of the screen buffer kept as it is: SetConsoleScreen-
// BufferInfoEx sets the size and window too, and some consoles take its window one cell short, so
// they are put back where they moved (kWinStateWindow then).
void WinSetColourTable(WinSession& session, const std::uint32_t (&table)[16]);
