#pragma once
// Program start on the emulated PC, for a program run by a user in a Windows console.

struct WinProgram {
    bool wheel = false;            // the mouse wheel scrolls (Up and Down)
    bool keysFromConsole = false;  // the keys from the console itself: standard input is the file
    void (*farewell)() = nullptr;  // said last on standard error, once the console is given back
};

// Starts the platform: the adapter as at the DOS prompt, the console as the screen and keyboard
// (given back as found on every way out), the performance counter as the clock. Where standard
// output is not a console, says so on standard error and ends the program with exit code 1, as the
// terminal's programs do where it is not a terminal.
void WinStartProgram(const WinProgram& program);
