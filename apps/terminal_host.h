#pragma once
// Program start on the emulated PC, for a program run by a user in a terminal.

// Starts the platform: the adapter as at the DOS prompt, the terminal in raw mode as the screen and
// keyboard, the real clock. The terminal is restored on every way out (normal end, exit, the
// termination signals, crashes where a handler can run). firstFrameNeedsAnswers: the start waits
// a moment for the terminal's answers to its questions (the intro's first fade mirrors the
// terminal's own colours); else the first frame goes out at once, and the answers are taken as
// they come.
void PlatStartProgram(bool firstFrameNeedsAnswers = true);
