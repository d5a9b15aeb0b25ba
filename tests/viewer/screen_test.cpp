// The text screen driver on the emulated adapter: BIOS request sequences, window clipping, and
// rectangle scrolls checked cell by cell against the whole of text memory.
#include "viewer/screen.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/adapter.h"
#include "support/headless.h"
#include "viewer/app.h"

namespace {

// Each cell is two bytes, so row 1, column 2 of an 80-column screen lies at offset (80 + 2) * 2 =
// 164. It reads the colour segment only, so checks on mono memory load their words directly.
std::uint16_t CellAt(int row, int column, int columns = 80) {
    return VgaLoadWord(kColourTextSegment, (row * columns + column) * 2);
}

// A distinct word in every cell of the first 4000, so any stray move or store shows.
std::uint16_t Pattern(int cell) { return static_cast<std::uint16_t>(0x4100 + cell * 7); }

// Writes past the driver, straight into colour memory. The last word is 0x4100 + 3999 * 7 = 44633,
// which fits in 16 bits, so no two cells share a value. 4000 cells also cover an 80 by 50 screen.
void FillPattern() {
    for (int cell = 0; cell < 4000; ++cell) VgaStoreWord(kColourTextSegment, cell * 2, Pattern(cell));
}

// Colour memory comes first, so a byte at a colour offset has the same index in the snapshot and
// tests can patch expected cells in place. Mono memory follows, so a store into the wrong segment
// also breaks the comparison.
std::vector<std::uint8_t> TextSnapshot() {
    const AdapterState& state = VgaState();
    std::vector<std::uint8_t> bytes(state.colourText, state.colourText + kTextWindowBytes);
    bytes.insert(bytes.end(), state.monoText, state.monoText + kTextWindowBytes);
    return bytes;
}

class ScreenTest : public ::testing::Test {
protected:
    void SetUp() override {
        PlatStartHeadless();
        ViewerReset();
        ScrSetMode(3, 25);
        // The mode set above logs requests of its own. Clearing them last lets a test count
        // exactly the requests it causes.
        VgaClearRequestLog();
    }
};

// rows is what the test asks for and recordedRows what the driver must settle on. They differ
// where the request is neither 43 nor 50: 30 rows must end up as 25.
struct ModeCase {
    std::uint16_t mode;
    std::int16_t rows;
    std::vector<BiosRequest> requests;  // ax and bx of each request, in order
    std::int16_t recordedRows;
    std::uint16_t segment;
};

TEST_F(ScreenTest, SetModeIssuesTheRequestsForEachRowCount) {
    const std::vector<ModeCase> cases = {
        {3, 25, {{0x0003, 0x0000}, {0x1202, 0x0030}, {0x1114, 0x0000}}, 25, kColourTextSegment},
        {3, 43, {{0x0003, 0x0000}, {0x1112, 0x0000}}, 43, kColourTextSegment},
        {3, 50, {{0x0003, 0x0000}, {0x1202, 0x0030}, {0x1112, 0x0000}}, 50, kColourTextSegment},
        {3, 30, {{0x0003, 0x0000}, {0x1202, 0x0030}, {0x1114, 0x0000}}, 25, kColourTextSegment},
        {7, 25, {{0x0007, 0x0000}, {0x1202, 0x0030}, {0x1114, 0x0000}}, 25, kMonoTextSegment},
        // Only the low byte of the mode reaches AL; the segment choice compares all 16 bits.
        {0x0107, 25, {{0x0007, 0x0000}, {0x1202, 0x0030}, {0x1114, 0x0000}}, 25, kColourTextSegment},
    };
    for (const ModeCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << ", rows " << c.rows);
        // The cases share one fixture, so without this the log would still hold the requests of
        // the case before.
        VgaClearRequestLog();
        // Leaves an unusual attribute and a small window behind, so the checks at the end of the
        // loop pass only if ScrSetMode resets both.
        ScrSetAttribute(0x1E);
        ScrSetWindow(Rect{2, 3, 4, 5});
        ScrSetMode(c.mode, c.rows);

        const std::vector<BiosRequest>& log = VgaState().biosLog;
        // Stops the test on a length mismatch, because the loop below indexes both lists with one
        // counter.
        ASSERT_EQ(log.size(), c.requests.size());
        for (std::size_t i = 0; i < log.size(); ++i) {
            EXPECT_EQ(log[i].ax, c.requests[i].ax) << "request " << i;
            EXPECT_EQ(log[i].bx, c.requests[i].bx) << "request " << i;
        }
        const ScreenState& state = ScrState();
        // The mode is recorded with all 16 bits: 0x0107 is kept here although its first request
        // carries 0x0007.
        EXPECT_EQ(state.videoMode, c.mode);
        EXPECT_EQ(state.columns, 80);
        EXPECT_EQ(state.rows, c.recordedRows);
        EXPECT_EQ(state.videoBase.segment, c.segment);
        EXPECT_EQ(state.videoBase.offset, 0);
        EXPECT_EQ(state.window.top, 0);
        EXPECT_EQ(state.window.left, 0);
        // The window must span the rows the driver settled on, not those asked for, so the 30-row
        // case expects a height of 25.
        EXPECT_EQ(state.window.height, c.recordedRows);
        EXPECT_EQ(state.window.width, 80);
        EXPECT_EQ(state.attribute, 7);
    }
}

