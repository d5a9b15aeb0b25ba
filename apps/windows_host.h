#pragma once
// Program start on the emulated PC, for a program run by a user in a Windows console.

struct WinProgram {
    bool wheel = false;            // the mouse wheel scrolls (Up and Down)
    bool keysFromConsole = false;  // the keys from the console itself: standard input is the file
    void (*farewell)() = nullptr;  // said last on standard error, once the console is given back
};

// Starts the platform: the adapter as at the DOS prompt, the console as the screen and keyboard
// (given back as found on every way out), the performance counter as the clock. Where there is no
// console to show the program in, says so on standard error and ends the program with exit code 1.
void WinStartProgram(const WinProgram& program);
