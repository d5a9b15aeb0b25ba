#pragma once
// The terminal's character set, as the locale (or QUOR_CHARSET) names it: how each code page 437
// glyph is sent, and which character a typed byte is.
//
// UTF-8 gets every glyph as its Unicode character. An 8-bit set (ISO-8859-1, ISO-8859-15, KOI8-R,
// ...) gets a glyph as the set's own byte where the set has that character, else as a plain ASCII
// stand-in (box drawing as + - | =, shades and blocks as # _ ", accented letters as the letter):
// one byte for one cell either way. Where the terminal is known to draw the DEC line-drawing set
// (ESC ( 0), the lines and corners, single and double, go as its single lines instead, and the
// shades as its checkerboard. Bytes 80h-9Fh, which such a terminal takes for C1 controls (9Bh is
// CSI), are never sent in any 8-bit set; ASCII alone (QUOR_CHARSET=ascii) sends no byte above 7Eh.
#include <cstdint>

enum class CharsetKind : std::uint8_t { utf8, eightBit };

struct Charset {
    CharsetKind kind = CharsetKind::utf8;
    // An 8-bit set: the Unicode code point of each byte A0h-FFh, 0 where the set has no character
    // there (or none the programs send: ASCII alone has none).
    std::uint32_t upper[96] = {};
};

// A set by its name as nl_langinfo(CODESET) or a locale name gives it ("UTF-8", "ISO-8859-1",
// "iso88591", "ANSI_X3.4-1968", "KOI8-R"): case, '-' and '_' do not count. UTF-8 is known by name,
// ISO-8859-1 and ASCII ("ascii", "US-ASCII", "ANSI_X3.4-1968", "646") are built in, any other set
// is read from the C library's converters (iconv); known is false where none of these knows it.
struct CharsetLookup {
    bool known = false;
    bool ascii = false;  // ASCII itself, which the C and POSIX locales name
    Charset charset;
};
CharsetLookup CharsetNamed(const char* name);

// One glyph as a frame sends it: 1 to 3 bytes of text, NUL-ended, and whether they are to go with
// the DEC line-drawing set designated into G0 (ESC ( 0) rather than ASCII (ESC ( B).
struct CharsetGlyph {
    char text[4] = {};
    bool lineDrawing = false;
};
struct CharsetGlyphs {
    CharsetGlyph glyphs[256];
};
// The 256 glyphs as sent in the set; lineDrawing where the terminal is known to draw ESC ( 0.
CharsetGlyphs CharsetGlyphsOf(const Charset& charset, bool lineDrawing);
// Of a glyph sent with ESC ( 0 or ESC ( B in force: whether the designation changes what it shows
// (only 5Fh-7Eh differ between the two sets).
inline bool CharsetGlyphNeedsDesignation(const CharsetGlyph& glyph) {
    const auto first = static_cast<unsigned char>(glyph.text[0]);
    return first >= 0x5F && first <= 0x7E;
}

// The plain ASCII stand-in of a glyph (the glyph itself where it is ASCII).
char CharsetStandIn(std::uint8_t byte);
// The glyphs the terminal's font cannot show (missing[byte]) sent as their stand-ins instead.
void CharsetStandInFor(CharsetGlyphs& glyphs, const bool (&missing)[256]);

// The code point of a byte A0h-FFh typed in an 8-bit set, or 0 where the set has none.
std::uint32_t CharsetCodePoint(const Charset& charset, std::uint8_t byte);