// Looks at the adapter's own row count rather than the driver's record, and goes from 50 back to
// 25 so that a tall mode is seen to be undone.
TEST_F(ScreenTest, SetModeShowsTheChosenRowsOnTheAdapter) {
    ScrSetMode(3, 50);
    EXPECT_EQ(VgaState().rows, 50);
    ScrSetMode(3, 25);
    EXPECT_EQ(VgaState().rows, 25);
}

TEST_F(ScreenTest, SetAttributeReturnsThePreviousOne) {
    // 7 is the attribute that ScrSetMode left in SetUp.
    EXPECT_EQ(ScrSetAttribute(3), 7);
    EXPECT_EQ(ScrSetAttribute(0x4F), 3);
    EXPECT_EQ(ScrState().attribute, 0x4F);
}

TEST_F(ScreenTest, SetCursorLoadsItsOwnRegisters) {
    ScrSetCursor(0x0105, 0x0240);  // only the low bytes reach DH and DL
    ScrHideCursor();
    // Taken after both calls, so entry 0 is the cursor move and entry 1 the hide.
    const std::vector<BiosRequest>& log = VgaState().biosLog;
    ASSERT_EQ(log.size(), 2U);
    // Only the high bytes of AX and BX are compared, which leaves the driver free to put anything
    // in the low ones.
    EXPECT_EQ(log[0].ax >> 8, 0x02);
    EXPECT_EQ(log[0].bx >> 8, 0x00);
    // Row 0x0105 is cut to 0x05 and column 0x0240 to 0x40, which gives 0x0540.
    EXPECT_EQ(log[0].dx, 0x0540);
    EXPECT_EQ(log[1].ax >> 8, 0x02);
    EXPECT_EQ(log[1].bx >> 8, 0x00);
    EXPECT_EQ(log[1].dx, 26 << 8);  // row 26, column 0: off a 25-row screen
    EXPECT_EQ(VgaState().cursorRow, 26);
    EXPECT_EQ(VgaState().cursorColumn, 0);
}

// With 50 rows the hidden cursor must go to row 51. A fixed row 26 would pass the test above but
// be visible here.
TEST_F(ScreenTest, HideCursorFollowsTheRecordedRows) {
    ScrSetMode(3, 50);
    VgaClearRequestLog();
    ScrHideCursor();
    ASSERT_EQ(VgaState().biosLog.size(), 1U);
    EXPECT_EQ(VgaState().biosLog[0].dx, 51 << 8);  // rows + 1
}

// result is what ScrPutChar must return: 1 for a stored cell, 0 for a clipped one. The two screen
// positions are read only when it is 1.
struct PutCase {
    std::int16_t row;
    std::int16_t column;
    int result;
    int screenRow;  // where the cell lands when written
    int screenColumn;
};

