#include "host/shared/charset.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/input/keys.h"
#include "host/shared/cp437.h"
#include "platform/host_seam.h"
#include "tests/host/key_decoding.h"

namespace {

Charset Named(const char* name) {
    const CharsetLookup lookup = CharsetNamed(name);
    EXPECT_TRUE(lookup.known) << name;
    return lookup.charset;
}

TEST(Charset, NamesAsTheLocaleGivesThem) {
    const struct {
        const char* name;
        bool known;
        bool utf8;
        bool ascii;
    } cases[] = {
        {"UTF-8", true, true, false},         {"utf8", true, true, false},
        {"ISO-8859-1", true, false, false},   {"iso88591", true, false, false},
        {"ISO_8859-1", true, false, false},   {"ANSI_X3.4-1968", true, false, true},  // glibc's C locale
        {"US-ASCII", true, false, true},      {"646", true, false, true},
        {"no-such-set", false, false, false}, {"", false, false, false},
    };
    for (const auto& c : cases) {
        const CharsetLookup lookup = CharsetNamed(c.name);
        EXPECT_EQ(lookup.known, c.known) << c.name;
        if (!c.known) continue;
        EXPECT_EQ(lookup.charset.kind == CharsetKind::utf8, c.utf8) << c.name;
        EXPECT_EQ(lookup.ascii, c.ascii) << c.name;
    }
}

// The mapping: each glyph as the set's own byte where it has the character, else line drawing
// where the terminal draws it, else a plain ASCII stand-in.
TEST(Charset, GlyphsInAnEightBitSet) {
    const CharsetGlyphs latin1 = CharsetGlyphsOf(Named("ISO-8859-1"), false);
    const CharsetGlyphs latin1Lines = CharsetGlyphsOf(Named("ISO-8859-1"), true);
    const CharsetGlyphs ascii = CharsetGlyphsOf(Named("ascii"), true);
    const struct {
        std::uint8_t byte;
        const char* latin1;
        const char* latin1Lines;  // and the DEC set designated for it (a lower-case letter or `)
        const char* ascii;        // with the DEC set too
    } cases[] = {
        {'A', "A", "A", "A"},        {0x82, "\xE9", "\xE9", "e"},  // e acute
        {0x9C, "\xA3", "\xA3", "}"},                               // pound sign
        {0x9D, "\xA5", "\xA5", "Y"},                               // yen sign
        {0xAB, "\xBD", "\xBD", "%"},                               // one half
        {0xAE, "\xAB", "\xAB", "<"},                               // left guillemet
        {0xE1, "\xDF", "\xDF", "B"},                               // sharp s
        {0xE6, "\xB5", "\xB5", "u"},                               // micro sign
        {0xF8, "\xB0", "\xB0", "f"},                               // degree: the DEC set's in plain ASCII
        {0xFA, "\xB7", "\xB7", "~"},                               // middle dot
        {0xF9, "\xB7", "\xB7", "~"},                               // bullet operator, as the middle dot
        {0xC4, "-", "q", "q"},                                     // single line
        {0xCD, "=", "q", "q"},                                     // double line, as the single one
        {0xC9, "+", "l", "l"},                                     // double corner
        {0xBA, "|", "x", "x"},       {0xC5, "+", "n", "n"},       {0xB1, "#", "a", "a"},  // shade: the checkerboard
        {0xDB, "#", "#", "#"},     // full block: no such character anywhere
        {0xDC, "_", "_", "_"},     // lower half
        {0xDF, "\"", "\"", "\""},  // upper half
        {0x01, "o", "o", "o"},     // smiley
        {0x04, "*", "`", "`"},     // diamond
        {0x7F, "^", "^", "^"},     // house
        {0xE3, "p", "{", "{"},     // pi
        {0x00, " ", " ", " "},     // the blanks
        {0xFF, " ", " ", " "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int{c.byte});
        EXPECT_EQ(std::string(latin1.glyphs[c.byte].text), c.latin1);
        EXPECT_FALSE(latin1.glyphs[c.byte].lineDrawing);
        const CharsetGlyph& lines = latin1Lines.glyphs[c.byte];
        EXPECT_EQ(std::string(lines.text), c.latin1Lines);
        EXPECT_EQ(lines.lineDrawing, std::string(c.latin1Lines) != c.latin1 && c.latin1Lines[0] >= 0x5F);
        EXPECT_EQ(std::string(ascii.glyphs[c.byte].text), c.ascii);
    }
}

// One byte for one cell, and never a control: no C0, no DEL, no C1 (80h-9Fh), in every 8-bit set
// there is, those the C library converts included (Windows-1252 has text at 80h-9Fh: not sent).
TEST(Charset, NoEightBitGlyphIsAControl) {
    for (const char* name : {"ISO-8859-1", "ascii", "ISO-8859-15", "KOI8-R", "CP1252", "ISO-8859-7"}) {
        const CharsetLookup lookup = CharsetNamed(name);
        if (!lookup.known) continue;  // a C library without that converter
        for (const bool lineDrawing : {false, true}) {
            const CharsetGlyphs table = CharsetGlyphsOf(lookup.charset, lineDrawing);
            for (int byte = 0; byte < 256; ++byte) {
                const std::string text = table.glyphs[byte].text;
                ASSERT_EQ(text.size(), 1u) << name << " " << byte;
                const auto sent = static_cast<unsigned char>(text[0]);
                EXPECT_TRUE((sent >= 0x20 && sent < 0x7F) || (sent >= 0xA0 && !lookup.ascii)) << name << " " << byte;
            }
        }
    }
}

// A set the C library converts: its own bytes where they differ from ISO-8859-1's.
TEST(Charset, SetsReadThroughTheCLibrary) {
    const CharsetLookup latin9 = CharsetNamed("ISO-8859-15");
    if (!latin9.known) GTEST_SKIP() << "the C library has no ISO-8859-15 converter";
    EXPECT_EQ(CharsetCodePoint(latin9.charset, 0xA4), 0x20ACu);  // the euro sign, where Latin-1 has the currency sign
    const CharsetGlyphs table = CharsetGlyphsOf(latin9.charset, false);
    EXPECT_EQ(std::string(table.glyphs[0xAB].text), "%");  // no one half in Latin-9
    EXPECT_EQ(std::string(table.glyphs[0x82].text), "\xE9");
}

TEST(Charset, UTF8IsTheCodePage) {
    const CharsetGlyphs table = CharsetGlyphsOf(Charset{}, true);
    for (int byte = 0; byte < 256; ++byte) {
        EXPECT_EQ(std::string(table.glyphs[byte].text), Cp437Utf8(static_cast<std::uint8_t>(byte))) << byte;
        EXPECT_FALSE(table.glyphs[byte].lineDrawing);
    }
}

Keys KeysOf(const std::string& bytes, const Charset* charset) {
    KeyDecoder decoder;
    decoder.input.charset = charset;
    return DecodeWhole(decoder, bytes);
}

// Typed text in the set: each byte a character, its glyph's byte the key; the 8-bit controls stay
// controls. The same bytes read as UTF-8 are one character.
TEST(Charset, TypedTextInAnEightBitSet) {
    const Charset latin1 = Named("ISO-8859-1");
    EXPECT_EQ(KeysOf("\xE9", &latin1), (Keys{Chr(0x82)}));
    EXPECT_EQ(KeysOf("\xC4\xE9q", &latin1), (Keys{Chr(0x8E), Chr(0x82), Chr('q')}));
    EXPECT_EQ(KeysOf("\xC3\xA9", nullptr), (Keys{Chr(0x82)}));
    EXPECT_EQ(KeysOf("\x9B"
                     "B",
                     &latin1),
              (Keys{Ext(80)}));                             // 8-bit CSI: Down
    EXPECT_EQ(KeysOf("\xA4q", &latin1), (Keys{Chr('q')}));  // no glyph for the currency sign
    const Charset ascii = Named("ascii");
    EXPECT_EQ(KeysOf("\xE9q", &ascii), (Keys{Chr('q')}));
}

}  // namespace
