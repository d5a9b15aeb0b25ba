#pragma once
// Program start and end on the emulated PC.

// Starts the platform for a program run by a user: the adapter as at the DOS prompt, the terminal
// in raw mode as the screen and keyboard, the real clock. The terminal is restored on every way out
// (normal end, exit, the termination signals, crashes where a handler can run).
void PlatStartProgram();

// Called when the keyboard can never give another key (end of input, hang-up): ends the program
// cleanly with exit code 1 instead of waiting for ever.
[[noreturn]] void PlatEndOfInput();