TEST_F(ScreenTest, PutCharIsPlacedAndClippedByTheWindow) {
    const std::vector<PutCase> cases = {
        {0, 0, 1, 2, 0},  {22, 77, 1, 24, 77}, {5, 10, 1, 7, 10},    {0, 78, 0, 0, 0},  {23, 0, 0, 0, 0},
        {-1, 0, 0, 0, 0}, {0, -1, 0, 0, 0},    {-32768, 0, 0, 0, 0}, {22, 78, 0, 0, 0},
    };
    for (const PutCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "row " << c.row << ", column " << c.column);
        FillPattern();
        // The window starts at screen row 2, so its last cell (22, 77) lands on screen row 24. Row
        // -1 and column 78 would still be real cells of the screen, so only clipping against the
        // window can refuse them.
        ScrSetWindow(Rect{2, 0, 23, 78});
        ScrSetAttribute(0x13);
        std::vector<std::uint8_t> expected = TextSnapshot();
        // A cell holds the character in its low byte and the attribute in the next. A refused call
        // leaves the expected bytes as they were, so the comparison then demands that nothing
        // changed.
        if (c.result == 1) {
            const std::size_t at = static_cast<std::size_t>((c.screenRow * 80 + c.screenColumn) * 2);
            expected[at] = 'x';
            expected[at + 1] = 0x13;
        }
        EXPECT_EQ(ScrPutChar(c.row, c.column, 'x'), c.result);
        EXPECT_TRUE(TextSnapshot() == expected);
    }
}

TEST_F(ScreenTest, PutCharStoresEveryByteUnchangedWithTheLowAttributeByte) {
    // Only 0x34 may reach the cell, as its high byte: storing 0xF9 must give 0x34F9.
    ScrSetAttribute(0x1234);
    // 0x09 and 0x0D must be stored as characters, not acted on as tab and return. 0xF9 and 0xFF
    // are negative where char is signed, so a sign extension on the way would spoil the attribute
    // byte.
    for (int byte : {0x00, 0x09, 0x0D, 0xF9, 0xFF}) {
        ASSERT_EQ(ScrPutChar(1, 2, static_cast<char>(byte)), 1);
        EXPECT_EQ(CellAt(1, 2), 0x3400 | byte);
    }
}

TEST_F(ScreenTest, PutStringIsCutAtTheWindowsRightEdge) {
    struct Case {
        Rect window;
        std::int16_t row;
        std::int16_t column;
        const char* text;
        int written;
    };
    // The count written is the smaller of the text length and the room left: from column 75 in a
    // window 78 wide, "abcdef" keeps 3 characters. A row outside the window writes none.
    const std::vector<Case> cases = {
        {{0, 0, 25, 80}, 0, 70, "abcdefghijklmno", 10},
        {{0, 0, 25, 80}, 3, 0, "", 0},
        {{0, 0, 25, 80}, 3, 4, "short", 5},
        {{2, 0, 23, 78}, 0, 75, "abcdef", 3},
        {{2, 0, 23, 78}, 22, 0, "last", 4},
        {{2, 0, 23, 78}, 23, 0, "below", 0},
        {{2, 0, 23, 78}, -1, 0, "above", 0},
        {{2, 0, 23, 78}, 0, 78, "right", 0},
        {{5, 10, 3, 4}, 2, 1, "\x09\x0D\xC4\xF9", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "row " << c.row << ", column " << c.column << ", \"" << c.text << "\"");
        FillPattern();
        ScrSetWindow(c.window);
        ScrSetAttribute(0x0B);
        std::vector<std::uint8_t> expected = TextSnapshot();
        for (int i = 0; i < c.written; ++i) {
            // For the last case the first cell is (5 + 2) * 80 + 10 + 1 = 571, and three
            // characters fit before the window's width of 4 is used up.
            const int cell = (c.window.top + c.row) * 80 + c.window.left + c.column + i;
            expected[static_cast<std::size_t>(cell * 2)] = static_cast<std::uint8_t>(c.text[i]);
            expected[static_cast<std::size_t>(cell * 2 + 1)] = 0x0B;
        }
        EXPECT_EQ(ScrPutString(c.row, c.column, c.text), c.written);
        EXPECT_TRUE(TextSnapshot() == expected);
    }
}

// What a scroll of rect by (rowShift, columnShift) must leave in every cell of the screen: inside
// the rectangle the cell the shifted content came from, or a blank; outside, the old cell.
std::vector<std::uint16_t> ExpectedAfterScroll(Rect rect, int rowShift, int columnShift, std::uint16_t blank) {
    std::vector<std::uint16_t> cells(4000);
    for (int cell = 0; cell < 4000; ++cell) {
        // Position relative to the rectangle; a negative value means the cell lies above it or to
        // its left.
        const int i = cell / 80 - rect.top;
        const int j = cell % 80 - rect.left;
        cells[static_cast<std::size_t>(cell)] = Pattern(cell);
        if (i < 0 || i >= rect.height || j < 0 || j >= rect.width) continue;
        // Works back from the destination: with a row shift of 1, row 1 takes what row 0 held, and
        // row 0 would need row -1, so it turns blank. Plain int keeps a shift of -32768 from
        // overflowing.
        const int fromI = i - rowShift;
        const int fromJ = j - columnShift;
        const bool inside = fromI >= 0 && fromI < rect.height && fromJ >= 0 && fromJ < rect.width;
        cells[static_cast<std::size_t>(cell)] = inside ? Pattern((rect.top + fromI) * 80 + rect.left + fromJ) : blank;
    }
    return cells;
}

