/*
 * Turns the bytes of a PSF file into a VgaFont. ReadLayout checks the header and reduces either
 * version to one Layout, ReadMap walks the Unicode map behind the glyphs into a table from code
 * point to glyph number, and PsfReadCp437 looks each byte's code point up there and copies the
 * glyph's lines. Bytes that find no glyph go into the result's list, which PsfFillFromTaller takes
 * to make them from a second font. ReadLayout must succeed first, as the later steps index the
 * file by its offsets.
 */
#include "web/psf_font.h"

#include <algorithm>
#include <map>

#include "host/shared/cp437.h"

namespace {
constexpr std::uint8_t kPsf1Magic[2] = {0x36, 0x04};
constexpr std::uint8_t kPsf1Has512 = 0x01;
constexpr std::uint8_t kPsf1HasMap = 0x02;
constexpr std::uint16_t kPsf1Sequence = 0xFFFE;
constexpr std::uint16_t kPsf1EndOfGlyph = 0xFFFF;

constexpr std::uint8_t kPsf2Magic[4] = {0x72, 0xB5, 0x4A, 0x86};
constexpr std::uint32_t kPsf2HasMap = 0x01;
constexpr std::uint8_t kPsf2Sequence = 0xFE;
constexpr std::uint8_t kPsf2EndOfGlyph = 0xFF;

// Code points that fonts give some glyphs of code page 437 under instead of ours.
struct LookAlike {
    std::uint8_t byte = 0;
    std::uint32_t codePoint = 0;
};
// Tried in this order, so for 0xED the glyph of 0x03D5 is taken before that of 0x2205.
constexpr LookAlike kLookAlikes[] = {
    {0x10, 0x25B6}, {0x11, 0x25C0}, {0xE1, 0x03B2}, {0xE6, 0x03BC},
    {0xEA, 0x2126}, {0xED, 0x03D5}, {0xED, 0x2205}, {0xEE, 0x2208},
};

// Where things lie in the file, for both versions; mapAt is worked out only once the other fields
// have passed their checks, and version picks the encoding ReadMap decodes.
struct Layout {
    std::size_t glyphCount = 0;
    std::size_t glyphBytes = 0;
    std::size_t height = 0;
    std::size_t glyphsAt = 0;
    std::size_t mapAt = 0;
    int version = 0;
};

std::uint32_t Le32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

bool ReadLayout(const std::uint8_t* bytes, std::size_t size, Layout& layout, std::string& problem) {
    if (size >= 4 && std::equal(kPsf1Magic, kPsf1Magic + 2, bytes)) {
        if ((bytes[2] & kPsf1HasMap) == 0) {
            problem = "the font has no Unicode map";
            return false;
        }
        // Version 1 has one size byte: glyphs are always 8 pixels wide, one byte a line, so it is
        // both the height and the bytes per glyph. They start right after the 4-byte header.
        layout = {(bytes[2] & kPsf1Has512) != 0 ? 512u : 256u, bytes[3], bytes[3], 4, 0, 1};
    } else if (size >= 32 && std::equal(kPsf2Magic, kPsf2Magic + 4, bytes)) {
        const std::uint32_t headerSize = Le32(bytes + 8);
        const std::uint32_t flags = Le32(bytes + 12);
        const std::uint32_t width = Le32(bytes + 28);
        if (width != kVgaGlyphWidth) {
            problem = "the font is " + std::to_string(width) + " pixels wide, not 8";
            return false;
        }
        if ((flags & kPsf2HasMap) == 0) {
            problem = "the font has no Unicode map";
            return false;
        }
        layout = {Le32(bytes + 16), Le32(bytes + 20), Le32(bytes + 24), headerSize, 0, 2};
    } else {
        problem = "not a PSF font";
        return false;
    }
    // At 8 pixels a line is one byte, so glyphBytes must equal height. The limits also keep the
    // product below to 65536 * 16 bytes, 1 MiB.
    if (layout.height == 0 || layout.height > kVgaMaxGlyphHeight || layout.glyphBytes != layout.height ||
        layout.glyphCount == 0 || layout.glyphCount > 65536) {
        problem = "the font's glyphs are not 8 pixels by 1 to 16 lines";
        return false;
    }
    layout.mapAt = layout.glyphsAt + layout.glyphCount * layout.glyphBytes;
    // glyphsAt is tested on its own too: it comes from the file, and where size_t has 32 bits a
    // huge one could wrap the sum to a small mapAt.
    if (layout.glyphsAt > size || layout.mapAt > size) {
        problem = "the font file is cut short";
        return false;
    }
    return true;
}

// Decodes one UTF-8 sequence at bytes[at], advancing at; 0xFFFFFFFF for a malformed one.
std::uint32_t NextUtf8(const std::uint8_t* bytes, std::size_t end, std::size_t& at) {
    const std::uint8_t lead = bytes[at++];
    // The lead byte tells how many bytes follow; 0x80 to 0xBF can only continue a sequence, so as
    // a lead it gives -1.
    int more = lead < 0x80 ? 0 : lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : -1;
    if (more < 0) return 0xFFFFFFFF;
    // The mask keeps the lead's payload: 0x1F, 0x0F or 0x07 for 1, 2 or 3 more bytes. E2 96 B6
    // gives 2, then 0x96, then 0x25B6.
    std::uint32_t code = more == 0 ? lead : static_cast<std::uint32_t>(lead & (0x3F >> more));
    for (; more > 0; --more) {
        // The byte that breaks a sequence is not consumed, so an end-of-glyph 0xFF there is still
        // seen by ReadMap and the glyph numbers stay in step.
        if (at >= end || (bytes[at] & 0xC0) != 0x80) return 0xFFFFFFFF;
        code = code << 6 | (bytes[at++] & 0x3F);
    }
    return code;
}

// Every single code point of the map with the first glyph that has it; sequences are left out.
std::map<std::uint32_t, std::size_t> ReadMap(const std::uint8_t* bytes, std::size_t size, const Layout& layout) {
    std::map<std::uint32_t, std::size_t> glyphOf;
    std::size_t at = layout.mapAt;
    for (std::size_t glyph = 0; glyph < layout.glyphCount && at < size; ++glyph) {
        bool inSequence = false;
        for (;;) {
            if (layout.version == 1) {
                // A map that ends early is no error: the entries read so far are kept, and the
                // bytes left without one count as missing.
                if (at + 2 > size) return glyphOf;
                const std::uint16_t value = static_cast<std::uint16_t>(bytes[at] | bytes[at + 1] << 8);
                at += 2;
                if (value == kPsf1EndOfGlyph) break;
                if (value == kPsf1Sequence) inSequence = true;
                // emplace leaves an entry that is already there, which is what makes the first
                // glyph win. Once a sequence begins, the rest of the glyph's entries are passed
                // over.
                if (!inSequence) glyphOf.emplace(value, glyph);
            } else {
                if (at >= size) return glyphOf;
                // Both markers are tested before decoding, since NextUtf8 would take 0xFE and 0xFF
                // for leads of four-byte sequences.
                if (bytes[at] == kPsf2EndOfGlyph) {
                    ++at;
                    break;
                }
                if (bytes[at] == kPsf2Sequence) {
                    inSequence = true;
                    ++at;
                    continue;
                }
                const std::uint32_t code = NextUtf8(bytes, size, at);
                if (!inSequence && code != 0xFFFFFFFF) glyphOf.emplace(code, glyph);
            }
        }
    }
    return glyphOf;
}
}  // namespace

