#include "host/shared/charset.h"

#if __has_include(<iconv.h>)
#include <iconv.h>
#define QUOR_HAVE_ICONV 1
#endif

#include <cctype>
#include <cstddef>
#include <cstring>
#include <initializer_list>

#include "host/shared/cp437.h"

namespace {

constexpr int kFirstUpper = 0xA0;  // 80h-9Fh are C1 controls in every 8-bit set: never text

// The plain ASCII stand-in of every glyph, for a set that lacks the glyph's character: the letter
// of an accented one, + - | = for box drawing, # _ " for shades and blocks, a shape for a symbol.
constexpr char kLowStandIns[] = " oov****#o#oodd*><|!PS_|^v><L-^v";  // 00h-1Fh
constexpr char kHighStandIns[] =                                     // 80h-FFh
    "CueaaaaceeeiiiAA"
    "EaAooouuyOUcLYPf"
    "aiounNao?--%%!<>"
    "###|++++++|+++++"
    "++++-++++++++=++"
    "+++++++++++#_##\""
    "aBGpSsutFOOd8fen"
    "=+><||/~o..vn2# ";
static_assert(sizeof kLowStandIns == 33 && sizeof kHighStandIns == 129);

// Glyphs that may show as a close character of the set where it lacks their own: the bullets as
// the middle dot.
struct LookAlike {
    std::uint8_t byte;
    std::uint32_t codePoint;
};
constexpr LookAlike kLookAlikes[] = {{0x07, 0x00B7}, {0xF9, 0x00B7}};

// The DEC line-drawing set's characters for the glyphs it has a shape for: every line and corner,
// double and mixed ones as the single one of the same shape; the shades as its checkerboard; and a
// few symbols, used only where the 8-bit set lacks them.
struct LineDrawing {
    std::uint8_t byte;
    char dec;
};
constexpr LineDrawing kLineDrawing[] = {
    {0xB3, 'x'}, {0xB4, 'u'}, {0xB5, 'u'}, {0xB6, 'u'}, {0xB7, 'k'}, {0xB8, 'k'}, {0xB9, 'u'}, {0xBA, 'x'}, {0xBB, 'k'},
    {0xBC, 'j'}, {0xBD, 'j'}, {0xBE, 'j'}, {0xBF, 'k'}, {0xC0, 'm'}, {0xC1, 'v'}, {0xC2, 'w'}, {0xC3, 't'}, {0xC4, 'q'},
    {0xC5, 'n'}, {0xC6, 't'}, {0xC7, 't'}, {0xC8, 'm'}, {0xC9, 'l'}, {0xCA, 'v'}, {0xCB, 'w'}, {0xCC, 't'}, {0xCD, 'q'},
    {0xCE, 'n'}, {0xCF, 'v'}, {0xD0, 'v'}, {0xD1, 'w'}, {0xD2, 'w'}, {0xD3, 'm'}, {0xD4, 'm'}, {0xD5, 'l'}, {0xD6, 'l'},
    {0xD7, 'n'}, {0xD8, 'n'}, {0xD9, 'j'}, {0xDA, 'l'}, {0xB0, 'a'}, {0xB1, 'a'}, {0xB2, 'a'}, {0x04, '`'}, {0xF8, 'f'},
    {0xF1, 'g'}, {0xF3, 'y'}, {0xF2, 'z'}, {0xE3, '{'}, {0x9C, '}'}, {0xFA, '~'}, {0xF9, '~'}, {0x07, '~'},
};

// The name with case, '-' and '_' left out, in at most `size` characters: "iso88591".
void NormalName(const char* name, char* out, std::size_t size) {
    std::size_t length = 0;
    for (; *name != '\0' && length + 1 < size; ++name) {
        if (*name == '-' || *name == '_') continue;
        out[length++] = static_cast<char>(std::tolower(static_cast<unsigned char>(*name)));
    }
    out[length] = '\0';
}

bool IsAsciiName(const char* normal) {
    for (const char* ascii : {"ascii", "usascii", "ansix3.41968", "646", "iso646us"}) {
        if (std::strcmp(normal, ascii) == 0) return true;
    }
    return false;
}

// Each byte A0h-FFh converted alone from the set through iconv; a byte that is no character of
// its own there (a lead byte of a multibyte set) stays 0. False where iconv does not know the set,
// and where the C library has no iconv (Windows, whose console is no terminal of these sets).
#if !defined(QUOR_HAVE_ICONV)
bool ReadThroughIconv(const char*, Charset&) { return false; }
#else
bool ReadThroughIconv(const char* name, Charset& charset) {
    iconv_t converter = iconv_open("UTF-32BE", name);
    if (converter == reinterpret_cast<iconv_t>(-1)) return false;
    for (int byte = kFirstUpper; byte <= 0xFF; ++byte) {
        char in[1] = {static_cast<char>(byte)};
        unsigned char out[8] = {};
        char* inAt = in;
        char* outAt = reinterpret_cast<char*>(out);
        std::size_t inLeft = 1;
        std::size_t outLeft = sizeof out;
        iconv(converter, nullptr, nullptr, nullptr, nullptr);  // back to the initial state
        if (iconv(converter, &inAt, &inLeft, &outAt, &outLeft) == static_cast<std::size_t>(-1) || inLeft != 0 ||
            sizeof out - outLeft != 4) {
            continue;
        }
        const std::uint32_t code =
            std::uint32_t{out[0]} << 24 | std::uint32_t{out[1]} << 16 | std::uint32_t{out[2]} << 8 | out[3];
        if (code >= kFirstUpper) charset.upper[byte - kFirstUpper] = code;
    }
    iconv_close(converter);
    return true;
}
#endif

// The byte of the set that holds the code point, or 0.
std::uint8_t ByteOf(const Charset& charset, std::uint32_t codePoint) {
    if (codePoint < kFirstUpper) return 0;
    for (int byte = kFirstUpper; byte <= 0xFF; ++byte) {
        if (charset.upper[byte - kFirstUpper] == codePoint) return static_cast<std::uint8_t>(byte);
    }
    return 0;
}

CharsetGlyph EightBitGlyph(const Charset& charset, std::uint8_t byte, bool lineDrawing) {
    CharsetGlyph glyph;
    if (byte >= 0x20 && byte < 0x7F) {
        glyph.text[0] = static_cast<char>(byte);
        return glyph;
    }
    std::uint8_t own = ByteOf(charset, Cp437CodePoint(byte));
    for (const LookAlike& lookAlike : kLookAlikes) {
        if (own == 0 && lookAlike.byte == byte) own = ByteOf(charset, lookAlike.codePoint);
    }
    if (own != 0) {
        glyph.text[0] = static_cast<char>(own);
        return glyph;
    }
    for (const LineDrawing& entry : kLineDrawing) {
        if (lineDrawing && entry.byte == byte) {
            glyph.text[0] = entry.dec;
            glyph.lineDrawing = true;
            return glyph;
        }
    }
    glyph.text[0] = CharsetStandIn(byte);
    return glyph;
}

}  // namespace