TEST_F(ScreenTest, ScrollRectMovesContentAndBlanksWhatIsUncovered) {
    const Rect rect{3, 5, 6, 10};
    // The shifts go up to and beyond the rectangle's 6 by 10 size. {5, 9} leaves one cell of
    // content, moved from the top left corner to the bottom right; {6, 0} and {0, 10} leave none.
    const std::vector<std::pair<int, int>> shifts = {
        {0, 0}, {1, 0},  {-1, 0},  {0, 1},    {0, -1},  {3, -2},   {-2, 4},     {5, 9},
        {6, 0}, {0, 10}, {100, 0}, {-100, 0}, {0, 100}, {0, -100}, {-32768, 0}, {1, -32768},
    };
    for (const auto& [rowShift, columnShift] : shifts) {
        SCOPED_TRACE(testing::Message() << "shift " << rowShift << ", " << columnShift);
        FillPattern();
        // Uncovered cells must be spaces in the current attribute, hence the blank 0x4E20 expected
        // below.
        ScrSetAttribute(0x4E);
        ScrScrollRect(rect, static_cast<std::int16_t>(rowShift), static_cast<std::int16_t>(columnShift));
        const std::vector<std::uint16_t> expected = ExpectedAfterScroll(rect, rowShift, columnShift, 0x4E20);
        for (int cell = 0; cell < 4000; ++cell) {
            ASSERT_EQ(CellAt(cell / 80, cell % 80), expected[static_cast<std::size_t>(cell)])
                << "row " << cell / 80 << ", column " << cell % 80;
        }
    }
}

TEST_F(ScreenTest, ScrollOfTheViewRectangleLeavesTheEdgeColumnsAlone) {
    // On an 80-column screen this leaves rows 0 and 1 and columns 78 and 79 outside, so a scroll
    // that moved whole screen rows would be caught. A shift of 23 equals the height and blanks the
    // rectangle.
    const Rect view{2, 0, 23, 78};
    for (const auto& [rowShift, columnShift] : std::vector<std::pair<int, int>>{{-1, 0}, {23, 0}, {0, -1}, {0, 1}}) {
        SCOPED_TRACE(testing::Message() << "shift " << rowShift << ", " << columnShift);
        FillPattern();
        ScrSetAttribute(3);
        ScrScrollRect(view, static_cast<std::int16_t>(rowShift), static_cast<std::int16_t>(columnShift));
        const std::vector<std::uint16_t> expected = ExpectedAfterScroll(view, rowShift, columnShift, 0x0320);
        for (int cell = 0; cell < 4000; ++cell) {
            ASSERT_EQ(CellAt(cell / 80, cell % 80), expected[static_cast<std::size_t>(cell)])
                << "row " << cell / 80 << ", column " << cell % 80;
        }
    }
}

TEST_F(ScreenTest, ClearRectBlanksOnlyTheRectangle) {
    FillPattern();
    ScrSetAttribute(0x70);
    // Covers cells 80 to 1999. The checks below look at the row before it and at cell 2000, the
    // first one after it, for a clear that runs over either end.
    ScrClearRect(Rect{1, 0, 24, 80});
    for (int column = 0; column < 80; ++column) EXPECT_EQ(CellAt(0, column), Pattern(column));
    for (int cell = 80; cell < 2000; ++cell) ASSERT_EQ(CellAt(cell / 80, cell % 80), 0x7020) << cell;
    EXPECT_EQ(CellAt(25, 0), Pattern(2000));
}

TEST_F(ScreenTest, ClearScreenIgnoresTheWindow) {
    for (int rows : {25, 50}) {
        SCOPED_TRACE(testing::Message() << rows << " rows");
        ScrSetMode(3, static_cast<std::int16_t>(rows));
        FillPattern();
        // Far smaller than the screen, so a clear limited to the window would leave pattern cells
        // behind.
        ScrSetWindow(Rect{2, 0, 3, 4});
        ScrSetAttribute(0x17);
        ScrClearScreen();
        const int cells = rows * 80;
        for (int cell = 0; cell < cells; ++cell) ASSERT_EQ(CellAt(cell / 80, cell % 80), 0x1720) << cell;
        // With 25 rows, cell 2000 must keep its pattern. With 50 rows the screen takes up all 4000
        // filled cells, so no pattern cell is left to check.
        if (cells < 4000) {
            EXPECT_EQ(CellAt(cells / 80, 0), Pattern(cells));
        }
    }
}

