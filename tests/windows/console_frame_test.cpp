/*
 * Checks how the emulated VGA text screen becomes what a console window is given to draw: spans of
 * changed cells, a clear of the whole window, the cursor and the row for the prompt. The tests
 * change the adapter through memory stores and int 10h, then read the result. The fixture keeps
 * one screen and one frame through a test, so a build depends on the builds before it and the
 * order of stores, resizes and builds matters.
 */
#include "host/windows/console_frame.h"

#include <gtest/gtest.h>

#include <memory>

#include "platform/adapter.h"

namespace {

// A cell is two bytes, glyph low and attribute high, in rows of 80: row 3, column 10 is cell 250,
// at offset 500.
void Store(int row, int column, std::uint8_t glyph, std::uint8_t attribute) {
    VgaStoreWord(kColourTextSegment, (row * 80 + column) * 2, MakeWord(attribute, glyph));
}

void SetMode3() {
    VideoRegisters regs;
    regs.ax = 0x0003;
    VgaInt10(regs);
}

// Function 2 takes the row in DH and the column in DL; function 1 takes the shape in CX, its first
// line in the high byte and its last in the low.
void SetCursor(int row, int column, std::uint16_t shape) {
    VideoRegisters regs;
    regs.ax = 0x0200;
    regs.dx = MakeWord(static_cast<std::uint8_t>(row), static_cast<std::uint8_t>(column));
    VgaInt10(regs);
    regs.ax = 0x0100;
    regs.cx = shape;
    VgaInt10(regs);
}

class WinFrameTest : public ::testing::Test {
protected:
    void SetUp() override {
        VgaReset();
        // The count is read after the reset, so only a mode set made later by the test is new to
        // the screen.
        WinScreenStart(*screen, WinWindow{25, 80}, VgaState().modeSetCount);
    }
    // Every call refills the same frame, so a reference kept from an earlier call shows the latest
    // build.
    const WinFrame& Build() {
        WinFrameBuild(VgaState(), *screen, *frame);
        return *frame;
    }
    WinCell At(int row, int column) const { return frame->cells[row * frame->columns + column]; }

