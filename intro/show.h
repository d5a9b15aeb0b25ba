#pragma once
// The intro show: a fade out and in on a cleared screen, a bright line sweeping down the dollar-sign
// logo in fifteen ever quicker passes, a fade out, the wide logo drawn in dark grey and faded in, one
// key, the palette restored and the credits written. Positions are console columns and rows from 1.
#include <cstdint>

// Writes `text` at (column, row) `repeat` times in each of dark grey, light grey and white, with no
// pause; the text colour is left at white. A repeat of 0 or less writes nothing.
void SweepLightLine(std::int16_t column, std::int16_t row, const char* text, std::int16_t repeat);
// The same in light grey, dark grey and black; the text colour is left at black.
void SweepDimLine(std::int16_t column, std::int16_t row, const char* text, std::int16_t repeat);
// The whole sweep: passes with repeat counts 40, 33, 27, ... 2, 1, each lighting every row of the
// sweep logo in turn and leaving it black.
void RunSweep();
// "coded by" and the coder's handle at column 3, row 14, each word's first letter in light green and
// the rest in green, with the normal underline cursor shown while it is written.
void WriteCredits();
// The show from start to end. Ends the program with exit code 1 if the fade table cannot be had.
void RunIntro();
// For tests and tools: everything the intro's modules hold (the fader) and the heap's failure hook
// as at program start. The emulated PC itself is reset by whoever starts the platform.
void IntroReset();
