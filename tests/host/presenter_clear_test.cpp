// Clears of the whole terminal, and terminals smaller, larger, resized and grown.
#include "host/presenter/presenter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>

#include "platform/adapter.h"
#include "platform/adapter_testing.h"
#include "support/vterm_screen.h"
#include "tests/host/presenter_fixture.h"

namespace {

// A clear of the whole screen, and a mode set, clear the whole terminal, below and right of the
// emulated screen too, with painted blanks.
// Painted with blanks, or, where the terminal erases in the current background, an erase.
TEST_F(PresenterTest, AClearOfTheScreenClearsTheWholeTerminal) {
    for (const bool erase : {false, true}) {
        SCOPED_TRACE(erase ? "erased" : "painted");
        eraseClears = erase;
        Start(30, 100);
        for (int row = 0; row < 30; ++row)
            VtermFeed(*terminal, "\x1b[" + std::to_string(row + 1) + ";1Hold shell output, row " + std::to_string(row));
        VtermFeed(*terminal, "\x1b[H");  // the cursor where the presenter was told it is
        PutText(0, 0, "before", 0x07);
        Present();

        FillScreen(' ', 0x1F);
        Present();
        for (int row = 0; row < 30; ++row) {
            for (int column = 0; column < 100; ++column) {
                const VtermCell cell = Cell(row, column);
                ASSERT_EQ(cell.text, erase ? "" : " ") << row << "," << column;  // an erased cell holds no glyph
                ASSERT_EQ(cell.background, ExpectedRgb(1)) << row << "," << column;
            }
        }
        EXPECT_EQ(terminal->events.scrolledLines, 0);
        EXPECT_EQ(Present(), "");

        // A mode set blanks in light grey on black; what is written after it in the same frame shows.
        SetMode3();
        PutText(0, 0, "after", 0x0A);
        Present();
        EXPECT_EQ(VtermRowText(*terminal, 0), "after");
        EXPECT_EQ(Cell(0, 0).foreground, ExpectedRgb(10));
        for (const auto& [row, column] : {std::pair{0, 5}, {24, 79}, {29, 99}, {10, 90}}) {
            EXPECT_EQ(Cell(row, column).text, erase ? "" : " ");
            EXPECT_EQ(Cell(row, column).background, ExpectedRgb(0));
        }
        EXPECT_EQ(terminal->events.scrolledLines, 0);

        // A blank screen stored again is no new clear; one of another colour is.
        FillScreen(' ', 0x07);
        const FrameGrammar clear = ParseFrame(Present());
        EXPECT_EQ(clear.glyphs, erase ? 0 : 30 * 100);
        EXPECT_EQ(clear.erases, erase ? 1 : 0);
        EXPECT_EQ(clear.lineErases, erase ? 1 : 0);
        FillScreen(' ', 0x07);
        EXPECT_EQ(Present(), "");
        FillScreen(' ', 0x40);
        EXPECT_LT(Present().size(), erase ? 60u : 4000u);
        EXPECT_EQ(Cell(29, 99).background, ExpectedRgb(4));
        EXPECT_EQ(Cell(0, 0).background, ExpectedRgb(4));
    }
}

TEST_F(PresenterTest, ASmallTerminalShowsThePartThatFits) {
    Start(20, 60);
    for (int row = 0; row < 25; ++row) {
        for (int column = 0; column < 80; ++column) {
            Put(row, column, static_cast<std::uint8_t>('!' + (row * 80 + column) % 90), 0x17);
        }
    }
    AdapterState& adapter = VgaStateForTests();
    adapter.cursorRow = 22;
    adapter.cursorColumn = 70;
    Present();
    for (int row = 0; row < 20; ++row) {
        for (int column = 0; column < 60; ++column) {
            const std::string want(1, static_cast<char>('!' + (row * 80 + column) % 90));
            ASSERT_EQ(Cell(row, column).text, want) << row << "," << column;
        }
    }
    EXPECT_EQ(terminal->events.scrolledLines, 0);
    EXPECT_FALSE(VtermCursorState(*terminal).visible) << "the cursor is outside the terminal";

    SetMode3();
    PutText(19, 50, "0123456789ABCDEF", 0x07);  // runs into the bottom right corner and past it
    Present();
    EXPECT_EQ(terminal->events.scrolledLines, 0);
    EXPECT_EQ(VtermRowText(*terminal, 19), std::string(50, ' ') + "0123456789");
    EXPECT_EQ(VtermRowText(*terminal, 0), "");
    EXPECT_EQ(Cell(0, 0).text, " ");
}

TEST_F(PresenterTest, AResizeRepaintsTheWholeScreen) {
    Start();
    for (int row = 0; row < 25; ++row) PutText(row, 0, "row " + std::to_string(row), 0x07);
    Present();

    // The terminal grows and loses what it showed, as some do on a resize.
    VtermResize(*terminal, 30, 100);
    VtermFeed(*terminal, "\x1b[H\x1b[2J");
    PresenterResize(30, 100);
    Present();
    for (int row = 0; row < 25; ++row) EXPECT_EQ(VtermRowText(*terminal, row), "row " + std::to_string(row));
    EXPECT_EQ(VtermRowText(*terminal, 27), "");
}

// The terminal grows: the new area shows the black of the clear, painted as blanks (not left at
// the terminal's default background), and the emulated screen is repainted. When it shrinks, the
// part that fits is repainted and nothing is painted outside the emulated screen.
TEST_F(PresenterTest, AGrownTerminalGetsTheClearInItsNewArea) {
    Start(25, 80);
    SetMode3();
    for (int row = 0; row < 25; ++row) PutText(row, 0, "row " + std::to_string(row), 0x1E);
    Present();

    VtermResize(*terminal, 30, 100);
    PresenterResize(30, 100);
    Present();
    for (int row = 0; row < 30; ++row) {
        for (int column = 0; column < 100; ++column) {
            if (row < 25 && column < 80) continue;
            const VtermCell cell = Cell(row, column);
            ASSERT_EQ(cell.text, " ") << row << "," << column;
            ASSERT_FALSE(cell.backgroundIsDefault) << row << "," << column;
            ASSERT_EQ(cell.background, ExpectedRgb(0)) << row << "," << column;
        }
    }
    EXPECT_EQ(VtermRowText(*terminal, 24), "row 24");
    EXPECT_EQ(Cell(24, 0).background, ExpectedRgb(1));

    // Smaller, then as large again: only the area beyond the smaller size is new.
    VtermResize(*terminal, 20, 60);
    PresenterResize(20, 60);
    const FrameGrammar shrunk = ParseFrame(Present());
    EXPECT_EQ(shrunk.glyphs, 20 * 60);
    VtermResize(*terminal, 30, 100);
    VtermFeed(*terminal, "\x1b[21;1Hstale");  // what the terminal kept there
    PresenterResize(30, 100);
    Present();
    EXPECT_EQ(VtermRowText(*terminal, 20), "row 20");
    EXPECT_EQ(Cell(27, 90).background, ExpectedRgb(0));

    // A terminal that was never cleared keeps what it showed around the program's cells.
    Start(25, 80);
    PutText(0, 0, "written", 0x07);
    Present();
    VtermResize(*terminal, 30, 100);
    PresenterResize(30, 100);
    EXPECT_EQ(ParseFrame(Present()).glyphs, 7);
    EXPECT_EQ(VtermRowText(*terminal, 0), "written");
}

// Whatever size a pty reports, a clear covers at most 1000x1000 cells, in pieces of bounded size.
TEST_F(PresenterTest, AHugeTerminalIsClearedOnlyAsFarAsAnyRealOne) {
    struct Sink {
        std::size_t bytes = 0;
        std::size_t writes = 0;
        std::size_t largestWrite = 0;
    };
    for (const int side : {1000, 10000, 65535}) {
        SCOPED_TRACE(side);
        VgaReset();
        Sink sink;
        PresenterSetup setup;
        setup.output = {&sink, [](void* user, const char*, std::size_t byteCount) {
                            auto* counts = static_cast<Sink*>(user);
                            counts->bytes += byteCount;
                            ++counts->writes;
                            counts->largestWrite = std::max(counts->largestWrite, byteCount);
                        }};
        setup.synchronizedUpdate = true;
        setup.terminalRows = side;
        setup.terminalColumns = side;
        PresenterStart(setup);
        SetMode3();
        PresenterPresent();
        EXPECT_GE(sink.bytes, 1000u * 1000u);
        EXPECT_LT(sink.bytes, 1000u * 1000u + 20000u);
        EXPECT_GT(sink.writes, 1u);
        EXPECT_LE(sink.largestWrite, 64u * 1024u + 16u);
    }
}

}  // namespace