    std::unique_ptr<WinScreen> screen = std::make_unique<WinScreen>();
    std::unique_ptr<WinFrame> frame = std::make_unique<WinFrame>();
};

TEST_F(WinFrameTest, TheConsoleAsFoundIsLeftAloneUntilTheProgramWrites) {
    EXPECT_EQ(Build().spanCount, 0);
    EXPECT_FALSE(frame->clearWindow);
}

TEST_F(WinFrameTest, AWrittenCellIsItsGlyphAndItsColoursWithoutBlink) {
    Store(3, 10, 0x01, 0x9E);  // a smiley, yellow on blue, blinking
    const WinFrame& f = Build();
    ASSERT_EQ(f.spanCount, 1);
    EXPECT_EQ(f.spans[0].row, 3);
    EXPECT_EQ(f.spans[0].column, 10);
    EXPECT_EQ(f.spans[0].count, 1);
    EXPECT_EQ(At(3, 10).character, 0x263A);
    // 0x9E without bit 7, the blink bit, is 0x1E.
    EXPECT_EQ(At(3, 10).attribute, 0x1E);
}

TEST_F(WinFrameTest, OnlyWhatChangedIsWrittenAndNeverACellTheProgramLeftAlone) {
    for (int column = 0; column < 5; ++column) Store(0, column, 'a', 0x07);
    for (int column = 6; column < 9; ++column) Store(0, column, 'b', 0x07);
    const WinFrame& f = Build();
    ASSERT_EQ(f.spanCount, 2);  // column 5 was never written: it splits the row
    EXPECT_EQ(f.spans[0].count, 5);
    EXPECT_EQ(f.spans[1].column, 6);
    EXPECT_EQ(f.spans[1].count, 3);
    EXPECT_EQ(Build().spanCount, 0);
    Store(0, 2, 'c', 0x07);
    Store(0, 3, 'a', 0x07);  // written again as it was
    ASSERT_EQ(Build().spanCount, 1);
    EXPECT_EQ(frame->spans[0].column, 2);
    EXPECT_EQ(frame->spans[0].count, 1);
}

TEST_F(WinFrameTest, AModeSetOrAScreenBlankedInOneAttributeClearsTheWholeWindow) {
    SetMode3();
    EXPECT_TRUE(Build().clearWindow);
    EXPECT_EQ(frame->clearCell, (WinCell{0x20, 0x07}));
    EXPECT_EQ(frame->spanCount, 0);  // every cell is the clear's blank
    EXPECT_FALSE(Build().clearWindow);

    // No mode set this time: all 2000 cells hold a space in 0x1F, and that alone must give a
    // clear.
    for (int cell = 0; cell < 80 * 25; ++cell) Store(cell / 80, cell % 80, ' ', 0x1F);
    EXPECT_TRUE(Build().clearWindow);
    EXPECT_EQ(frame->clearCell, (WinCell{0x20, 0x1F}));
    EXPECT_FALSE(Build().clearWindow);  // still blank in that attribute: nothing new
}

TEST_F(WinFrameTest, ASmallerWindowShowsTheTopLeftCornerAndAResizeRepaints) {
    WinScreenResize(*screen, WinWindow{10, 40});
    Store(2, 39, 'x', 0x07);
    Store(2, 40, 'y', 0x07);
    Store(12, 0, 'z', 0x07);
    // The window holds rows 0 to 9 and columns 0 to 39, so of the three cells only the x at row 2,
    // column 39 is inside.
    ASSERT_EQ(Build().spanCount, 1);
    EXPECT_EQ(frame->spans[0].column, 39);
    WinScreenResize(*screen, WinWindow{25, 80});
    EXPECT_EQ(Build().spanCount, 2);  // everything written, shown before or not: row 2's two cells, row 12's

    SetMode3();
    Build();
    Store(1, 1, 'w', 0x07);
    Build();
    WinScreenResize(*screen, WinWindow{30, 100});
    EXPECT_TRUE(Build().clearWindow) << "the grown window is cleared as the mode set left it";
    EXPECT_EQ(frame->spanCount, 1);
}

// The row and column are compared only where the cursor is visible, the size only where it is
// above 1.
struct CursorCase {
    const char* name;
    int row;
    int column;
    std::uint16_t shape;
    bool visible;
    int sizePercent;
};

TEST(WinCursor, TheEmulatedCursorsPlaceVisibilityAndSize) {
    // The sizes agree with lines covered out of the character's height: 6 to 7 of eight is 25
    // percent, 0 to 7 is 100, and 14 to 15 of sixteen is 12.5, cut to 12.
    const CursorCase cases[] = {
        {"the normal underline", 5, 7, 0x0607, true, 25},
        {"a solid block", 5, 7, 0x0007, true, 100},
        {"off", 5, 7, 0x2000, false, 12},
        {"a start below its end", 5, 7, 0x0706, false, 1},
        {"two lines of sixteen", 5, 7, 0x0E0F, true, 12},
        {"below the screen", 25, 0, 0x0607, false, 25},
        {"right of the window", 5, 70, 0x0607, false, 25},
    };
    for (const CursorCase& c : cases) {
        VgaReset();
        SetCursor(c.row, c.column, c.shape);
        // The window is 60 columns wide, so column 70 is on the 80-column screen but outside the
        // window.
        const WinCursor cursor = WinCursorOf(VgaState(), WinWindow{25, 60});
        EXPECT_EQ(cursor.visible, c.visible) << c.name;
        if (c.visible) {
            EXPECT_EQ(cursor.row, c.row) << c.name;
            EXPECT_EQ(cursor.column, c.column) << c.name;
        }
        if (c.sizePercent > 1) {
            EXPECT_EQ(cursor.sizePercent, c.sizePercent) << c.name;
        }
    }
}

TEST(WinPrompt, ThePromptGoesBelowARowThatShowsSomething) {
    VgaReset();
    SetCursor(13, 30, 0x2000);
    EXPECT_EQ(WinPromptRow(VgaState(), WinWindow{25, 80}), 13) << "nothing written on the cursor's row";
    Store(13, 5, ' ', 0x07);
    EXPECT_EQ(WinPromptRow(VgaState(), WinWindow{25, 80}), 13) << "a blank on black";
    // A space counts as showing something once its background is not black: 0x17 has background 1,
    // 0x07 has 0.
    Store(13, 6, ' ', 0x17);
    EXPECT_EQ(WinPromptRow(VgaState(), WinWindow{25, 80}), 14) << "a blank on blue";
    VgaReset();
    SetCursor(24, 79, 0x0607);
    Store(24, 0, 'x', 0x07);
    EXPECT_EQ(WinPromptRow(VgaState(), WinWindow{25, 80}), 25) << "one past the window's last row";
}

}  // namespace
