#pragma once
// Reads a Linux console font (PSF version 1 or 2) into a code page 437 font: each byte's glyph is the
// font's glyph for the byte's code point in our code page 437 table (host/cp437.h), found through
// the font's Unicode map, or for a usual look-alike of it.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "web/vga_font.h"

struct PsfResult {
    bool ok = false;
    std::string problem;                // why the file is no font we can use, when !ok
    std::vector<std::uint8_t> missing;  // bytes whose glyph the font does not have (left blank)
};

// The font must be 8 pixels wide, at most 16 lines high and have a Unicode map.
PsfResult PsfReadCp437(const std::uint8_t* bytes, std::size_t size, VgaFont& font);

// Fills the glyphs of `missing` in an 8-line font from a 16-line one: each pair of scan lines ORed
// into one, so no thin stroke is lost.
void PsfFillFromTaller(VgaFont& font, const VgaFont& taller, const std::vector<std::uint8_t>& missing);