// On a refused layout the caller's font is left untouched. Missing glyphs do not clear ok; the
// caller decides whether they matter.
PsfResult PsfReadCp437(const std::uint8_t* bytes, std::size_t size, VgaFont& font) {
    PsfResult result;
    Layout layout;
    if (!ReadLayout(bytes, size, layout, result.problem)) return result;
    const std::map<std::uint32_t, std::size_t> glyphOf = ReadMap(bytes, size, layout);

    // Starting from zeroes leaves missing glyphs, and the lines past the font's height, blank.
    font = VgaFont{};
    font.height = static_cast<int>(layout.height);
    for (int byte = 0; byte < 256; ++byte) {
        const auto code = static_cast<std::uint8_t>(byte);
        auto found = glyphOf.find(Cp437CodePoint(code));
        for (const LookAlike& alike : kLookAlikes) {
            if (found == glyphOf.end() && alike.byte == code) found = glyphOf.find(alike.codePoint);
        }
        if (found == glyphOf.end()) {
            result.missing.push_back(code);
            continue;
        }
        // Inside the file: glyph numbers in the map are below glyphCount, and ReadLayout has
        // checked that all glyphs end within size.
        const std::uint8_t* glyph = bytes + layout.glyphsAt + found->second * layout.glyphBytes;
        std::copy(glyph, glyph + layout.height, font.glyphs[byte]);
    }
    result.ok = true;
    return result;
}

void PsfFillFromTaller(VgaFont& font, const VgaFont& taller, const std::vector<std::uint8_t>& missing) {
    for (const std::uint8_t byte : missing) {
        for (int line = 0; line < font.height; ++line) {
            const int from = line * taller.height / font.height;
            const int to = std::max(from + 1, (line + 1) * taller.height / font.height);
            std::uint8_t bits = 0;
            for (int source = from; source < to && source < kVgaMaxGlyphHeight; ++source) {
                bits = static_cast<std::uint8_t>(bits | taller.glyphs[byte][source]);
            }
            font.glyphs[byte][line] = bits;
        }
    }
}
