#pragma once
// A text-mode font as the VGA holds it in plane 2: 256 glyphs of 8 pixels a scan line, the leftmost
// pixel in bit 7, in code page 437 order.
#include <cstdint>

constexpr int kVgaGlyphWidth = 8;
constexpr int kVgaMaxGlyphHeight = 16;

struct VgaFont {
    int height = 16;  // scan lines per glyph: 16 for the 25-row screen, 8 for 43 and 50 rows
    std::uint8_t glyphs[256][kVgaMaxGlyphHeight] = {};
};

// The fonts the page and the picture tool draw with, made at build time from the font files (see
// web/font_table_main.cpp): the one for a character height of 8, else the 16-line one (a 14-line
// cell shows its first 14 lines).
const VgaFont& VgaFontFor(int characterHeight);
