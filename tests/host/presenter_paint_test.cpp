// Painting: every cell in its glyph and its colours through the DAC, and only what changed.
#include "host/presenter/presenter.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "host/presenter/presenter_colour.h"
#include "host/shared/cp437.h"
#include "platform/adapter.h"
#include "platform/adapter_testing.h"
#include "platform/text_mode.h"
#include "support/vterm_screen.h"
#include "tests/host/presenter_fixture.h"

namespace {

TEST_F(PresenterTest, CellsShowTheirColoursThroughTheDac) {
    Start();
    for (std::uint8_t colour = 0; colour < 16; ++colour) Put(0, colour, 'A', static_cast<std::uint8_t>(colour | 0x70));
    for (std::uint8_t colour = 0; colour < 8; ++colour)
        Put(1, colour, 'B', static_cast<std::uint8_t>((colour << 4) | 0x0F));
    Present();
    for (std::uint8_t colour = 0; colour < 16; ++colour) {
        EXPECT_EQ(Cell(0, colour).foreground, ExpectedRgb(colour)) << int{colour};
        EXPECT_EQ(Cell(0, colour).background, ExpectedRgb(7));
    }
    for (std::uint8_t colour = 0; colour < 8; ++colour) EXPECT_EQ(Cell(1, colour).background, ExpectedRgb(colour));
    EXPECT_EQ(Cell(0, 6).foreground, (VtermRgb{0xAA, 0x55, 0x00}));  // brown, through register 20
    EXPECT_EQ(Cell(0, 8).foreground, (VtermRgb{0x55, 0x55, 0x55}));

    // Colour 6 shows through DAC register 20, not 6; a change of register 20 recolours its cells.
    AdapterState& adapter = VgaStateForTests();
    adapter.dac[6][0] = 63;
    adapter.dac[20][0] = 10;
    adapter.dac[20][1] = 20;
    adapter.dac[20][2] = 30;
    Present();
    EXPECT_EQ(Cell(0, 6).foreground, (VtermRgb{DacLevelTo8Bit(10), DacLevelTo8Bit(20), DacLevelTo8Bit(30)}));
    EXPECT_EQ(Cell(0, 6).text, "A");
}

// Every 6-bit level, through a foreground and a background, reaches the terminal rounded to 8 bits.
TEST_F(PresenterTest, EveryDacLevelIsSentRounded) {
    Start();
    Put(0, 0, 'X', 0x10);  // black on blue: colour 1 (register 1) as background
    Put(0, 1, 'Y', 0x01);  // blue on black: colour 1 as foreground
    for (int level = 0; level < 64; ++level) {
        AdapterState& adapter = VgaStateForTests();
        adapter.dac[1][0] = static_cast<std::uint8_t>(level);
        adapter.dac[1][1] = static_cast<std::uint8_t>(63 - level);
        adapter.dac[1][2] = static_cast<std::uint8_t>(level / 2);
        Present();
        const auto eightBit = [](int value) { return static_cast<std::uint8_t>((value * 255 + 31) / 63); };
        const VtermRgb expected{eightBit(level), eightBit(63 - level), eightBit(level / 2)};
        EXPECT_EQ(Cell(0, 0).background, expected) << level;
        EXPECT_EQ(Cell(0, 1).foreground, expected) << level;
    }
}

// The 256-colour indexes as xterm and most terminals colour them (libvterm's own cube differs).
// The standard text colours land on these; the first 16 are left out, as each terminal has its own.
TEST_F(PresenterTest, WithoutTrueColourCellsGetTheNearestOfThe256Colours) {
    Start(25, 80, false);
    struct Anchor {
        std::uint8_t colour;
        int index;
    };
    const Anchor anchors[] = {
        {0, 16},    // black
        {15, 231},  // white
        {7, 248},   // AAAAAA: grey ramp 168
        {8, 240},   // 555555: grey ramp 88
        {4, 124},   // AA0000: cube 175,0,0
        {6, 130},   // AA5500: cube 175,95,0
        {9, 63},    // 5555FF: cube 95,95,255
        {14, 227},  // FFFF55: cube 255,255,95
    };
    for (const Anchor& anchor : anchors) Put(0, anchor.colour, '#', static_cast<std::uint8_t>(anchor.colour | 0x70));
    Present();
    for (const Anchor& anchor : anchors) {
        EXPECT_EQ(Cell(0, anchor.colour).foregroundIndex, anchor.index) << int{anchor.colour};
        EXPECT_EQ(Cell(0, anchor.colour).backgroundIndex, 248);
    }

    // A fade step lands on another index; the cell follows.
    AdapterState& adapter = VgaStateForTests();
    adapter.dac[63][0] = adapter.dac[63][1] = adapter.dac[63][2] = 20;  // white faded to 515151
    Present();
    EXPECT_EQ(Cell(0, 15).foregroundIndex, 239);  // grey ramp 78
}

TEST_F(PresenterTest, BlinkBitIsTheBlinkAttribute) {
    Start();
    Put(2, 0, 'a', 0x8E);
    Put(2, 1, 'b', 0x0E);
    Put(2, 2, 'c', 0x8E);
    Present();
    EXPECT_TRUE(Cell(2, 0).blink);
    EXPECT_FALSE(Cell(2, 1).blink);
    EXPECT_TRUE(Cell(2, 2).blink);
    EXPECT_EQ(Cell(2, 0).foreground, ExpectedRgb(14));
}

TEST_F(PresenterTest, EveryByteShowsAsItsGlyph) {
    Start();
    for (int byte = 0; byte < 256; ++byte) Put(byte / 64, byte % 64, static_cast<std::uint8_t>(byte), 0x07);
    Present();
    for (int byte = 0; byte < 256; ++byte) {
        EXPECT_EQ(Cell(byte / 64, byte % 64).text, Cp437Utf8(static_cast<std::uint8_t>(byte))) << byte;
    }
    EXPECT_EQ(Cell(0, 0).text, " ");
    EXPECT_EQ(Cell(3, 63).text, " ");
    EXPECT_EQ(Cell(1, 63).text, "\xE2\x8C\x82");  // 7Fh, the house
}

// Text memory full of what would be commands to a terminal: all of it shows as glyphs, and the
// terminal's title, bell, palette, clipboard and modes stay untouched.
TEST_F(PresenterTest, EscapeSequencesInTextMemoryShowAsGlyphs) {
    Start();
    const std::string hostile[] = {
        "\x1b[2J\x1b[H\x1b[1;1r\x1b[?1049h\x1b[?5h",        // erase, home, scroll region, alternate screen, reverse
        "\x1b]0;owned\x07\x1b]2;title\x1b\\",               // window title
        "\x1b]52;c;aGVsbG8=\x07\x1b]4;1;rgb:ff/00/00\x07",  // clipboard, palette
        "\x9b"
        "31m\x9d"
        "0;x\x07\x1bP+q544e\x1b\\\x1b"
        "c",                                              // C1 CSI and OSC, DCS query, full reset
        "\x0e\x1b(0lqk\x0f\x08\x08\x0d\x0a\x0b\x0c\x7f",  // shift out, line drawing set, motions
    };
    for (int row = 0; row < 5; ++row) PutText(row, 0, hostile[row], 0x07);
    Present();

    for (int row = 0; row < 5; ++row) {
        for (std::size_t i = 0; i < hostile[row].size(); ++i) {
            const auto byte = static_cast<std::uint8_t>(hostile[row][i]);
            EXPECT_EQ(Cell(row, static_cast<int>(i)).text, Cp437Utf8(byte)) << row << "," << i;
        }
    }
    const VtermEvents& events = terminal->events;
    EXPECT_EQ(events.titleChanges, 0);
    EXPECT_EQ(events.bells, 0);
    EXPECT_EQ(events.oscStrings, 0);
    EXPECT_EQ(events.dcsStrings, 0);
    EXPECT_EQ(events.unknownSequences, 0);
    EXPECT_EQ(events.altScreenSwitches, 0);
    EXPECT_EQ(events.reverseVideo, 0);
    EXPECT_EQ(events.scrolledLines, 0);
    EXPECT_EQ(VtermTakeReplies(*terminal), "");
    EXPECT_EQ(Cell(0, 0).foreground, ExpectedRgb(7));
}

// The terminal as found stays as found until the program writes; then only the written cells change.
TEST_F(PresenterTest, PaintsOnlyCellsTheProgramWrote) {
    Start();
    VtermFeed(*terminal, "$ ls\r\nfile.txt\r\n$ ./viewer");
    Present();
    EXPECT_EQ(VtermRowText(*terminal, 0), "$ ls");

    Put(1, 2, 'X', 0x4E);
    const std::string bytes = Present();
    EXPECT_EQ(ParseFrame(bytes).glyphs, 1);
    EXPECT_EQ(VtermRowText(*terminal, 0), "$ ls");
    EXPECT_EQ(VtermRowText(*terminal, 1), "fiXe.txt");
    EXPECT_EQ(VtermRowText(*terminal, 2), "$ ./viewer");
    EXPECT_EQ(Cell(1, 2).foreground, ExpectedRgb(14));
    EXPECT_EQ(Cell(1, 2).background, ExpectedRgb(4));
    EXPECT_TRUE(Cell(1, 3).backgroundIsDefault);
    EXPECT_TRUE(Cell(5, 5).backgroundIsDefault);
}

TEST_F(PresenterTest, OnlyChangesAreSent) {
    Start();
    PutText(4, 0, std::string(80, '='), 0x1E);
    std::string bytes = Present();
    EXPECT_EQ(ParseFrame(bytes).penChanges, 1) << "one run, one colour";
    EXPECT_EQ(ParseFrame(bytes).glyphs, 80);
    EXPECT_EQ(Present(), "") << "nothing changed, nothing written";

    Put(4, 40, '#', 0x1E);
    Put(4, 41, '#', 0x1E);
    bytes = Present();
    EXPECT_EQ(ParseFrame(bytes).glyphs, 2);
    EXPECT_EQ(ParseFrame(bytes).penChanges, 0) << "the pen already has these colours";
    EXPECT_EQ(VtermRowText(*terminal, 4), std::string(40, '=') + "##" + std::string(38, '='));

    Put(4, 41, '#', 0x1E);  // stored again, unchanged
    EXPECT_EQ(Present(), "");

    // Between two changed cells, an unchanged one is painted again where that is shorter than a
    // move, but only where the pen paints it as it shows: not the blank on red.
    PutText(6, 0, "a b", 0x1E);
    PutText(7, 0, "a b", 0x1E);
    Put(7, 1, ' ', 0x4E);
    Present();
    for (const int row : {6, 7}) {
        Put(row, 0, 'c', 0x1E);
        Put(row, 2, 'd', 0x1E);
    }
    bytes = Present();
    EXPECT_EQ(ParseFrame(bytes).glyphs, 5);
    EXPECT_EQ(VtermRowText(*terminal, 6), "c d");
    EXPECT_EQ(VtermRowText(*terminal, 7), "c d");
    EXPECT_EQ(Cell(6, 1).background, ExpectedRgb(1));
    EXPECT_EQ(Cell(7, 1).background, ExpectedRgb(4));
}

// A fade step recolours every glyph; a blank whose background stays is not painted again, whatever
// its foreground does (spaces, 00h and FFh alike), and neither is a row of blanks.
TEST_F(PresenterTest, AFadeStepRepaintsOnlyTheBlanksWhoseBackgroundChanged) {
    Start();
    PutText(3, 0, "LOGO" + std::string(12, ' ') + "LOGO", 0x07);
    PutText(4, 0, std::string(80, ' '), 0x0F);
    PutText(5, 10, std::string("\x00\xFF \xDB", 4), 0x0E);
    PutText(6, 0, "  ", 0x17);  // blanks on blue: their background fades too
    Present();

    AdapterState& adapter = VgaStateForTests();
    for (auto& rgb : adapter.dac) {
        for (std::uint8_t& level : rgb) level = static_cast<std::uint8_t>(level > 0 ? level - 1 : 0);
    }
    const std::string bytes = Present();
    const FrameGrammar grammar = ParseFrame(bytes);
    int spaces = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == 0x1B) {
            while (i < bytes.size() && !(bytes[i] >= 0x40 && bytes[i] <= 0x7E && bytes[i] != '[')) ++i;
        } else if (bytes[i] == ' ') {
            ++spaces;
        }
    }
    EXPECT_EQ(grammar.glyphs, 8 + 1 + 2) << "the two logos, the block, the blanks on blue";
    EXPECT_EQ(spaces, 2);
    EXPECT_EQ(Cell(3, 0).foreground, ExpectedRgb(7));
    EXPECT_EQ(Cell(5, 13).foreground, ExpectedRgb(14));
    EXPECT_EQ(Cell(6, 1).background, ExpectedRgb(1));
    for (const int column : {5, 10, 15}) EXPECT_EQ(Cell(3, column).background, ExpectedRgb(0));
}

// The nearest of the 256 colours, against a search of them all, for every colour a DAC gives.
TEST(PresenterColour, TheNearestOfThe256ColoursForEveryDacColour) {
    const auto distance = [](const Rgb& a, const Rgb& b) {
        return (a.red - b.red) * (a.red - b.red) + (a.green - b.green) * (a.green - b.green) +
               (a.blue - b.blue) * (a.blue - b.blue);
    };
    for (int red = 0; red < 64; ++red) {
        for (int green = 0; green < 64; ++green) {
            for (int blue = 0; blue < 64; ++blue) {
                const Rgb rgb = RgbOfDac({static_cast<std::uint8_t>(red), static_cast<std::uint8_t>(green),
                                          static_cast<std::uint8_t>(blue)});
                int best = kFirst256Index;
                for (int index = kFirst256Index + 1; index < 256; ++index) {
                    if (distance(rgb, Xterm256Rgb(index)) < distance(rgb, Xterm256Rgb(best))) best = index;
                }
                ASSERT_EQ(Nearest256(rgb), best) << red << " " << green << " " << blue;
            }
        }
    }
}

}  // namespace
