// A terminal of fewer rows than the emulated screen, as xterm's and VTE's default 80x24: the
// viewer's view is what the terminal shows, so every line of the file can be read and the moves
// go by what is shown; the intro's logo and credits are all seen. The real programs in a
// pseudo-terminal, read back through a terminal emulator.
#include <gtest/gtest.h>

#include <string>

#include "support/terminal_run.h"

namespace {
constexpr int kWaitMs = 5000;

const std::string kPageDown = "\x1b[6~";
const std::string kPageUp = "\x1b[5~";
const std::string kHome = "\x1b[H";
const std::string kEnd = "\x1b[F";
const std::string kDown = "\x1b[B";

std::string Lines(int count) {
    std::string text;
    for (int line = 1; line <= count; ++line) text += "Line " + std::to_string(line) + "\r\n";
    return text;
}

class ShortTerminal : public ::testing::Test {
protected:
    void TearDown() override {
        StopTerminal(run);
        RemoveTree(run.folder);
    }
    void Start(const char* program, int rows) {
        run.folder = MakeTempFolder();
        WriteFile(run.folder + "/QUOR.NFO", Lines(100));
        PtyOptions options;
        options.program = program;
        options.rows = rows;
        ASSERT_TRUE(StartInTerminal(run, options));
    }
    std::string Row(int row) { return VtermRowText(*run.screen, row); }
    bool Shows(int row, const std::string& text) {
        return WaitForScreen(
            run, [&](const VtermScreen& s) { return VtermRowText(s, row) == text; }, kWaitMs);
    }
    // After the key, the view's first and last rows.
    void ExpectKeyShows(const std::string& key, int lastRow, int first, int last) {
        SendKeys(run, key);
        ASSERT_TRUE(Shows(lastRow, "Line " + std::to_string(last))) << Row(lastRow);
        EXPECT_EQ(Row(2), "Line " + std::to_string(first));
    }

    TerminalRun run;
};

TEST_F(ShortTerminal, AtTwentyFourRowsTheViewIsWhatIsShownAndEndShowsTheLastLine) {
    Start("viewer", 24);
    ASSERT_TRUE(Shows(23, "Line 22"));
    EXPECT_NE(Row(0).find("[QUOR.NFO]"), std::string::npos);
    EXPECT_EQ(Row(1), "");
    ExpectKeyShows(kEnd, 23, 79, 100);
    ExpectKeyShows(kPageUp, 23, 57, 78);  // by the 22 rows shown
    ExpectKeyShows(kPageDown, 23, 79, 100);
    ExpectKeyShows(kHome, 23, 1, 22);
    ExpectKeyShows(kPageDown, 23, 23, 44);
    ExpectKeyShows(kDown, 23, 24, 45);
    EXPECT_EQ(run.screen->events.scrolledLines, 0);  // nothing written past the last row
    SendKeys(run, "q");
    ASSERT_TRUE(WaitForExit(run, kWaitMs));
    EXPECT_EQ(PtyExitCode(run.pty), 1);
}

TEST_F(ShortTerminal, AResizeBetweenTwentyFourAndTwentyFiveRowsIsTakenAtOnce) {
    Start("viewer", 24);
    ASSERT_TRUE(Shows(23, "Line 22"));
    ExpectKeyShows(kEnd, 23, 79, 100);
    // No key: the view follows the terminal by itself, the last line kept on the last row.
    ResizeTerminal(run, 80, 25);
    ASSERT_TRUE(Shows(24, "Line 100"));
    EXPECT_EQ(Row(2), "Line 78");
    ExpectKeyShows(kPageUp, 24, 55, 77);  // by the 23 rows of the full screen
    ResizeTerminal(run, 80, 24);
    ASSERT_TRUE(Shows(23, "Line 76"));
    EXPECT_EQ(Row(2), "Line 55");
    ExpectKeyShows(kEnd, 23, 79, 100);
}

TEST_F(ShortTerminal, TheIntroShowsItsLogoAndCreditsAtTwentyFourRows) {
    Start("intro", 24);
    // The wide logo is drawn: a glyph left of where the sweep's logo stands (from column 20).
    ASSERT_TRUE(WaitForScreen(
        run,
        [](const VtermScreen& s) {
            for (int row = 1; row <= 13; ++row) {
                if (VtermRowText(s, row).find_first_not_of(' ') < 19) return true;
            }
            return false;
        },
        20000));
    SendKeys(run, "x");
    ASSERT_TRUE(WaitForExit(run, 20000));
    EXPECT_EQ(PtyExitCode(run.pty), 0);
    EXPECT_EQ(Row(13).rfind("  coded by Zorvak", 0), 0U) << Row(13);
    for (int row = 1; row <= 12; ++row) EXPECT_NE(Row(row), "") << row;  // the wide logo, whole
    EXPECT_EQ(run.screen->events.scrolledLines, 0);
}
}  // namespace
