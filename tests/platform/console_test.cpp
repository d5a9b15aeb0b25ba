#include "platform/console.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/adapter.h"
#include "platform/adapter_testing.h"
#include "platform/host_seam.h"
#include "platform/pacing.h"
#include "support/headless.h"

namespace {
std::uint16_t Cell(int column, int row) {  // console positions, from 1
    return VgaLoadWord(kColourTextSegment, ((row - 1) * 80 + (column - 1)) * 2);
}

// Characters only, so a colour needs a check through Cell. A count that passes column 80 runs on
// into the next row.
std::string RowText(int row, int fromColumn, int count) {
    std::string text;
    for (int column = fromColumn; column < fromColumn + count; ++column) {
        text += static_cast<char>(LowByte(Cell(column, row)));
    }
    return text;
}

struct CursorPosition {
    int column;
    int row;
};
// Taken from the adapter, so the tests see where the cursor really went and not what the console
// believes.
CursorPosition Cursor() { return {VgaState().cursorColumn + 1, VgaState().cursorRow + 1}; }

class ConsoleTest : public ::testing::Test {
protected:
    void SetUp() override { PlatStartHeadless(); }
};

TEST_F(ConsoleTest, StartUpTakesTheScreenAndTheAttributeUnderTheCursor) {
    PlatStartHeadless();
    // Offset row 4, column 9 is console position (10, 5). ConInit takes its attribute from this
    // cell but drops the blink bit, so 0x9E becomes 0x1E.
    VgaStoreWord(kColourTextSegment, (4 * 80 + 9) * 2, 0x9E41);  // blinking yellow on blue
    VgaStateForTests().cursorRow = 4;
    VgaStateForTests().cursorColumn = 9;
    ConInit();
    EXPECT_EQ(ConState().attribute, 0x1E);
    EXPECT_EQ(ConState().screenWidth, 80);
    EXPECT_EQ(ConState().screenHeight, 25);
    EXPECT_EQ(Cell(10, 5), 0x9E41);  // nothing cleared
}

TEST_F(ConsoleTest, TextColourKeepsTheBackground) {
    struct Case {
        std::uint8_t before;
        int colour;
        std::uint8_t after;
    };
    // The background bits (0x70) stay, and the colour supplies the low four bits and blink (0x8F).
    // So 0x8A on 0x70 gives 0xFA, and 0x7F on 0x4F leaves 0x4F because its background bits are
    // ignored. In the 0x9F case ConInit has already dropped the blink, leaving 0x1F, which colour
    // 2 turns into 0x12.
    const Case cases[] = {{0x07, 15, 0x0F}, {0x17, 8, 0x18}, {0x70, 0x8A, 0xFA}, {0x9F, 2, 0x12}, {0x4F, 0x7F, 0x4F}};
    for (const Case& c : cases) {
        VgaStoreWord(kColourTextSegment, 0, MakeWord(c.before, ' '));
        VgaStateForTests().cursorRow = 0;
        VgaStateForTests().cursorColumn = 0;
        ConInit();
        ConSetTextColor(c.colour);
        EXPECT_EQ(ConState().attribute, c.after) << int(c.before);
    }
}

TEST_F(ConsoleTest, GotoOutsideTheWindowIsIgnored) {
    ConGotoXY(10, 5);
    // One coordinate out of range is enough to drop the whole move: nothing is clamped, and the
    // valid coordinate is not applied either.
    const CursorPosition ignored[] = {{0, 1}, {1, 0}, {81, 1}, {1, 26}, {-3, 4}};
    for (const CursorPosition& p : ignored) {
        ConGotoXY(p.column, p.row);
        EXPECT_EQ(Cursor().column, 10);
        EXPECT_EQ(Cursor().row, 5);
    }
    ConGotoXY(80, 25);
    EXPECT_EQ(Cursor().column, 80);
    EXPECT_EQ(Cursor().row, 25);
}

TEST_F(ConsoleTest, PercentSignsAndArguments) {
    struct Case {
        const char* format;
        const char* argument;  // none for a write without arguments
        const char* shown;
    };
    const Case cases[] = {
        {"%s", "a%$b%%c", "a%$b%%c"},  // an argument is never read as a format
        {"%$^%", nullptr, "%$^%"},     {"100%%", nullptr, "100%"},
        {"x%sy", nullptr, "xy"},  // no argument: nothing inserted, nothing read
        {"%d%i%n", nullptr, "%d%i%n"}, {"%", nullptr, "%"},
    };
    int row = 1;
    for (const Case& c : cases) {
        ConGotoXY(1, row);
        if (c.argument != nullptr) {
            ConWrite(c.format, c.argument);
        } else {
            ConWrite(c.format);
        }
        const std::string expected = c.shown;
        EXPECT_EQ(RowText(row, 1, static_cast<int>(expected.size()) + 1), expected + ' ') << c.format;
        ++row;
    }
}

TEST_F(ConsoleTest, WritesUseTheAttributeAndRunOn) {
    ConSetTextColor(10);
    ConGotoXY(3, 14);
    ConWrite("c");
    ConSetTextColor(2);
    ConWrite("oded");
    // Attribute above character: 'c' in colour 10, then 'o' in colour 2. Five characters from
    // column 3 leave the cursor at column 8.
    EXPECT_EQ(Cell(3, 14), 0x0A63);
    EXPECT_EQ(Cell(4, 14), 0x026F);
    EXPECT_EQ(Cursor().column, 8);
}

TEST_F(ConsoleTest, ControlBytes) {
    ConGotoXY(5, 3);
    // From (5, 3), "ab" ends at column 7. LF goes down without returning, so "cd" lands at columns
    // 7 and 8 of row 4. CR returns to column 1 for E, TAB fills column 2 and F column 3; after the
    // backspace G replaces F and the cursor stops at column 4.
    ConWrite("ab\ncd\rE\tF\a\bG");
    EXPECT_EQ(RowText(3, 5, 2), "ab");
    EXPECT_EQ(RowText(4, 1, 1), "E");
    EXPECT_EQ(RowText(4, 7, 2), "cd");
    EXPECT_EQ(LowByte(Cell(2, 4)), '\t');  // TAB is a glyph
    EXPECT_EQ(RowText(4, 3, 1), "G");      // BEL stores nothing, BS steps back over F
    EXPECT_EQ(Cursor().column, 4);
    EXPECT_EQ(Cursor().row, 4);
    ConGotoXY(1, 6);
    // At column 1 a backspace stays put and does not climb to the row above.
    ConWrite("\b");
    EXPECT_EQ(Cursor().column, 1);
}

TEST_F(ConsoleTest, WrapAndScrollAtTheBottom) {
    ConGotoXY(1, 1);
    ConWrite("top");
    ConGotoXY(1, 25);
    ConWrite("last");
    ConSetTextColor(4);
    ConGotoXY(80, 25);
    ConWrite("Z");  // the bottom-right cell: the window scrolls, the cursor goes to column 1
    EXPECT_EQ(Cursor().column, 1);
    EXPECT_EQ(Cursor().row, 25);
    EXPECT_EQ(RowText(24, 1, 4), "last");
    // Z was stored at (80, 25) before the scroll, which carried it up a row in its own colour.
    EXPECT_EQ(Cell(80, 24), 0x045A);
    EXPECT_EQ(Cell(1, 25), 0x0420);  // new bottom row blank in the attribute
    EXPECT_NE(RowText(1, 1, 3), "top");

    ConGotoXY(7, 25);
    ConWrite("\n");  // LF on the last row scrolls and keeps the column
    EXPECT_EQ(Cursor().column, 7);
    EXPECT_EQ(Cursor().row, 25);
    // The second scroll has moved "last" from row 24 to row 23.
    EXPECT_EQ(RowText(23, 1, 4), "last");

    ConGotoXY(79, 10);
    ConWrite("xyz");
    EXPECT_EQ(RowText(10, 79, 2), "xy");
    EXPECT_EQ(RowText(11, 1, 1), "z");
}

TEST_F(ConsoleTest, ClearWindowBlanksInTheAttribute) {
    ConGotoXY(40, 12);
    ConWrite("text");
    // Put straight into the adapter, so the clear has to cover cells the console never wrote.
    VgaStoreWord(kColourTextSegment, 0, 0x1234);
    ConSetTextColor(0x0E);
    ConClearWindow();
    for (int row = 1; row <= 25; ++row) {
        for (int column = 1; column <= 80; ++column) ASSERT_EQ(Cell(column, row), 0x0E20);
    }
    EXPECT_EQ(Cursor().column, 1);
    EXPECT_EQ(Cursor().row, 1);
}

TEST_F(ConsoleTest, CursorShapes) {
    ConGotoXY(4, 4);
    // The high byte is the cursor's first scan line and the low byte its last. Shape 0 hides it
    // through bit 5 of the first line, shape 1 is a full block and shape 2 the underline that a
    // mode set also gives.
    const std::uint16_t shapes[] = {0x2000, 0x0007, 0x0607};
    for (int shape = 0; shape < 3; ++shape) {
        ConSetCursorShape(shape);
        EXPECT_EQ(VgaState().cursorShape, shapes[shape]);
    }
    EXPECT_EQ(Cursor().column, 4);
}

TEST_F(ConsoleTest, KeysInOrderWithExtendedKeysInTwoReads) {
    PlatStartHeadless({{0, HostCharacter('a')}, {0, HostExtended(80)}, {0, HostCharacter(3)}, {0, HostCharacter('Q')}});
    EXPECT_EQ(ConReadKey(), 'a');
    EXPECT_EQ(ConReadKey(), 0);
    EXPECT_EQ(ConReadKey(), 80);
    EXPECT_EQ(ConReadKey(), 3);
    EXPECT_EQ(ConReadKey(), 'Q');
}

TEST_F(ConsoleTest, AKeyWaitsForItsTime) {
    PlatStartHeadless({{2500000, HostCharacter('k')}});
    EXPECT_EQ(ConReadKey(), 'k');
    EXPECT_EQ(PlatNowUs(), 2500000U);
}

// At the end of input a key wait counts as a key, every time, and the console says why.
TEST_F(ConsoleTest, EndOfInputIsAKeyEveryTime) {
    PlatStartHeadless({{0, HostExtended(80)}});
    EXPECT_EQ(ConReadKey(), 0);
    EXPECT_FALSE(ConInputEnded());
    EXPECT_EQ(ConReadKey(), 80);
    for (int wait = 0; wait < 3; ++wait) EXPECT_EQ(ConReadKey(), kConEndOfInputKey);
    EXPECT_TRUE(ConInputEnded());
}

// Keys already waiting are taken at once, the screen shown at most once per emulated frame while
// the program works through them; a key it has to wait for is preceded by a frame.
TEST_F(ConsoleTest, KeysWaitingAreTakenWithAtMostAFramePerRetrace) {
    std::vector<ScriptedKey> keys(1000, ScriptedKey{0, HostCharacter('x')});
    keys.push_back({2000000, HostCharacter('y')});
    PlatStartHeadless(keys);
    const std::string line(100, '$');
    for (int key = 0; key < 1000; ++key) {
        ASSERT_EQ(ConReadKey(), 'x');
        ConGotoXY(1, 1);
        ConWrite("%s", line.c_str());  // 0.7 ms of modelled time a key
    }
    const std::uint64_t elapsedUs = PlatNowUs();
    const std::uint64_t frames = HeadlessHost().presentCount;
    EXPECT_LE(frames, elapsedUs / kFramePeriodUs + 2);
    EXPECT_GE(frames + 1, elapsedUs / kFramePeriodUs);
    EXPECT_EQ(ConReadKey(), 'y');
    EXPECT_EQ(HeadlessHost().presentCount, frames + 1);
}

// A host that shows fewer rows than the screen: the console reports them, and a change of them
// read in a key wait goes to the program's handler, is shown, and is no key.
int shownRowsNow = 0;
int changesHandled = 0;

TEST_F(ConsoleTest, TheRowsShownAndTheirChangeGoToTheProgram) {
    PlatStartHeadless({{0, kHostResized}, {1000, HostCharacter('k')}});
    Host host = PlatHost();
    host.shownRows = [](void*) { return shownRowsNow; };
    PlatSetHost(host);
    for (const int shown : {24, 1}) {
        shownRowsNow = shown;
        EXPECT_EQ(ConShownRows(), shown);
    }
    for (const int whole : {0, 25, 40}) {  // all of the screen, or more than it
        shownRowsNow = whole;
        EXPECT_EQ(ConShownRows(), 25);
    }
    changesHandled = 0;
    ConSetShownRowsHandler([] { ++changesHandled; });
    const std::uint64_t framesBefore = HeadlessHost().presentCount;
    EXPECT_EQ(ConReadKey(), 'k');
    EXPECT_EQ(changesHandled, 1);
    EXPECT_GE(HeadlessHost().presentCount, framesBefore + 2);  // the change shown, then the wait's frame

    // Without a handler (the intro), a change is read past.
    PlatStartHeadless({{0, kHostResized}, {0, HostCharacter('m')}});
    EXPECT_EQ(ConReadKey(), 'm');
    EXPECT_EQ(changesHandled, 1);
}

TEST(ConsoleDeathTest, AHangUpEndsTheProgram) {
    // The statement runs in a child process, so the exit does not end the test program. The
    // platform is started inside it because this test has no fixture.
    EXPECT_EXIT(
        {
            PlatStartHeadless({{0, kHostHangUp}});
            ConReadKey();
        },
        ::testing::ExitedWithCode(1), "");
}

TEST_F(ConsoleTest, DelayLastsItsMilliseconds) {
    const std::uint64_t start = PlatNowUs();
    ConDelay(5);
    EXPECT_EQ(PlatNowUs() - start, 5000U);
    // A delay of 0 must return without moving the clock, not even to the next frame.
    ConDelay(0);
    EXPECT_EQ(PlatNowUs() - start, 5000U);
}

TEST_F(ConsoleTest, WritesCostModelledTimeSleptOffInFrames) {
    const std::uint64_t start = PlatNowUs();
    const std::uint64_t framesBefore = HeadlessHost().presentCount;
    // Forty characters from column 20 end at column 59, so no write wraps or scrolls.
    const std::string line(40, '$');
    for (int i = 0; i < 1000; ++i) {
        ConGotoXY(20, 2);
        ConWrite("%s", line.c_str());
    }
    const std::uint64_t elapsedUs = PlatNowUs() - start;
    // Exact equality: the characters alone are charged, the cursor moves cost nothing, and the
    // presented frames add no time of their own.
    EXPECT_EQ(elapsedUs, 1000 * 40 * kConCharacterCostNs / 1000);
    const std::uint64_t frames = HeadlessHost().presentCount - framesBefore;
    const std::uint64_t expectedFrames = elapsedUs / kFramePeriodUs;
    EXPECT_GE(frames + 1, expectedFrames);
    EXPECT_LE(frames, expectedFrames + 1);
}
}  // namespace
