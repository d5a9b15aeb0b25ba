#include "host/shared/cp437.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>

namespace {

std::uint32_t DecodeUtf8(const char* text, std::size_t& length) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(text);
    length = std::strlen(text);
    if (length == 1) return bytes[0];
    std::uint32_t code = bytes[0] & (0x7Fu >> length);
    for (std::size_t i = 1; i < length; ++i) code = (code << 6) | (bytes[i] & 0x3Fu);
    return code;
}

// The glyphs a PC shows for the bytes where terminals and tables most often disagree.
TEST(Cp437, KnownGlyphs) {
    const struct {
        std::uint8_t byte;
        std::uint32_t codePoint;
    } known[] = {
        {0x00, 0x0020}, {0x01, 0x263A}, {0x07, 0x2022}, {0x0A, 0x25D9}, {0x10, 0x25BA}, {0x11, 0x25C4}, {0x1B, 0x2190},
        {0x7F, 0x2302}, {0x9B, 0x00A2}, {0x9E, 0x20A7}, {0xB0, 0x2591}, {0xC9, 0x2554}, {0xDB, 0x2588}, {0xE1, 0x00DF},
        {0xE6, 0x00B5}, {0xEE, 0x03B5}, {0xF9, 0x2219}, {0xFA, 0x00B7}, {0xFE, 0x25A0}, {0xFF, 0x0020},
    };
    for (const auto& glyph : known) EXPECT_EQ(Cp437CodePoint(glyph.byte), glyph.codePoint) << int{glyph.byte};
}

// No glyph is a control character; ASCII is itself; only the three blanks share a glyph; the
// UTF-8 form is that code point.
TEST(Cp437, EveryByteIsAPrintableGlyph) {
    std::set<std::uint32_t> seen;
    for (int value = 0; value < 256; ++value) {
        const auto byte = static_cast<std::uint8_t>(value);
        const std::uint32_t code = Cp437CodePoint(byte);
        EXPECT_FALSE(code < 0x20 || (code >= 0x7F && code <= 0x9F)) << value;
        if (value >= 0x20 && value <= 0x7E) {
            EXPECT_EQ(code, static_cast<std::uint32_t>(value));
        }
        if (code != 0x20) {
            EXPECT_TRUE(seen.insert(code).second) << "duplicate glyph for " << value;
        }
        std::size_t length = 0;
        EXPECT_EQ(DecodeUtf8(Cp437Utf8(byte), length), code) << value;
        EXPECT_EQ(length, code < 0x80 ? 1u : code < 0x800 ? 2u : 3u) << value;
    }
}

TEST(Cp437, TypedCharactersFindTheirByte) {
    for (int value = 0x80; value < 0xFF; ++value) {
        EXPECT_EQ(Cp437FromCodePoint(Cp437CodePoint(static_cast<std::uint8_t>(value))), value);
    }
    EXPECT_EQ(Cp437FromCodePoint(0x00A0), 0xFF);
    EXPECT_EQ(Cp437FromCodePoint(0x03B2), 0xE1);  // beta, drawn as the sharp s
    EXPECT_EQ(Cp437FromCodePoint(0x20AC), -1);    // euro sign: not in the code page
    EXPECT_EQ(Cp437FromCodePoint(0x263A), -1);    // the smiley of 01h is no key
    EXPECT_EQ(Cp437FromCodePoint('A'), -1);
}

}  // namespace
