// The intro as a user runs it: the real program in a pseudo-terminal, read back through a
// terminal emulator.
#include <gtest/gtest.h>

#include <signal.h>
#include <time.h>

#include <cstdlib>
#include <string>

#include "support/sanitizer.h"
#include "support/terminal_run.h"

namespace {
constexpr VtermRgb kDarkGrey{0x55, 0x55, 0x55};
constexpr VtermRgb kGreen{0x00, 0xAA, 0x00};
constexpr VtermRgb kLightGreen{0x55, 0xFF, 0x55};
constexpr int kShowMs = 20000;  // the show lasts about 7 s before its key wait

const std::string kCredits = "coded by Zorvak";

double NowSeconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

bool WideLogoShown(const VtermScreen& screen) {
    // The wide logo's first row is drawn, in dark grey, once the sweep is over.
    for (int column = 0; column < 80; ++column) {
        const VtermCell cell = VtermCellAt(screen, 1, column);
        if (!cell.text.empty() && cell.text != " ") return cell.foreground == kDarkGrey;
    }
    return false;
}

bool CreditsShown(const VtermScreen& screen) { return VtermRowText(screen, 13).find(kCredits) != std::string::npos; }

class IntroScenario : public ::testing::Test {
protected:
    void SetUp() override { run.folder = MakeTempFolder(); }
    void TearDown() override {
        StopTerminal(run);
        RemoveTree(run.folder);
    }
    void Start(std::vector<std::string> extraEnvironment = {}) {
        PtyOptions options;
        options.program = "intro";
        for (std::string& entry : extraEnvironment) options.environment.push_back(std::move(entry));
        ASSERT_TRUE(StartInTerminal(run, options));
    }
    TerminalRun run;
};

TEST_F(IntroScenario, FinalScreenAndTheShellAfterIt) {
    Start();
    ASSERT_TRUE(WaitForScreen(run, WideLogoShown, kShowMs));
    PtyPump(run.pty, 1500);  // the fade-in
    EXPECT_FALSE(run.pty.exited);
    SendKeys(run, "x");
    ASSERT_TRUE(WaitForExit(run, 5000));
    EXPECT_EQ(PtyExitCode(run.pty), 0);
    const VtermScreen& screen = *run.screen;
    ASSERT_TRUE(CreditsShown(screen));
    const std::size_t credits = VtermRowText(screen, 13).find(kCredits);
    EXPECT_EQ(credits, 2U);  // column 3 of the console
    const VtermRgb colours[] = {kLightGreen, kGreen,      kGreen, kGreen, kGreen, kGreen, kLightGreen, kGreen,
                                kGreen,      kLightGreen, kGreen, kGreen, kGreen, kGreen, kGreen};
    for (std::size_t i = 0; i < kCredits.size(); ++i) {
        if (kCredits[i] == ' ') continue;
        EXPECT_EQ(VtermCellAt(screen, 13, static_cast<int>(2 + i)).foreground, colours[i]) << i;
    }
    // Nothing but the wide logo and the credits: every other glyph on the screen is dark grey.
    for (int row = 0; row < 25; ++row) {
        for (int column = 0; column < 80; ++column) {
            if (row == 13 && column >= 2 && column < 2 + static_cast<int>(kCredits.size())) continue;
            const VtermCell cell = VtermCellAt(screen, row, column);
            if (cell.text.empty() || cell.text == " ") continue;
            EXPECT_TRUE(row >= 1 && row <= 13) << row << "," << column;
            EXPECT_EQ(cell.foreground, kDarkGrey) << row << "," << column;
        }
    }
    // The emulated cursor ends hidden, but the shell gets its cursor back, on the row below the credits.
    const VtermCursor cursor = VtermCursorState(screen);
    EXPECT_TRUE(cursor.visible);
    EXPECT_EQ(cursor.row, 14);
    EXPECT_EQ(cursor.column, 0);
    // The prompt's row and those below in the terminal's own colours, so a light terminal's cursor
    // shows; the intro's black stays above.
    for (int row = 0; row < 25; ++row) {
        for (int column = 0; column < 80; ++column) {
            EXPECT_EQ(VtermCellAt(screen, row, column).backgroundIsDefault, row >= 14) << row << "," << column;
        }
    }
    EXPECT_TRUE(ModeRestored(run));
}

TEST_F(IntroScenario, AKeyTypedDuringTheShowEndsTheWaitAfterTheFadeIn) {
    const double start = NowSeconds();
    Start();
    PtyPump(run.pty, 1000);
    SendKeys(run, "\x1b[B");  // an extended key: two codes, the wait ends on the first
    ASSERT_TRUE(WaitForExit(run, kShowMs));
    const double elapsed = NowSeconds() - start;
    EXPECT_EQ(PtyExitCode(run.pty), 0);
    EXPECT_GT(elapsed, 5.0);  // two fades, the sweep, the fade-out and the fade-in came first
    EXPECT_TRUE(CreditsShown(*run.screen));
    EXPECT_TRUE(WideLogoShown(*run.screen));
    EXPECT_TRUE(ModeRestored(run));
}

TEST_F(IntroScenario, OutOfMemory) {
#if QUOR_UNDER_ADDRESS_SANITIZER
    GTEST_SKIP() << "a preloaded allocator does not mix with the sanitizer's";
#endif
    const char* build = std::getenv("QUOR_BUILD_DIR");
    ASSERT_NE(build, nullptr);
    Start({std::string("LD_PRELOAD=") + build + "/tests/fail_fade_table.so"});
    ASSERT_TRUE(WaitForExit(run, 5000));
    EXPECT_EQ(PtyExitCode(run.pty), 1);
    const VtermScreen& screen = *run.screen;
    const VtermCursor cursor = VtermCursorState(screen);
    EXPECT_EQ(VtermRowText(screen, 0), "ERROR: Out of memory in DosFadeOut().");
    // The line feed keeps the column; at the end a CR gives the line below to the reason, told
    // on standard error once the terminal is given back, and the shell the line after it.
    EXPECT_EQ(VtermRowText(screen, 1), "intro: Cannot allocate memory");
    EXPECT_EQ(run.pty.output.rfind('\x1b') < run.pty.output.rfind("intro: Cannot"), true);
    EXPECT_EQ(cursor.row, 2);
    EXPECT_EQ(cursor.column, 0);
    for (int row = 2; row < 25; ++row) EXPECT_EQ(VtermRowText(screen, row), "") << row;
    EXPECT_TRUE(ModeRestored(run));
}

TEST_F(IntroScenario, TerminationInTheMiddleOfTheShow) {
    for (int signalNumber : {SIGTERM, SIGHUP}) {
        StopTerminal(run);
        run.pty = PtySession{};
        Start();
        PtyPump(run.pty, 2500);  // inside the sweep
        ASSERT_FALSE(run.pty.exited);
        PtySignal(run.pty, signalNumber);
        ASSERT_TRUE(WaitForExit(run, 5000));
        EXPECT_EQ(PtyExitCode(run.pty), 128 + signalNumber);
        EXPECT_TRUE(ModeRestored(run));
        const VtermCursor cursor = VtermCursorState(*run.screen);
        EXPECT_TRUE(cursor.visible);
        // The prompt's place, from the cursor on, and the rows below it are blank.
        for (int row = cursor.row; row < 25; ++row) {
            const std::string text = VtermRowText(*run.screen, row);
            const std::size_t from = row == cursor.row ? static_cast<std::size_t>(cursor.column) : 0;
            EXPECT_EQ(text.size() <= from ? std::string() : text.substr(from), "") << signalNumber << " row " << row;
        }
    }
}

// intro | head -c 100, keys from the terminal: once head has its bytes and is gone, the intro ends
// at once, with no key typed and the terminal given back, as any stage of a pipeline.
TEST_F(IntroScenario, APipeWhoseReaderIsGoneEndsIt) {
    PtyOptions options;
    options.program = "/bin/sh";
    options.arguments = {"-c", "\"$0\" | head -c 100 >/dev/null; echo pipeline ended", BuiltProgram("intro")};
    ASSERT_TRUE(StartInTerminal(run, options));
    ASSERT_TRUE(WaitForExit(run, kShowMs));
    EXPECT_NE(run.pty.output.find("pipeline ended"), std::string::npos);
    EXPECT_TRUE(ModeRestored(run));
}

TEST_F(IntroScenario, NoTerminalInputStillEnds) {
    PtyOptions options;
    options.program = "intro";
    options.stdinFromNull = true;
    ASSERT_TRUE(StartInTerminal(run, options));
    EXPECT_TRUE(WaitForExit(run, kShowMs));
}
}  // namespace
