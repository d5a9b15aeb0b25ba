#pragma once
// Code page 437, the character set of the PC's ROM font: every byte 0-255 has a glyph, the control
// range 01h-1Fh and 7Fh included (smileys, card suits, arrows, a house). The terminal is sent each
// glyph as UTF-8, so no byte of text memory ever reaches it as a control character.
#include <cstdint>

// The Unicode code point shown for a byte. 00h and FFh, blank in the ROM font, are a space.
std::uint32_t Cp437CodePoint(std::uint8_t byte);
// The same glyph as a NUL-terminated UTF-8 string of 1 to 3 bytes.
const char* Cp437Utf8(std::uint8_t byte);
// The byte 80h-FFh whose glyph is this code point (a few look-alikes accepted), or -1. Used for
// typed characters; ASCII needs no table, and the glyphs of 01h-1Fh are not typed as control keys.
int Cp437FromCodePoint(std::uint32_t codePoint);