char CharsetStandIn(std::uint8_t byte) {
    if (byte < 0x20) return kLowStandIns[byte];
    if (byte == 0x7F) return '^';  // the house
    if (byte < 0x80) return static_cast<char>(byte);
    return kHighStandIns[byte - 0x80];
}

void CharsetStandInFor(CharsetGlyphs& glyphs, const bool (&missing)[256]) {
    for (int byte = 0; byte < 256; ++byte) {
        if (!missing[byte]) continue;
        glyphs.glyphs[byte] = CharsetGlyph{};
        glyphs.glyphs[byte].text[0] = CharsetStandIn(static_cast<std::uint8_t>(byte));
    }
}

CharsetLookup CharsetNamed(const char* name) {
    CharsetLookup lookup;
    if (name == nullptr) return lookup;
    char normal[32];
    NormalName(name, normal, sizeof normal);
    if (std::strcmp(normal, "utf8") == 0) {
        lookup.known = true;
        return lookup;
    }
    lookup.charset.kind = CharsetKind::eightBit;
    if (IsAsciiName(normal)) {
        lookup.known = true;
        lookup.ascii = true;
        return lookup;
    }
    if (std::strcmp(normal, "iso88591") == 0 || std::strcmp(normal, "latin1") == 0) {
        for (int byte = kFirstUpper; byte <= 0xFF; ++byte) {
            lookup.charset.upper[byte - kFirstUpper] = static_cast<std::uint32_t>(byte);
        }
        lookup.known = true;
        return lookup;
    }
    lookup.known = name[0] != '\0' && ReadThroughIconv(name, lookup.charset);
    return lookup;
}

CharsetGlyphs CharsetGlyphsOf(const Charset& charset, bool lineDrawing) {
    CharsetGlyphs table;
    for (int byte = 0; byte < 256; ++byte) {
        CharsetGlyph& glyph = table.glyphs[byte];
        const auto cp437 = static_cast<std::uint8_t>(byte);
        if (charset.kind == CharsetKind::utf8) {
            const char* utf8 = Cp437Utf8(cp437);
            std::memcpy(glyph.text, utf8, std::strlen(utf8));  // 1 to 3 bytes, the NUL already there
        } else {
            glyph = EightBitGlyph(charset, cp437, lineDrawing);
        }
    }
    return table;
}

std::uint32_t CharsetCodePoint(const Charset& charset, std::uint8_t byte) {
    if (charset.kind != CharsetKind::eightBit || byte < kFirstUpper) return 0;
    return charset.upper[byte - kFirstUpper];
}
