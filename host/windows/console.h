#pragma once
// The user's Windows console as the emulated PC's screen and keyboard: keys from its input records,
// the screen by its cell API (or, in a console that takes escape sequences and draws colours of its
// own, Windows Terminal, by the terminal presenter's frames), the palette as its colour table, the
// clock of the performance counter. The console is given back as found on every way out: the normal
// end and exit, Ctrl-C and Ctrl-Break sent to the program, the window closing, logoff and shutdown,
// abort and a crash. What is changed, and how each is put back, is the one table in
// console_restore_table.h.
#include <cstdint>

#include "platform/host_seam.h"

struct WinStartOptions {
    // The mouse wheel scrolls: mouse input on while the program runs, and with it the console's own
    // selection by mouse (quick edit) off, since the console keeps the mouse's events to itself
    // while it is on.
    bool wheel = false;
    // The keys from the console itself (CONIN$), not standard input, which holds the file shown.
    bool keysFromConsole = false;
};

// Where the console's cursor stood at the start, in the window; row -1 where it lies outside it.
struct WinStartCursor {
    int row = -1;
    int column = 0;
};

// Sets the console up for the program: its input modes, the restore made ready for every way out.
// False when standard output is not a console (redirected to a file or a pipe): nothing was changed
// then.
bool WinStart(const WinStartOptions& options, WinStartCursor& cursor);
// Starts the frames from the emulated screen as it is now.
void WinStartFrames();
// Shows the adapter's state: the cells that changed, the cursor, the colour table.
void WinPresent();
// The next key as Host::readKey gives it; kHostResized once after the window's rows changed.
HostKey WinReadKey(std::uint64_t deadlineUs);
// The rows of the emulated screen the window shows (Host::shownRows).
int WinShownRows();
// The performance counter in microseconds, and a sleep until a time on it.
std::uint64_t WinNowUs();
void WinSleepUntilUs(std::uint64_t deadlineUs);
