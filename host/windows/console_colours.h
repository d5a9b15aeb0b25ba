#pragma once
// The console's 16-entry colour table as the emulated palette: the table is what the attribute
// colours show as, so a change of the VGA's DAC becomes a change of the table, recolouring every
// cell in that colour at once as on the PC.
//
// The user's colours stay the user's: where a text colour shows through the palette and the DAC as
// it did at the start, its entry is the one the console had; where its DAC levels moved, the entry
// is the console's own colour scaled in the same proportion, component by component (a fade to
// black darkens the user's blue to black and back). A component the DAC had at 0 follows the
// colour's brightest one, or, where the DAC now lights it, takes the DAC's level itself. So the
// table is changed only while the programs change the palette, and it is the table found again
// once they have put it back.
#include <cstdint>

#include "platform/adapter.h"

constexpr int kWinColours = 16;

// An entry as the console keeps it (COLORREF): red in bits 0-7, green 8-15, blue 16-23.
constexpr std::uint32_t WinColourRef(std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
    return static_cast<std::uint32_t>(red) | (static_cast<std::uint32_t>(green) << 8) |
           (static_cast<std::uint32_t>(blue) << 16);
}

// The table for the DAC colours now, given the table found and the DAC colours at the start.
void WinColourTableFor(const std::uint32_t (&found)[kWinColours], const DacColour (&start)[kWinColours],
                       const DacColour (&now)[kWinColours], std::uint32_t (&table)[kWinColours]);

// The 16 text colours as they show now through the palette registers and the DAC.
void WinTextColoursNow(DacColour (&colours)[kWinColours]);
