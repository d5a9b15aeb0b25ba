#pragma once
// Program start and end on the emulated PC.

// Starts the platform for a program run by a user: the adapter as at the DOS prompt, the terminal
// in raw mode as the screen and keyboard, the real clock. The terminal is restored on every way out
// (normal end, exit, the termination signals, crashes where a handler can run).
void PlatStartProgram();

// Called when the terminal went away (a hang-up): ends the program at once and cleanly, the
// terminal restored, with exit code 1. (The end of a file or pipe as input is not one: there a
// key wait counts as a key.)
[[noreturn]] void PlatHangUp();
