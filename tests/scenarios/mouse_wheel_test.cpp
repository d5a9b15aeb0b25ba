// The mouse wheel in the viewer as a user turns it: the real programs in a pseudo-terminal read back
// through a terminal emulator. The viewer has the terminal report the mouse while it runs and gives
// it back on every way out; the intro never asks for it.
#include <gtest/gtest.h>

#include <signal.h>

#include <string>

#include "support/terminal_run.h"

namespace {

constexpr int kWaitMs = 5000;

const std::string kReportsOn = "\x1b[?1000h";
const std::string kReportsOff = "\x1b[?1000l";
const std::string kSgrOn = "\x1b[?1006h";
const std::string kSgrOff = "\x1b[?1006l";
// SGR reports at column 10, row 10: the wheel turned down and up, a click with its release.
const std::string kWheelDown = "\x1b[<65;10;10M";
const std::string kWheelUp = "\x1b[<64;10;10M";
const std::string kClick = "\x1b[<0;10;10M\x1b[<0;10;10m";

std::string NumberedLines(int count) {
    std::string text;
    for (int line = 1; line <= count; ++line) text += "Line " + std::to_string(line) + "\r\n";
    return text;
}

// The mode is on where the output turned it on last, off where it turned it off last or never on.
bool ModeOn(const std::string& output, const std::string& on, const std::string& off) {
    const std::size_t lastOn = output.rfind(on);
    const std::size_t lastOff = output.rfind(off);
    return lastOn != std::string::npos && (lastOff == std::string::npos || lastOff < lastOn);
}

bool ReportsOn(const std::string& output) {
    return ModeOn(output, kReportsOn, kReportsOff) || ModeOn(output, kSgrOn, kSgrOff);
}

class MouseWheel : public ::testing::Test {
protected:
    void SetUp() override { run.folder = MakeTempFolder(); }
    void TearDown() override {
        StopTerminal(run);
        RemoveTree(run.folder);
    }
    void StartViewer() {
        WriteFile(run.folder + "/QUOR.NFO", NumberedLines(60));
        PtyOptions options;
        options.program = "viewer";
        ASSERT_TRUE(StartInTerminal(run, options));
        ASSERT_TRUE(TopLineIs("Line 1"));
    }
    bool TopLineIs(const std::string& text) {
        return WaitForScreen(
            run, [&](const VtermScreen& s) { return VtermRowText(s, 2) == text; }, kWaitMs);
    }
    TerminalRun run;
};

// A turn down scrolls three lines, a turn up three back; a click and its release do nothing.
TEST_F(MouseWheel, ATurnScrollsTheViewerThreeLines) {
    StartViewer();
    EXPECT_TRUE(ModeOn(run.pty.output, kReportsOn, kReportsOff));
    EXPECT_TRUE(ModeOn(run.pty.output, kSgrOn, kSgrOff));
    SendKeys(run, kWheelDown);
    EXPECT_TRUE(TopLineIs("Line 4"));
    SendKeys(run, kWheelDown + kWheelDown + kWheelUp);
    EXPECT_TRUE(TopLineIs("Line 7"));
    SendKeys(run, kClick + "\x1b[B");  // the Down key behind the click shows the click was taken
    EXPECT_TRUE(TopLineIs("Line 8"));
}

// Quitting, an ending signal, a hang-up's signal: the reports are off again, in both modes.
TEST_F(MouseWheel, TheReportsAreOffOnEveryWayOut) {
    const struct {
        const char* name;
        const char* key;
        int signalNumber;
    } ways[] = {{"Q", "q", 0}, {"SIGTERM", "", SIGTERM}, {"SIGHUP", "", SIGHUP}, {"SIGINT", "", SIGINT}};
    for (const auto& way : ways) {
        SCOPED_TRACE(way.name);
        StartViewer();
        ASSERT_TRUE(ReportsOn(run.pty.output));
        if (way.signalNumber != 0) PtySignal(run.pty, way.signalNumber);
        SendKeys(run, way.key);
        ASSERT_TRUE(WaitForExit(run, kWaitMs));
        PtyPump(run.pty, 50);
        EXPECT_FALSE(ModeOn(run.pty.output, kReportsOn, kReportsOff));
        EXPECT_FALSE(ModeOn(run.pty.output, kSgrOn, kSgrOff));
        EXPECT_TRUE(ModeRestored(run));
        StopTerminal(run);
        const std::string folder = run.folder;
        run = TerminalRun{};
        run.folder = folder;
    }
}

// A stop gives the shell a terminal without reports; going on turns them on again.
TEST_F(MouseWheel, AStopTurnsTheReportsOffUntilTheViewerGoesOn) {
    WriteFile(run.folder + "/QUOR.NFO", NumberedLines(60));
    PtyOptions options;
    options.program = "viewer";
    options.asJob = true;
    ASSERT_TRUE(StartInTerminal(run, options));
    ASSERT_TRUE(TopLineIs("Line 1"));
    PtySignal(run.pty, SIGTSTP);
    EXPECT_TRUE(PtyReadUntil(
        run.pty, [&] { return !ReportsOn(run.pty.output); }, kWaitMs));
    // Continued only once stopped: a continue between the restore and the stop would be lost.
    ASSERT_TRUE(PtyReadUntil(
        run.pty, [&] { return ProcessState(run.pty.programPid) == 'T'; }, kWaitMs));
    PtySignal(run.pty, SIGCONT);
    EXPECT_TRUE(PtyReadUntil(
        run.pty, [&] { return ReportsOn(run.pty.output); }, kWaitMs));
    SendKeys(run, kWheelDown);
    EXPECT_TRUE(TopLineIs("Line 4"));
}

// The intro asks for no mouse reports at all.
TEST_F(MouseWheel, TheIntroTurnsNoReportsOn) {
    PtyOptions options;
    options.program = "intro";
    ASSERT_TRUE(StartInTerminal(run, options));
    PtyPump(run.pty, 1500);
    PtySignal(run.pty, SIGTERM);
    ASSERT_TRUE(WaitForExit(run, kWaitMs));
    EXPECT_EQ(run.pty.output.find("\x1b[?100"), std::string::npos);
}

}  // namespace
