// The web page's VGA picture: console fonts read through the code page 437 table, cells drawn 9
// pixels wide with the line-drawing ninth column, colours through the DAC, blink and the cursor's
// scan lines; the page's key names; the picture tool's PNG of it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/adapter.h"
#include "platform/host_seam.h"
#include "platform/pacing.h"
#include "platform/scan_codes.h"
#include "support/headless.h"
#include "tools/screen_png.h"
#include "web/psf_font.h"
#include "web/vga_picture.h"
#include "web/web_keys.h"

namespace {
// A PSF1 file of 256 glyphs of the given height, glyph g filled with the byte g, and its Unicode map:
// map[g] lists the code points of glyph g (0xFFFE starts a sequence, as in the format).
std::vector<std::uint8_t> Psf1(int height, const std::vector<std::vector<std::uint16_t>>& map) {
    std::vector<std::uint8_t> file = {0x36, 0x04, 0x02, static_cast<std::uint8_t>(height)};
    for (int glyph = 0; glyph < 256; ++glyph)
        file.insert(file.end(), static_cast<std::size_t>(height), static_cast<std::uint8_t>(glyph));
    for (int glyph = 0; glyph < 256; ++glyph) {
        if (glyph < static_cast<int>(map.size())) {
            for (const std::uint16_t code : map[static_cast<std::size_t>(glyph)]) {
                file.push_back(static_cast<std::uint8_t>(code & 0xFF));
                file.push_back(static_cast<std::uint8_t>(code >> 8));
            }
        }
        file.push_back(0xFF);
        file.push_back(0xFF);
    }
    return file;
}

// A PSF2 file of `count` glyphs, 8 wide, glyph g filled with g + 1, with a UTF-8 map given as text per glyph.
std::vector<std::uint8_t> Psf2(int height, int width, const std::vector<std::string>& map, bool hasMap = true) {
    std::vector<std::uint8_t> file;
    auto le32 = [&file](std::uint32_t value) {
        for (int shift = 0; shift < 32; shift += 8) file.push_back(static_cast<std::uint8_t>(value >> shift));
    };
    file = {0x72, 0xB5, 0x4A, 0x86};
    const auto count = static_cast<std::uint32_t>(map.size());
    le32(0);
    le32(32);
    le32(hasMap ? 1 : 0);
    le32(count);
    le32(static_cast<std::uint32_t>(height));
    le32(static_cast<std::uint32_t>(height));
    le32(static_cast<std::uint32_t>(width));
    for (std::uint32_t glyph = 0; glyph < count; ++glyph)
        file.insert(file.end(), static_cast<std::size_t>(height), static_cast<std::uint8_t>(glyph + 1));
    for (const std::string& codes : map) {
        file.insert(file.end(), codes.begin(), codes.end());
        file.push_back(0xFF);
    }
    return file;
}

TEST(PsfFont, GlyphsLandOnTheirCodePage437BytesThroughTheUnicodeMap) {
    // Glyph 1 is 'A', glyph 2 the double top-left corner (C9h), glyph 3 is given only the
    // look-alike U+25B6 of 10h, glyph 4 has 'B' only inside a sequence, glyph 5 is the space.
    std::vector<std::vector<std::uint16_t>> map(6);
    map[1] = {0x0041};
    map[2] = {0x2554};
    map[3] = {0x25B6};
    map[4] = {0xFFFE, 0x0042, 0x0301};
    map[5] = {0x0020};
    const std::vector<std::uint8_t> file = Psf1(16, map);
    VgaFont font;
    const PsfResult result = PsfReadCp437(file.data(), file.size(), font);
    ASSERT_TRUE(result.ok) << result.problem;
    EXPECT_EQ(font.height, 16);
    EXPECT_EQ(font.glyphs[0x41][0], 1);
    EXPECT_EQ(font.glyphs[0x41][15], 1);
    EXPECT_EQ(font.glyphs[0xC9][7], 2);
    EXPECT_EQ(font.glyphs[0x10][0], 3);
    EXPECT_EQ(font.glyphs[0x20][0], 5);
    EXPECT_EQ(font.glyphs[0x00][0], 5) << "00h shows as the blank of the space";
    const std::vector<std::uint8_t>& missing = result.missing;
    EXPECT_NE(std::find(missing.begin(), missing.end(), 0x42), missing.end()) << "a sequence is no glyph of B";
    EXPECT_EQ(font.glyphs[0x42][0], 0);
    EXPECT_EQ(std::find(missing.begin(), missing.end(), 0x41), missing.end());
}

TEST(PsfFont, ReadsVersion2WithUtf8Map) {
    const std::vector<std::uint8_t> file = Psf2(8, 8, {"A", "\xE2\x96\x88", "\xC3\xA9"});  // A, full block, é
    VgaFont font;
    const PsfResult result = PsfReadCp437(file.data(), file.size(), font);
    ASSERT_TRUE(result.ok) << result.problem;
    EXPECT_EQ(font.height, 8);
    EXPECT_EQ(font.glyphs[0x41][7], 1);
    EXPECT_EQ(font.glyphs[0xDB][0], 2);
    EXPECT_EQ(font.glyphs[0x82][0], 3);
}

TEST(PsfFont, RefusesWhatIsNoUsableFont) {
    struct Case {
        const char* name;
        std::vector<std::uint8_t> file;
    };
    std::vector<std::uint8_t> noMap = Psf1(16, {});
    noMap[2] = 0x00;
    std::vector<std::uint8_t> cut = Psf1(16, {});
    cut.resize(100);
    const Case cases[] = {
        {"not a font", {'h', 'e', 'l', 'l', 'o', 0, 0, 0}},
        {"PSF1 without a map", noMap},
        {"PSF1 cut short", cut},
        {"PSF2 9 pixels wide", Psf2(16, 9, {"A"})},
        {"PSF2 without a map", Psf2(16, 8, {"A"}, false)},
        {"PSF2 of 32 lines", Psf2(32, 8, {"A"})},
        {"empty", {}},
    };
    for (const Case& c : cases) {
        VgaFont font;
        const PsfResult result = PsfReadCp437(c.file.data(), c.file.size(), font);
        EXPECT_FALSE(result.ok) << c.name;
        EXPECT_FALSE(result.problem.empty()) << c.name;
    }
}

TEST(PsfFont, MissingLowGlyphsComeFromTheTallOnesTwoLinesToOne) {
    VgaFont tall;
    for (int line = 0; line < 16; ++line) tall.glyphs[0xEC][line] = static_cast<std::uint8_t>(1 << (line / 2));
    tall.glyphs[0xEC][3] = 0x80;  // a one-line stroke
    VgaFont low;
    low.height = 8;
    low.glyphs[0x41][0] = 0x55;
    PsfFillFromTaller(low, tall, {0xEC});
    EXPECT_EQ(low.glyphs[0xEC][0], 0x01);
    EXPECT_EQ(low.glyphs[0xEC][1], 0x82) << "lines 2 and 3 ORed, the stroke kept";
    EXPECT_EQ(low.glyphs[0xEC][7], 0x80);
    EXPECT_EQ(low.glyphs[0x41][0], 0x55) << "glyphs the font has stay";
}

// A font whose every glyph lights only the leftmost and the eighth pixel of each line.
VgaFont EdgeFont(int height) {
    VgaFont font;
    font.height = height;
    for (auto& glyph : font.glyphs) {
        for (int line = 0; line < height; ++line) glyph[line] = 0x81;
    }
    return font;
}

VgaScreen OneCellScreen(std::uint8_t character, std::uint8_t attribute) {
    VgaScreen screen;
    screen.rows = 1;
    screen.columns = 1;
    screen.cells[0] = static_cast<std::uint16_t>(attribute << 8 | character);
    for (std::uint8_t colour = 0; colour < 16; ++colour) screen.colours[colour] = Rgb{colour, 0, 0};
    screen.cursorRow = 5;  // off the screen
    return screen;
}

std::uint8_t RedAt(const VgaPicture& picture, int x, int y) {
    return picture
        .rgba[(static_cast<std::size_t>(y) * static_cast<std::size_t>(picture.width) + static_cast<std::size_t>(x)) *
              4];
}

TEST(VgaPicture, NinthColumnRepeatsTheEighthOnlyForLineDrawingCharacters) {
    const VgaFont font = EdgeFont(16);
    struct Case {
        std::uint8_t character;
        std::uint8_t ninth;  // colour number of the ninth pixel
    };
    // Attribute 1Eh: foreground 14, background 1.
    const Case cases[] = {{0xBF, 1}, {0xC0, 14}, {0xC4, 14}, {0xDB, 14}, {0xDF, 14}, {0xE0, 1}, {0x41, 1}};
    for (const Case& c : cases) {
        VgaPicture picture;
        VgaDraw(OneCellScreen(c.character, 0x1E), font, true, picture);
        ASSERT_EQ(picture.width, 9);
        ASSERT_EQ(picture.height, 16);
        EXPECT_EQ(RedAt(picture, 0, 0), 14) << int(c.character);
        EXPECT_EQ(RedAt(picture, 1, 9), 1) << int(c.character);
        EXPECT_EQ(RedAt(picture, 7, 15), 14) << int(c.character);
        EXPECT_EQ(RedAt(picture, 8, 3), c.ninth) << int(c.character);
    }
}

TEST(VgaPicture, BlinkHidesTheForegroundOfBit7AndBackgroundsStayDark) {
    const VgaFont font = EdgeFont(16);
    VgaPicture picture;
    VgaDraw(OneCellScreen('A', 0xF9), font, true, picture);  // blink, background 7, foreground 9
    EXPECT_EQ(RedAt(picture, 0, 0), 9);
    EXPECT_EQ(RedAt(picture, 3, 0), 7) << "the background is colour 7, not 15";
    VgaDraw(OneCellScreen('A', 0xF9), font, false, picture);
    EXPECT_EQ(RedAt(picture, 0, 0), 7);
    VgaDraw(OneCellScreen('A', 0x79), font, false, picture);
    EXPECT_EQ(RedAt(picture, 0, 0), 9) << "without bit 7 nothing blinks";

    EXPECT_TRUE(VgaBlinkVisible(0));
    EXPECT_TRUE(VgaBlinkVisible(kVgaBlinkFrames * kFramePeriodUs - 1));
    EXPECT_FALSE(VgaBlinkVisible(kVgaBlinkFrames * kFramePeriodUs));
    EXPECT_TRUE(VgaBlinkVisible(2 * kVgaBlinkFrames * kFramePeriodUs));
}

TEST(VgaPicture, CursorScanLinesFromItsShape) {
    struct Case {
        std::uint16_t shape;
        int height;
        bool shown;
        int first;
        int last;
    };
    const Case cases[] = {
        {0x0607, 16, true, 13, 14},                           // the normal underline, written for the CGA's 8 lines
        {0x0007, 16, true, 0, 15},                            // the CGA's solid block
        {0x0D0E, 16, true, 13, 14},                           // the VGA's own lines stand as given
        {0x000F, 16, true, 0, 15},  {0x0607, 8, true, 6, 7},  // an 8-line cell: nothing to scale
        {0x2000, 16, false, 0, 0},                            // hidden by CH bit 5
        {0x4607, 16, false, 0, 0},                            // and bit 6
        {0x0706, 16, false, 0, 0},                            // the first line below the last
        {0x0E1F, 16, true, 14, 15},                           // the last line kept inside the cell
        {0x1012, 16, false, 0, 0},                            // starting below the cell
    };
    for (const Case& c : cases) {
        const VgaCursorLines lines = VgaCursorLinesOf(c.shape, c.height);
        EXPECT_EQ(lines.shown, c.shown) << std::hex << c.shape;
        if (c.shown) {
            EXPECT_EQ(lines.first, c.first) << std::hex << c.shape;
            EXPECT_EQ(lines.last, c.last) << std::hex << c.shape;
        }
    }
}

TEST(VgaPicture, CursorIsDrawnInItsCellsForegroundAndBlinks) {
    VgaFont blank;  // no glyph lights anything
    VgaScreen screen = OneCellScreen('A', 0x1E);
    screen.rows = 2;
    screen.columns = 2;
    screen.cells[3] = 0x4C41;  // row 1, column 1: foreground 12 on 4
    screen.cursorRow = 1;
    screen.cursorColumn = 1;
    screen.cursorShape = 0x0607;
    VgaPicture picture;
    VgaDraw(screen, blank, true, picture);
    ASSERT_EQ(picture.width, 18);
    EXPECT_EQ(RedAt(picture, 9, 16 + 12), 4);
    EXPECT_EQ(RedAt(picture, 9, 16 + 13), 12);
    EXPECT_EQ(RedAt(picture, 17, 16 + 14), 12) << "the cursor spans all nine columns";
    EXPECT_EQ(RedAt(picture, 9, 16 + 15), 4);
    VgaDraw(screen, blank, false, picture);
    EXPECT_EQ(RedAt(picture, 9, 16 + 13), 4) << "off in the dark half of the blink";
    screen.cursorRow = 2;  // below the screen
    VgaDraw(screen, blank, true, picture);
    EXPECT_EQ(RedAt(picture, 9, 16 + 13), 4);
}

TEST(VgaPicture, FiftyRowsAreCellsOfEightLinesOnTheSame720x400) {
    PlatStartHeadless();
    VideoRegisters regs;
    regs.ax = 0x1112;  // the 8x8 font: 50 rows
    VgaInt10(regs);
    const VgaScreen screen = VgaScreenNow();
    EXPECT_EQ(screen.rows, 50);
    EXPECT_EQ(screen.characterHeight, 8);
    VgaPicture picture;
    VgaDraw(screen, EdgeFont(8), true, picture);
    EXPECT_EQ(picture.width, 720);
    EXPECT_EQ(picture.height, 400);
}

TEST(VgaPicture, ColoursComeThroughThePaletteRegistersAndTheDac) {
    PlatStartHeadless();
    std::uint8_t rgb[3] = {63, 0, 21};
    VideoRegisters regs;
    regs.ax = 0x1012;  // set DAC register 20, which shows text colour 6 (brown)
    regs.bx = 20;
    regs.cx = 1;
    regs.esdx = rgb;
    VgaInt10(regs);
    const VgaScreen screen = VgaScreenNow();
    EXPECT_EQ(screen.colours[6], (Rgb{255, 0, 85}));
    EXPECT_EQ(screen.colours[14], (Rgb{255, 255, 85})) << "yellow through DAC register 62";
    EXPECT_EQ(screen.colours[8], (Rgb{85, 85, 85}));
}

TEST(WebKeys, TheKeysOfTheProgramsAsPcKeysAndNoOthers) {
    struct Case {
        const char* key;
        HostKey pcKey;
    };
    const Case cases[] = {
        {"ArrowUp", HostExtended(scan::kUp)},
        {"ArrowDown", HostExtended(scan::kDown)},
        {"ArrowLeft", HostExtended(scan::kLeft)},
        {"ArrowRight", HostExtended(scan::kRight)},
        {"PageUp", HostExtended(scan::kPageUp)},
        {"PageDown", HostExtended(scan::kPageDown)},
        {"Home", HostExtended(scan::kHome)},
        {"End", HostExtended(scan::kEnd)},
        {"Escape", HostCharacter(27)},
        {"Enter", HostCharacter(13)},
        {"q", HostCharacter('q')},
        {"Q", HostCharacter('Q')},
        {" ", HostCharacter(' ')},
        {"\xC3\xA9", HostCharacter(0x82)},  // é
        {"\xE2\x82\xAC", kHostNoKey},       // the euro sign: not in code page 437
        {"Shift", kHostNoKey},
        {"Unidentified", kHostNoKey},
        {"", kHostNoKey},
        {"\x7F", kHostNoKey},
        // The browser's own keys, and keys no program reads: left to the browser.
        {"F1", kHostNoKey},
        {"F5", kHostNoKey},
        {"F10", kHostNoKey},
        {"F11", kHostNoKey},
        {"F12", kHostNoKey},
        {"Tab", kHostNoKey},
        {"Backspace", kHostNoKey},
        {"Delete", kHostNoKey},
        {"Insert", kHostNoKey},
        {"1", kHostNoKey},
        {"/", kHostNoKey},
        {"'", kHostNoKey},
    };
    for (const Case& c : cases) EXPECT_EQ(WebKey(c.key), c.pcKey) << c.key;
}

// Reads the big-endian 32-bit value at `at`.
std::uint32_t Be32(const std::string& bytes, std::size_t at) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i) value = value << 8 | static_cast<std::uint8_t>(bytes[at + i]);
    return value;
}

