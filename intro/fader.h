#pragma once
// The palette fader: fades the whole screen by rewriting the 256 DAC colour registers, one palette
// per vertical retrace. The darkened palettes are computed once, up front, into the fade table;
// a fade shows them forwards (out) or backwards (in). Text memory is never touched by a fade.
#include <cstddef>
#include <cstdint>

#include "platform/adapter.h"

// The 256 DAC registers in the order of the BIOS block calls: red, green, blue of register 0, then
// of register 1, and so on; each component a 6-bit intensity 0-63.
struct Palette {
    std::uint8_t rgb[kPaletteBytes] = {};
};
static_assert(sizeof(Palette) == kPaletteBytes);

constexpr std::size_t kFadeTablePalettes = 64;  // the FadeTable block: 64 x 768 = 49,152 bytes

// Directions of PlayFade.
constexpr std::int16_t FadeOut = 1;  // palettes forwards: the screen darkens
constexpr std::int16_t FadeIn = 0;   // palettes backwards (so is any value other than FadeOut)

struct FaderState {
    // The FadeTable: palette 0 is the DAC when the table was built, palette k is palette k - 1
    // one step darker. Allocated by DosFadeOut, released by RestorePalette; none outside that span.
    Palette* fadeTable = nullptr;
    // Palettes one fade shows: the index of the first all-black palette. 0 until the table is built.
    std::int16_t fadeStepCount = 0;
    // The DAC as DosFadeOut found it; RestorePalette writes it back.
    Palette savedPalette = {};
    // DosFadeOut found no memory for the table and ended the program with its message.
    bool tableRefused = false;
};

const FaderState& Fader();
// For tests and tools: releases the fade table, if any, and forgets the saved palette, as at
// program start. The DAC is left as it is.
void FaderReset();

// Saves the palette, hides the cursor, builds the fade table, fades out, clears the screen and fades
// back in; returns 0 with the table still allocated. Without memory for the table it writes its
// message at the cursor and ends the program with exit code 1.
std::int16_t DosFadeOut();
// Writes back the palette saved by DosFadeOut and releases the fade table.
void RestorePalette();
// Fills the fade table from the current DAC and sets fadeStepCount.
void BuildFadeTable();
// Shows palettes 0 .. fadeStepCount - 1 for FadeOut, the reverse for any other direction, one per
// retrace. Does nothing without a fade table.
void PlayFade(std::int16_t direction);

// INT 10h AX=1017h / AX=1012h over all 256 registers.
void ReadDacBlock(Palette& palette);
void WriteDacBlock(const Palette& palette);
// Polls input status register 1 until the vertical retrace bit reads 1 (at once inside a retrace).
void WaitVerticalRetrace();
