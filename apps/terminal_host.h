#pragma once
// Program start on the emulated PC, for a program run by a user in a terminal.

// Starts the platform: the adapter as at the DOS prompt, the terminal in raw mode as the screen and
// keyboard, the real clock. The terminal is restored on every way out (normal end, exit, the
// termination signals, crashes where a handler can run). firstFrameNeedsAnswers: the start waits
// a moment for the terminal's answers to its questions (the intro's first fade mirrors the
// terminal's own colours); else the first frame goes out at once, and the answers are taken as
// they come.
// keyboardFd: the terminal the keys come from and whose mode is set, standard input unless the
// program reads a file from there. Standard output must be a terminal: where it is not, the
// program says so on standard error and ends with exit code 1 before anything is drawn.
void PlatStartProgram(bool firstFrameNeedsAnswers = true, int keyboardFd = 0);
// Called before PlatStartProgram by a program that scrolls: a turn of the mouse wheel comes as
// Up or Down keys (the terminal reports the mouse while the program runs; Shift and the mouse
// still select text, as in any terminal program that takes the mouse).
void PlatScrollWithWheel();

// What the program says last, on standard error, once the terminal has been given back at exit.
void PlatSetFarewell(void (*farewell)());
