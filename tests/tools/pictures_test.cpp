// The picture tool: its SVG of a small screen read back cell by cell, and its recording of the intro
// replayed through a real terminal emulator.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "host/shared/cp437.h"
#include "platform/adapter.h"
#include "platform/adapter_testing.h"
#include "support/headless.h"
#include "support/terminal_run.h"
#include "support/vterm_screen.h"
#include "tools/record_run.h"
#include "tools/screen_svg.h"

namespace {
// The standard VGA text colours as 8-bit RGB, written out independently of the tool's conversion.
const char* const kStandardColours[16] = {"#000000", "#0000aa", "#00aa00", "#00aaaa", "#aa0000", "#aa00aa",
                                          "#aa5500", "#aaaaaa", "#555555", "#5555ff", "#55ff55", "#55ffff",
                                          "#ff5555", "#ff55ff", "#ffff55", "#ffffff"};

// Corner and size in picture units. The right and bottom edges, x + width and y + height, lie just
// outside the rectangle.
struct SvgRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    std::string fill;
};

struct SvgGlyph {
    std::string text;  // one character as UTF-8
    std::string fill;
};

// Glyphs sit in a vector per place, so two characters drawn on the same spot are both kept and a
// test can notice the double drawing.
struct SvgPicture {
    std::vector<SvgRect> rects;
    std::map<std::pair<int, int>, std::vector<SvgGlyph>> glyphs;  // by (x, baseline y)
};

// The ampersand entity must come last: "&amp;lt;" has to end as the text "&lt;", and decoding
// "&amp;" first would turn it into "<".
std::string Unescape(std::string text) {
    const std::pair<const char*, const char*> entities[] = {{"&lt;", "<"}, {"&gt;", ">"}, {"&amp;", "&"}};
    for (const auto& [entity, plain] : entities) {
        // The search resumes one past the character just put in, so a decoded "&" is not read
        // again as the start of another entity: "&amp;amp;" gives "&amp;".
        for (std::size_t at = text.find(entity); at != std::string::npos; at = text.find(entity, at + 1)) {
            text.replace(at, std::string(entity).size(), plain);
        }
    }
    return text;
}

// Splits UTF-8 into its characters.
std::vector<std::string> Characters(const std::string& text) {
    std::vector<std::string> characters;
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        // The lead byte alone gives the length, so the text must be valid UTF-8 and i must stand
        // on a character's first byte. For U+2554 the lead is E2h, below F0h, so three bytes are
        // taken.
        const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        characters.push_back(text.substr(i, length));
        i += length;
    }
    return characters;
}