std::uint32_t BitwiseCrc32(const std::string& bytes, std::size_t from, std::size_t to) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (std::size_t i = from; i < to; ++i) {
        crc ^= static_cast<std::uint8_t>(bytes[i]);
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
    }
    return ~crc;
}

TEST(ScreenPng, StoredRgbRowsWithCheckedChunks) {
    VgaPicture picture;
    picture.width = 2;
    picture.height = 1;
    picture.rgba = {1, 2, 3, 255, 250, 251, 252, 255};
    const std::string png = PngOf(picture);
    ASSERT_EQ(png.substr(0, 8), "\x89PNG\r\n\x1a\n");
    std::size_t at = 8;
    std::vector<std::string> types;
    std::string idat;
    while (at + 12 <= png.size()) {
        const std::uint32_t length = Be32(png, at);
        types.push_back(png.substr(at + 4, 4));
        EXPECT_EQ(Be32(png, at + 8 + length), BitwiseCrc32(png, at + 4, at + 8 + length)) << types.back();
        if (types.back() == "IHDR") {
            EXPECT_EQ(Be32(png, at + 8), 2u);
            EXPECT_EQ(Be32(png, at + 12), 1u);
        }
        if (types.back() == "IDAT") idat = png.substr(at + 8, length);
        at += 12 + length;
    }
    EXPECT_EQ(types, (std::vector<std::string>{"IHDR", "IDAT", "IEND"}));
    // zlib header, one final stored block of 7 bytes (filter byte and two RGB pixels), Adler-32.
    ASSERT_EQ(idat.size(), 2u + 5u + 7u + 4u);
    EXPECT_EQ(idat.substr(2, 5), std::string("\x01\x07\x00\xF8\xFF", 5));
    EXPECT_EQ(idat.substr(7, 7), std::string("\x00\x01\x02\x03\xFA\xFB\xFC", 7));
    EXPECT_EQ(Be32(idat, 14), 0x060302F8u);
}

