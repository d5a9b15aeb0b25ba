/*
 * Packs a shot into the VGA renderer's input and turns the rendered picture into the bytes of a
 * PNG. The image bytes go through three layers: PngOf lays out the rows, Deflated wraps them as a
 * zlib stream, and AppendChunk frames that with a length and a CRC. Everything is built in memory,
 * and writing the file is left to the caller.
 */
#include "tools/screen_png.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace {
// A stored block gives its length in 16 bits, so longer data has to be split.
constexpr std::size_t kStoredBlockMax = 65535;

// Each entry is one byte value put through eight shifts of the reflected polynomial. For 128,
// seven shifts bring the bit down to 1 and the eighth leaves 0xEDB88320.
std::array<std::uint32_t, 256> Crc32Table() {
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t n = 0; n < 256; ++n) {
        std::uint32_t c = n;
        for (int k = 0; k < 8; ++k) c = (c & 1) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[n] = c;
    }
    return table;
}

std::uint32_t Crc32(const std::string& bytes, std::size_t from) {
    static const std::array<std::uint32_t, 256> table = Crc32Table();
    std::uint32_t crc = 0xFFFFFFFFu;
    for (std::size_t i = from; i < bytes.size(); ++i) {
        crc = table[(crc ^ static_cast<std::uint8_t>(bytes[i])) & 0xFF] ^ (crc >> 8);
    }
    return crc ^ 0xFFFFFFFFu;
}

void AppendBe32(std::string& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((value >> shift) & 0xFF);
}

void AppendChunk(std::string& png, const char* type, const std::string& body) {
    AppendBe32(png, static_cast<std::uint32_t>(body.size()));
    // The CRC covers the type and the body but not the length, so its start is noted after the
    // length is written.
    const std::size_t crcFrom = png.size();
    png += type;
    png += body;
    AppendBe32(png, Crc32(png, crcFrom));
}

// A zlib stream of stored blocks.
std::string Deflated(const std::string& raw) {
    std::string out = "\x78\x01";
    // Adler-32 sums; reducing them at every byte keeps both below 65521, so they never overflow.
    std::uint32_t a = 1;
    std::uint32_t b = 0;
    for (const char byte : raw) {
        a = (a + static_cast<std::uint8_t>(byte)) % 65521;
        b = (b + a) % 65521;
    }
    std::size_t at = 0;
    // The body runs at least once, so empty input still yields a final block. 70000 bytes give
    // blocks of 65535 and 4465, only the second marked last.
    do {
        const std::size_t length = std::min(kStoredBlockMax, raw.size() - at);
        const bool last = at + length == raw.size();
        out += static_cast<char>(last ? 1 : 0);
        out += static_cast<char>(length & 0xFF);
        out += static_cast<char>(length >> 8);
        out += static_cast<char>(~length & 0xFF);
        out += static_cast<char>((~length >> 8) & 0xFF);
        out.append(raw, at, length);
        at += length;
    } while (at < raw.size());
    // The checksum is big-endian, unlike the block lengths above.
    AppendBe32(out, (b << 16) | a);
    return out;
}
}  // namespace

VgaScreen VgaScreenOfShot(const ScreenShot& shot) {
    VgaScreen screen;
    screen.rows = std::min(shot.rows, kVgaMaxRows);
    screen.columns = std::min(shot.columns, kVgaMaxColumns);
    screen.characterHeight = std::clamp(shot.characterHeight, 1, kVgaMaxGlyphHeight);
    // Each side is indexed by its own column count, so a shot wider than the limit is cropped on
    // the right, not skewed.
    for (int row = 0; row < screen.rows; ++row) {
        for (int column = 0; column < screen.columns; ++column) {
            screen.cells[row * screen.columns + column] =
                shot.cells[static_cast<std::size_t>(row * shot.columns + column)];
        }
    }
    std::copy(std::begin(shot.colours), std::end(shot.colours), std::begin(screen.colours));
    screen.cursorRow = shot.cursorRow;
    screen.cursorColumn = shot.cursorColumn;
    screen.cursorShape = shot.cursorShape;
    return screen;
}

std::string PngOf(const VgaPicture& picture) {
    std::string header;
    AppendBe32(header, static_cast<std::uint32_t>(picture.width));
    AppendBe32(header, static_cast<std::uint32_t>(picture.height));
    // The explicit length keeps the zero bytes, at which a plain literal would end.
    header += std::string("\x08\x02\x00\x00\x00", 5);  // 8 bits, RGB, deflate, no filter choice, no interlace
    std::string raw;
    raw.reserve(static_cast<std::size_t>(picture.height) * (static_cast<std::size_t>(picture.width) * 3 + 1));
    for (int y = 0; y < picture.height; ++y) {
        raw += '\0';  // filter: none
        for (int x = 0; x < picture.width; ++x) {
            const std::size_t at =
                (static_cast<std::size_t>(y) * static_cast<std::size_t>(picture.width) + static_cast<std::size_t>(x)) *
                4;
            raw.append(reinterpret_cast<const char*>(&picture.rgba[at]), 3);
        }
    }
    std::string png = "\x89PNG\r\n\x1a\n";
    AppendChunk(png, "IHDR", header);
    AppendChunk(png, "IDAT", Deflated(raw));
    AppendChunk(png, "IEND", "");
    return png;
}