// Collects the elements by pattern rather than with an XML parser: attributes must stand in
// exactly this order, with whole-number places and lower-case six-digit colours. An element
// written otherwise is left out of the result and shows up as a missing rectangle or glyph in the
// tests.
SvgPicture ParseSvg(const std::string& svg) {
    SvgPicture picture;
    const std::regex rect(R"re(<rect x="(\d+)" y="(\d+)" width="(\d+)" height="(\d+)" fill="(#[0-9a-f]{6})"/>)re");
    for (std::sregex_iterator it(svg.begin(), svg.end(), rect), end; it != end; ++it) {
        const std::smatch& m = *it;
        picture.rects.push_back(SvgRect{std::stoi(m[1]), std::stoi(m[2]), std::stoi(m[3]), std::stoi(m[4]), m[5]});
    }
    // One text element holds a run of characters with a list of x places, one per character, and a
    // shared baseline and colour. The content pattern stops at "<", so a drawn "<" has to arrive
    // as an entity.
    const std::regex text(R"re(<text x="([\d ]+)" y="(\d+)" fill="(#[0-9a-f]{6})">([^<]*)</text>)re");
    for (std::sregex_iterator it(svg.begin(), svg.end(), text), end; it != end; ++it) {
        const std::smatch& m = *it;
        std::istringstream xs(m[1].str());
        // Entities are decoded before the split, so that "&lt;" counts as one glyph and uses up
        // one x place instead of four.
        const std::vector<std::string> characters = Characters(Unescape(m[4]));
        for (const std::string& character : characters) {
            // When the places run out, x stays -1. The glyph is then filed left of the picture,
            // where no cell looks for it, and the total count in the small-screen test comes out
            // too high.
            int x = -1;
            xs >> x;
            picture.glyphs[{x, std::stoi(m[2])}].push_back(SvgGlyph{character, m[3]});
        }
        int extra = 0;
        EXPECT_FALSE(xs >> extra) << "more places than glyphs in " << m[0];
    }
    return picture;
}

// The rectangles that cover a point.
std::vector<SvgRect> RectsAt(const SvgPicture& picture, int x, int y) {
    std::vector<SvgRect> found;
    for (const SvgRect& r : picture.rects) {
        // Half-open on both axes, so rectangles that merely touch do not both claim the shared
        // edge.
        if (x >= r.x && x < r.x + r.width && y >= r.y && y < r.y + r.height) found.push_back(r);
    }
    return found;
}

// What goes into video memory at one place and what the picture must show there; the colours are
// the final "#rrggbb" strings, after palette and DAC.
struct SmallCell {
    int row = 0;
    int column = 0;
    std::uint8_t character = 0;
    std::uint8_t attribute = 0;
    const char* glyph = "";  // "" for a blank: no glyph drawn
    std::string foreground;
    std::string background;
};

TEST(PicturesTest, TheSvgOfASmallScreenShowsEachCellsGlyphAndColours) {
    PlatStartHeadless();
    AdapterState& adapter = VgaStateForTests();
    adapter.rows = 2;
    adapter.columns = 5;
    adapter.paletteRegisters[9] = 200;  // text colour 9 shows DAC register 200
    // DAC levels run from 0 to 63 and are spread over 0 to 255: 63 becomes ffh, 32 becomes 82h and
    // 0 stays 0, hence the "#ff8200" expected below for attribute 59h.
    adapter.dac[200][0] = 63;
    adapter.dac[200][1] = 32;
    adapter.dac[200][2] = 0;
    adapter.dac[7][0] = 21;  // text colour 7 (DAC 7) changed too: (21, 42, 63) is 55aaff
    adapter.dac[7][1] = 42;
    adapter.dac[7][2] = 63;
    // A visible cursor would add a rectangle of its own and upset the check for exactly one
    // rectangle per point.
    adapter.cursorShape = 0x2000;  // hidden
    // The attribute's low four bits choose the foreground and bits 4 to 6 the background: 1Eh is
    // colour 14 on colour 1. Bytes 00h, 20h and FFh are the blanks, which must still get their
    // background.
    const std::vector<SmallCell> cells = {
        {0, 0, 'A', 0x07, "A", "#55aaff", kStandardColours[0]},
        {0, 1, 0xC9, 0x1E, "\u2554", kStandardColours[14], kStandardColours[1]},
        {0, 2, '<', 0x4F, "<", kStandardColours[15], kStandardColours[4]},
        {0, 3, '&', 0xF0, "&", kStandardColours[0], "#55aaff"},  // bit 7 blinks: background 7
        {0, 4, 0x01, 0x0A, "\u263A", kStandardColours[10], kStandardColours[0]},
        {1, 0, 0x00, 0x60, "", "", kStandardColours[6]},
        {1, 1, 0xFF, 0x17, "", "", kStandardColours[1]},
        {1, 2, 0xDB, 0x0C, "\u2588", kStandardColours[12], kStandardColours[0]},
        {1, 3, ' ', 0x20, "", "", kStandardColours[2]},
        {1, 4, 0x03, 0x59, "\u2665", "#ff8200", kStandardColours[5]},
    };
    for (const SmallCell& cell : cells) {
        // Two bytes per cell in rows of five, the attribute in the high byte: row 1, column 2 goes
        // to offset (5 + 2) * 2 = 14.
        VgaStoreWord(kColourTextSegment, (cell.row * 5 + cell.column) * 2, MakeWord(cell.attribute, cell.character));
    }

    const std::string svg = ScreenSvg(TakeScreenShot());
    // Five columns and two rows in 50 by 40 units come to 10 by 20 units a cell.
    EXPECT_NE(svg.find("width=\"50\" height=\"40\""), std::string::npos);
    EXPECT_NE(svg.find("monospace"), std::string::npos);
    const SvgPicture picture = ParseSvg(svg);
    std::size_t glyphCount = 0;
    for (const SmallCell& cell : cells) {
        SCOPED_TRACE("row " + std::to_string(cell.row) + ", column " + std::to_string(cell.column));
        const int left = cell.column * kSvgCellWidth;
        const int top = cell.row * kSvgCellHeight;
        // The first and last unit of the cell stand for its whole area. Neighbours with the same
        // background may share one wide rectangle, since only coverage and colour are checked, not
        // the rectangle's own edges.
        for (const auto& [x, y] :
             {std::pair{left, top}, std::pair{left + kSvgCellWidth - 1, top + kSvgCellHeight - 1}}) {
            const std::vector<SvgRect> covering = RectsAt(picture, x, y);
            ASSERT_EQ(covering.size(), 1U);
            EXPECT_EQ(covering[0].fill, cell.background);
        }
        std::vector<SvgGlyph> drawn;
        for (const auto& [place, glyphs] : picture.glyphs) {
            // The x place must match the cell's left edge exactly, while the baseline may fall
            // anywhere strictly inside the cell's height.
            if (place.first == left && place.second > top && place.second < top + kSvgCellHeight) {
                drawn.insert(drawn.end(), glyphs.begin(), glyphs.end());
            }
        }
        if (*cell.glyph == '\0') {
            EXPECT_TRUE(drawn.empty());
            continue;
        }
        ASSERT_EQ(drawn.size(), 1U);
        EXPECT_EQ(drawn[0].text, cell.glyph);
        EXPECT_EQ(drawn[0].fill, cell.foreground);
        ++glyphCount;
    }
    // The loop above looks only at places belonging to cells; comparing totals catches glyphs
    // drawn anywhere else.
    std::size_t drawnCount = 0;
    for (const auto& entry : picture.glyphs) drawnCount += entry.second.size();
    EXPECT_EQ(drawnCount, glyphCount);  // nothing drawn outside the cells
}

TEST(PicturesTest, TheCursorIsDrawnOverItsScanLinesOnlyWhenShown) {
    // Both limits count from the top of the cell, and bottom is exclusive, so a block runs from 0
    // to the full cell height.
    struct Case {
        std::uint16_t shape = 0;
        int top = 0;  // in the cell, in picture units; -1: not drawn
        int bottom = 0;
    };
    const Case cases[] = {
        {0x0E0F, 14 * kSvgCellHeight / 16, kSvgCellHeight},  // underline, lines 14-15 of 16
        {0x000F, 0, kSvgCellHeight},                         // block
        {0x2E0F, -1, -1},                                    // bit 13: hidden
        {0x0F0E, -1, -1},                                    // start below end: nothing shown
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shape);
        PlatStartHeadless();
        VgaStateForTests().cursorRow = 1;
        VgaStateForTests().cursorColumn = 3;
        VgaStateForTests().cursorShape = c.shape;
        // Yellow on black under the cursor at row 1, column 3 of an 80-column screen. The cursor
        // takes the cell's foreground, so a yellow rectangle can be told from the black
        // backgrounds.
        VgaStoreWord(kColourTextSegment, (80 + 3) * 2, MakeWord(0x0E, 'x'));
        const SvgPicture picture = ParseSvg(ScreenSvg(TakeScreenShot()));
        std::vector<SvgRect> cursor;
        for (const SvgRect& r : picture.rects) {
            if (r.fill == kStandardColours[14]) cursor.push_back(r);
        }
        if (c.top < 0) {
            EXPECT_TRUE(cursor.empty());
            continue;
        }
        ASSERT_EQ(cursor.size(), 1U);
        EXPECT_EQ(cursor[0].x, 3 * kSvgCellWidth);
        EXPECT_EQ(cursor[0].width, kSvgCellWidth);
        EXPECT_EQ(cursor[0].y, kSvgCellHeight + c.top);
        EXPECT_EQ(cursor[0].y + cursor[0].height, kSvgCellHeight + c.bottom);
    }
}

// A JSON string literal's contents, from the opening quote at `at`.
std::string JsonDecode(const std::string& line, std::size_t at) {
    std::string text;
    // Ends at the first quote that is not escaped; an escaped one is consumed together with its
    // backslash and never reaches this test.
    for (std::size_t i = at + 1; i < line.size() && line[i] != '"'; ++i) {
        if (line[i] != '\\') {
            text += line[i];
            continue;
        }
        const char escaped = line[++i];
        if (escaped == 'u') {
            const unsigned long code = std::strtoul(line.substr(i + 1, 4).c_str(), nullptr, 16);
            EXPECT_LT(code, 0x80U) << "the tool escapes only control characters";
            text += static_cast<char>(code);
            i += 4;
        } else {
            // An escaped quote or backslash stands for itself.
            text += escaped;
        }
    }
    return text;
}

TEST(PicturesTest, TheIntrosRecordingReplayedInATerminalEndsOnTheProgramsScreen) {
    // Times are in microseconds: the key is pressed at 7.5 seconds. The empty list asks for no
    // screens along the way, as the last one is enough here.
    const RunRecord record = RecordRun(ProgramName::intro, {ScriptedKey{7500000, HostCharacter('x')}}, {});
    std::istringstream lines(record.cast);
    std::string header;
    std::getline(lines, header);
    EXPECT_NE(header.find("\"version\": 2"), std::string::npos);
    EXPECT_NE(header.find("\"width\": 80, \"height\": 25"), std::string::npos);

    VtermScreen terminal(25, 80);
    double lastSeconds = 0;
    int frames = 0;
    std::string closing;  // the last event: the terminal given back as the program ends
    // The pattern runs up to and including the opening quote of the event's string, so the match
    // length less one is that quote's index, where JsonDecode has to start.
    const std::regex event(R"re(^\[(\d+\.\d{6}), "o", ")re");
    for (std::string line; std::getline(lines, line);) {
        std::smatch m;
        ASSERT_TRUE(std::regex_search(line, m, event)) << line.substr(0, 40);
        const double seconds = std::stod(m[1]);
        EXPECT_GE(seconds, lastSeconds);
        lastSeconds = seconds;
        const std::size_t quote = static_cast<std::size_t>(m.length(0)) - 1;
        const std::string bytes = JsonDecode(line, quote);
        ASSERT_EQ(line.substr(line.size() - 2), "\"]");
        // Feeding runs one event behind: with events A, B and C the passes feed nothing, A and B,
        // and leave C in closing. The terminal can so be compared with the program's screen before
        // the final event changes it.
        VtermFeed(terminal, closing);
        closing = bytes;
        ++frames;
    }
    EXPECT_GT(frames, 100);
    // The virtual times: the show takes its seven and a half seconds however fast it was recorded.
    EXPECT_DOUBLE_EQ(lastSeconds, static_cast<double>(record.endUs) / 1e6);
    EXPECT_GE(lastSeconds, 7.5);

    // Eight bytes hold "#", six digits and the terminating zero.
    const auto hex = [](const VtermRgb& rgb) {
        char text[8];
        std::snprintf(text, sizeof text, "#%02x%02x%02x", rgb.red, rgb.green, rgb.blue);
        return std::string(text);
    };
    const auto hex8 = [&](const Rgb& rgb) { return hex(VtermRgb{rgb.red, rgb.green, rgb.blue}); };
    const ScreenShot& screen = record.last;
    int differing = 0;
    for (int row = 0; row < 25; ++row) {
        for (int column = 0; column < 80; ++column) {
            // The screen is stored row after row, 80 words each, with the character in the low
            // byte.
            const std::uint16_t cell = screen.cells[static_cast<std::size_t>(row * 80 + column)];
            const VtermCell shown = VtermCellAt(terminal, row, column);
            const std::uint8_t character = LowByte(cell);
            // These three bytes look alike on screen, so each may appear as a space or as a cell
            // the terminal never wrote.
            const bool blank = character == 0x20 || character == 0x00 || character == 0xFF;
            const std::string expected = blank ? " " : Cp437Utf8(character);
            const std::string text = shown.text.empty() ? " " : shown.text;
            // Backgrounds are compared for blanks too. A cell left in the emulator's default
            // colours fails here, because those differ from every text mode colour.
            bool same = text == expected && hex(shown.background) == hex8(ShotBackground(screen, cell));
            // A blank shows no foreground, so the recording is free to leave any pen colour there.
            if (!blank) same = same && hex(shown.foreground) == hex8(ShotForeground(screen, cell));
            // Each wrong cell is counted but just the first five are described, which keeps a
            // badly broken screen from flooding the output with up to 2000 messages.
            if (!same && ++differing <= 5) {
                ADD_FAILURE() << "row " << row << ", column " << column << ": shows '" << text << "' "
                              << hex(shown.foreground) << " on " << hex(shown.background);
            }
        }
    }
    EXPECT_EQ(differing, 0);
    // The credits are on that screen: the recording reached the end of the show.
    EXPECT_NE(VtermRowText(terminal, 13).find("coded by"), std::string::npos);
    // Two ways to hide the cursor count as hidden: bit 13 of the shape, or a row below the 25
    // visible ones.
    const bool cursorShown = (screen.cursorShape & 0x2000) == 0 && screen.cursorRow < 25;
    EXPECT_EQ(VtermCursorState(terminal).visible, cursorShown);

    // Then the recording ends as the terminal is given back: the cursor shown, the pen reset, the
    // prompt on a clean line below the credits, and what the show left above it kept.
    VtermFeed(terminal, closing);
    EXPECT_NE(closing.find("\x1b[0 q"), std::string::npos) << "the cursor's style set back to the terminal's own";
    const VtermCursor cursor = VtermCursorState(terminal);
    EXPECT_TRUE(cursor.visible);
    // The credits' last line checked is row 13, so the prompt belongs at the start of row 14.
    EXPECT_EQ(cursor.row, 14);
    EXPECT_EQ(cursor.column, 0);
    EXPECT_NE(VtermRowText(terminal, 13).find("coded by"), std::string::npos);
    // Asks whether a background was ever set, not what it looks like, so a cell painted explicitly
    // in a similar colour would still fail.
    for (int row = 14; row < 25; ++row) {
        for (int column = 0; column < 80; ++column) {
            EXPECT_TRUE(VtermCellAt(terminal, row, column).backgroundIsDefault) << row << "," << column;
        }
    }
    VtermFeed(terminal, "x");  // what a shell writes next comes in the terminal's own colours
    EXPECT_TRUE(VtermCellAt(terminal, 14, 0).foregroundIsDefault);
}

// The tool records one program after another in one process: each run starts from what the
// program holds at its start, so a second viewer shows its document once, as the first did.
TEST(PicturesTest, TheViewerRecordedTwiceShowsTheSameScreens) {
    const std::string folder = MakeTempFolder();
    WriteFile(folder + "/QUOR.NFO", "first\r\nsecond\r\nthird\r\n");
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(folder);
    // The key that ends the viewer comes at one second, after the screen asked for at half a
    // second.
    const std::vector<ScriptedKey> keys = {ScriptedKey{1000000, HostCharacter('q')}};
    const RunRecord first = RecordRun(ProgramName::viewer, keys, {500000});
    const RunRecord second = RecordRun(ProgramName::viewer, keys, {500000});
    // The working directory belongs to the whole process. It is put back before the folder is
    // removed, and before the ASSERT lines, which leave the test at once when they fail.
    std::filesystem::current_path(before);
    RemoveTree(folder);
    ASSERT_EQ(first.shots.size(), 1U);
    ASSERT_EQ(second.shots.size(), 1U);
    EXPECT_TRUE(first.shots[0].cells == second.shots[0].cells);
    // The recordings must agree byte for byte, event times included, which holds because those
    // times are virtual and do not depend on how fast a run went.
    EXPECT_EQ(first.cast, second.cast);
}
}  // namespace