TEST_F(ScreenTest, MonoModeWritesTheMonoTextMemory) {
    ScrSetMode(7, 25);
    // Copied after the mode change, so only the writes below can make the final comparison fail.
    const std::vector<std::uint8_t> colour(VgaState().colourText, VgaState().colourText + kTextWindowBytes);
    ASSERT_EQ(ScrPutString(1, 1, "mono"), 4);
    ScrClearRect(Rect{3, 0, 1, 80});
    // ScrSetMode left attribute 7, so the 'm' at row 1, column 1 reads 0x076D.
    EXPECT_EQ(VgaLoadWord(kMonoTextSegment, (80 + 1) * 2), 0x0700 | 'm');
    EXPECT_TRUE(std::memcmp(VgaState().colourText, colour.data(), colour.size()) == 0);
}

TEST_F(ScreenTest, SizesBelowZeroChangeNothing) {
    // A height or width of zero or less makes the rectangle empty, even when the other side is a
    // normal size.
    const std::vector<Rect> rects = {
        {0, 0, -5, 80}, {0, 0, 5, -3}, {2, 0, -32768, -32768}, {0, 0, 0, 80}, {0, 0, 5, 0}};
    for (const Rect& rect : rects) {
        SCOPED_TRACE(testing::Message() << "rect " << rect.top << ", " << rect.left << ", " << rect.height << ", "
                                        << rect.width);
        FillPattern();
        const std::vector<std::uint8_t> before = TextSnapshot();
        ScrScrollRect(rect, 1, 1);
        // The most negative shifts, paired with sizes as low as -32768, must not turn into a large
        // positive count.
        ScrScrollRect(rect, -32768, -32768);
        ScrClearRect(rect);
        EXPECT_TRUE(TextSnapshot() == before);
        // An empty window contains no position, so even (0, 0) is refused.
        ScrSetWindow(rect);
        EXPECT_EQ(ScrPutChar(0, 0, 'x'), 0);
        EXPECT_EQ(ScrPutString(0, 0, "x"), 0);
        EXPECT_TRUE(TextSnapshot() == before);
    }
}

TEST_F(ScreenTest, RectanglesOffTheScreenStayInsideTextMemory) {
    // Off the top: every offset is negative, so nothing at all is stored.
    FillPattern();
    const std::vector<std::uint8_t> before = TextSnapshot();
    // The last cell of this rectangle is row -11, column 79, at offset (-880 + 79) * 2 = -1602.
    ScrClearRect(Rect{-30, 0, 20, 80});
    ScrScrollRect(Rect{-30, -5, 20, 80}, 3, -2);
    EXPECT_TRUE(TextSnapshot() == before);

    // As large as a Rect can be: the colour window ends up blank, the mono window is untouched.
    const std::vector<std::uint8_t> mono(VgaState().monoText, VgaState().monoText + kTextWindowBytes);
    ScrSetAttribute(0x07);
    ScrClearRect(Rect{0, 0, 32767, 32767});
    // The rectangle starts far beyond text memory, so the blanks left by the clear above must
    // survive it.
    ScrScrollRect(Rect{32767, 32767, 32767, 32767}, -32768, 32767);
    for (int cell = 0; cell < 16384; ++cell) ASSERT_EQ(VgaLoadWord(kColourTextSegment, cell * 2), 0x0720) << cell;
    EXPECT_TRUE(std::memcmp(VgaState().monoText, mono.data(), mono.size()) == 0);

    // A window far off the screen refuses nothing the driver can check, and the store is dropped.
    ScrSetWindow(Rect{32767, 32767, 10, 10});
    // Row 9 is the last row of the window and the 8 characters fit its width of 10, so the driver
    // reports 8 written although no cell changes.
    EXPECT_EQ(ScrPutString(9, 0, "far away"), 8);
    for (int cell = 0; cell < 16384; ++cell) ASSERT_EQ(VgaLoadWord(kColourTextSegment, cell * 2), 0x0720) << cell;
}

}  // namespace
