#pragma once
// Colours as the terminal is sent them: a 6-bit DAC colour as 8-bit RGB for 24-bit colour, or the
// nearest colour of the 256-colour set where the terminal shows no more. Pure functions.
#include <cstdint>

#include "platform/adapter.h"
#include "platform/text_mode.h"

// A colour as sent to the terminal: 8-bit RGB, and the 256-colour index when 24-bit colour is off.
struct TermColour {
    Rgb rgb;
    int index = -1;
    bool operator==(const TermColour&) const = default;
};

// The first 256-colour index the presenter uses: 0-15 are left out, as each terminal colours
// them as it likes; 16-231 are the 6x6x6 cube and 232-255 the grey ramp, alike everywhere.
constexpr int kFirst256Index = 16;

// The RGB of a 256-colour index from 16 to 255, as xterm and most terminals show it.
Rgb Xterm256Rgb(int index);
// The index from 16 to 255 whose colour lies nearest to rgb (squared distance; the lowest index
// among equals).
int Nearest256(const Rgb& rgb);
// A DAC colour as the terminal is to show it.
TermColour TermColourOf(const DacColour& dac, bool trueColour);
