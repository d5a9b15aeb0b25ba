// The programs on a terminal that stops reading for a while, and on one whose size changes many
// times a second: the real programs in a pseudo-terminal read back through a terminal emulator.
#include <gtest/gtest.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <string>

#include "support/terminal_run.h"

namespace {

constexpr int kWaitMs = 5000;
constexpr VtermRgb kDarkGrey{0x55, 0x55, 0x55};

std::int64_t NowMs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// Lines as wide as the view, so that a page of them is a large frame.
std::string NumberedLines(int count) {
    std::string text;
    for (int line = 1; line <= count; ++line) {
        std::string row = "Line " + std::to_string(line) + " ";
        while (row.size() < 79) row += static_cast<char>('a' + row.size() % 26);
        text += row + "\r\n";
    }
    return text;
}

// The viewer's view from the file's line `first` on, under the status bar and a blank row.
bool ViewFrom(const VtermScreen& screen, int first) {
    if (VtermRowText(screen, 0).rfind("Q ∙ Quit", 0) != 0) return false;
    for (int row = 2; row < 25; ++row) {
        if (VtermRowText(screen, row).rfind("Line " + std::to_string(first + row - 2) + " ", 0) != 0) return false;
    }
    return true;
}

std::size_t Count(const std::string& text, const std::string& piece) {
    std::size_t count = 0;
    for (std::size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) ++count;
    return count;
}

class StallScenario : public ::testing::Test {
protected:
    void SetUp() override {
        run.folder = MakeTempFolder();
        WriteFile(run.folder + "/QUOR.NFO", NumberedLines(200));
    }
    void TearDown() override {
        StopTerminal(run);
        RemoveTree(run.folder);
    }
    TerminalRun run;
};

// Keys typed while the terminal does not read (a frozen window, a stalled link): once it reads
// again, the screen is brought to where the keys took it, with no further key.
TEST_F(StallScenario, TheViewerCatchesUpWithoutAKey) {
    ASSERT_TRUE(StartInTerminal(run, {.program = "viewer", .columns = 300, .rows = 100}));
    ASSERT_TRUE(WaitForScreen(
        run, [](const VtermScreen& s) { return ViewFrom(s, 1); }, kWaitMs));
    PtyPump(run.pty, 300);  // the answers to the start-up questions are in
    run.pty.reading = false;
    // The terminal grown: its new area is painted, more than the pseudo-terminal holds, and the keys
    // come behind it.
    ResizeTerminal(run, 400, 200);
    usleep(100000);
    std::string keys;
    for (int key = 0; key < 40; ++key) keys += "\x1b[B";
    PtySend(run.pty, keys);
    usleep(2000000);  // longer than any write waits for the terminal
    run.pty.reading = true;
    EXPECT_TRUE(WaitForScreen(
        run, [](const VtermScreen& s) { return ViewFrom(s, 41); }, kWaitMs));
    PtySend(run.pty, "q");
    EXPECT_TRUE(WaitForExit(run, kWaitMs));
}

// Stopped (Ctrl-Z) while the terminal does not read and a frame's rest is owed: the restore reaches
// the terminal once it reads, and on continuing the whole screen is painted anew and keys work.
TEST_F(StallScenario, AStopWhileARestIsOwedRepaintsAllOnContinue) {
    ASSERT_TRUE(StartInTerminal(run, {.program = "viewer", .columns = 300, .rows = 100, .asJob = true}));
    ASSERT_TRUE(WaitForScreen(
        run, [](const VtermScreen& s) { return ViewFrom(s, 1); }, kWaitMs));
    PtyPump(run.pty, 300);
    run.pty.reading = false;
    ResizeTerminal(run, 400, 200);
    usleep(1000000);  // the frame's wait is over, its rest owed
    PtySignal(run.pty, SIGTSTP);
    run.pty.reading = true;
    ASSERT_TRUE(PtyReadUntil(
        run.pty, [&] { return ProcessState(run.pty.programPid) == 'T'; }, kWaitMs));
    PtyPump(run.pty, 300);
    EXPECT_TRUE(ModeRestored(run));
    EXPECT_TRUE(VtermCursorState(*run.screen).visible);
    VtermFeed(*run.screen, "\x1b[H\x1b[2J");  // the shell's screen meanwhile
    PtySignal(run.pty, SIGCONT);
    EXPECT_TRUE(WaitForScreen(
        run, [](const VtermScreen& s) { return ViewFrom(s, 1); }, kWaitMs));
    PtySend(run.pty, "\x1b[B");
    EXPECT_TRUE(WaitForScreen(
        run, [](const VtermScreen& s) { return ViewFrom(s, 2); }, kWaitMs));
    PtySend(run.pty, "q");
    EXPECT_TRUE(WaitForExit(run, kWaitMs));
}

// The intro's terminal stops reading in the sweep and reads again once the show waits for its key:
// the logo is then shown as the fade-in left it, with no key.
TEST_F(StallScenario, TheIntroCatchesUpAtItsKeyWait) {
    ASSERT_TRUE(StartInTerminal(run, {.program = "intro", .columns = 300, .rows = 100}));
    PtyPump(run.pty, 4000);
    run.pty.reading = false;
    usleep(5500000);
    run.pty.reading = true;
    EXPECT_TRUE(WaitForScreen(
        run,
        [](const VtermScreen& s) {
            for (int column = 0; column < 80; ++column) {
                const VtermCell cell = VtermCellAt(s, 1, column);
                if (!cell.text.empty() && cell.text != " ") return cell.foreground == kDarkGrey;
            }
            return false;
        },
        kWaitMs));
    PtySend(run.pty, "x");
    EXPECT_TRUE(WaitForExit(run, kWaitMs));
}

// A window's corner dragged: hundreds of resizes a second are painted at most once a frame (70 a
// second), and the last size is painted.
TEST_F(StallScenario, AStormOfResizesIsPaintedOnceAFrame) {
    ASSERT_TRUE(StartInTerminal(run, {.program = "viewer"}));
    ASSERT_TRUE(WaitForScreen(
        run, [](const VtermScreen& s) { return ViewFrom(s, 1); }, kWaitMs));
    PtyPump(run.pty, 200);
    const std::size_t before = run.pty.output.size();
    const std::int64_t startMs = NowMs();
    for (int resize = 1; resize <= 200; ++resize) {
        ResizeTerminal(run, 80 + resize % 2, 25);
        PtyPump(run.pty, 2);
    }
    EXPECT_TRUE(WaitForScreen(
        run, [](const VtermScreen& s) { return ViewFrom(s, 1); }, kWaitMs));
    PtyPump(run.pty, 200);
    const std::int64_t elapsedMs = NowMs() - startMs;
    // Every repaint paints the whole screen, its last row among it.
    const std::size_t repaints = Count(run.pty.output.substr(before), "Line 23 ");
    EXPECT_GE(repaints, 1u);
    EXPECT_LE(repaints, static_cast<std::size_t>(elapsedMs * 1000 / 14268 + 2)) << elapsedMs << " ms";
    PtySend(run.pty, "q");
    EXPECT_TRUE(WaitForExit(run, kWaitMs));
}

}  // namespace
