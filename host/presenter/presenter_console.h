#pragma once
// The Linux console as the VGA it is: 16 palette entries, which the frames keep equal to what the
// emulated DAC shows for the 16 text colours (ESC ] P n rrggbb), so a DAC change is a palette change
// of the console, and cells in its own 16-colour SGR forms, each text colour its own entry.
#include <cstdint>

#include "host/presenter/presenter_buffer.h"
#include "host/presenter/presenter_colour.h"

// The console's entry (SGR colour order: 1 is red) that shows text colour 0-15 (VGA order: 1 is blue).
constexpr int ConsoleEntryOf(int colour) {
    constexpr int kEntries[16] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};
    return kEntries[colour & 15];
}
// Text colour 0-15 as a cell on the console paints it: its entry, whatever the DAC shows now. The
// RGB is the standard one of that colour, kept only so that each colour compares apart.
TermColour ConsoleColour(int colour);

// The palette as the frames last set it.
struct ConsolePalette {
    bool known = false;    // false before the first frame and once a frame was lost: all set again
    Rgb entries[16];       // by text colour
    bool changed = false;  // the console's palette may differ from the one found
};

// Sets the entries whose colour differs from what the DAC shows for them now.
void ConsolePaletteFrame(ConsolePalette& palette, FrameBuffer& frame);