#ifdef QUOR_PICTURE_PNG
TEST(FontTable, TheConsoleFontsCoverCodePage437) {
    for (const int height : {16, 8}) {
        const VgaFont& font = VgaFontFor(height);
        EXPECT_EQ(font.height, height);
        for (int line = 0; line < height; ++line) {
            EXPECT_EQ(font.glyphs[0xDB][line], 0xFF) << "full block, line " << line;
            EXPECT_EQ(font.glyphs[0x20][line], 0x00) << "space, line " << line;
        }
        int lit = 0;
        for (const int byte : {0x01, 0x10, 0x41, 0x9E, 0xC4, 0xEC, 0xFE}) {
            for (int line = 0; line < height; ++line) lit += font.glyphs[byte][line] != 0 ? 1 : 0;
            EXPECT_GT(lit, 0) << "glyph " << byte << " of the " << height << "-line font";
            lit = 0;
        }
        // The single horizontal line reaches the cell's right edge, so the ninth column joins it on.
        bool rightEdge = false;
        for (int line = 0; line < height; ++line) rightEdge = rightEdge || (font.glyphs[0xC4][line] & 0x01) != 0;
        EXPECT_TRUE(rightEdge) << height;
    }
    EXPECT_EQ(&VgaFontFor(14), &VgaFontFor(16));
}
#endif
}  // namespace
