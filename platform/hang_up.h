#pragma once
// The end of a program whose terminal went away.

// Called when the terminal went away (a hang-up): ends the program at once and cleanly, the
// terminal restored, with exit code 1. (The end of a file or pipe as input is not one: there a
// key wait counts as a key.)
[[noreturn]] void PlatHangUp();
