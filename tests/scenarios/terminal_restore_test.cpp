// The user's terminal after both programs, on every way out: the real programs in a pseudo-terminal
// read through a terminal emulator, ending with the mode exactly as before, a visible cursor of the
// terminal's own style, and within a second of what ended them.
#include <gtest/gtest.h>

#include <signal.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "support/terminal_answers.h"
#include "support/terminal_run.h"

namespace {

constexpr int kWaitMs = 5000;

std::int64_t NowMs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

std::string NumberedLines(int count) {
    std::string text;
    for (int line = 1; line <= count; ++line) text += "Line " + std::to_string(line) + "\r\n";
    return text;
}

void Stop(TerminalRun& run) {
    StopTerminal(run);
    RemoveTree(run.folder);
}

bool StatusBarShown(const VtermScreen& screen) { return VtermRowText(screen, 0).rfind("Q ∙ Quit", 0) == 0; }

// The viewer's first screen of NumberedLines: the status bar, a blank row, lines 1 to 23.
bool FirstScreenShown(const VtermScreen& screen) {
    if (!StatusBarShown(screen)) return false;
    for (int row = 2; row < 25; ++row) {
        if (VtermRowText(screen, row) != "Line " + std::to_string(row - 1)) return false;
    }
    return true;
}

// The mode as `stty -g` would give it: every flag, every control character, the speeds.
bool ModeAsBefore(const TerminalRun& run) {
    const termios now = PtyMode(run.pty);
    const termios& before = run.pty.initialMode;
    return now.c_iflag == before.c_iflag && now.c_oflag == before.c_oflag && now.c_cflag == before.c_cflag &&
           now.c_lflag == before.c_lflag && std::memcmp(now.c_cc, before.c_cc, sizeof now.c_cc) == 0 &&
           cfgetispeed(&now) == cfgetispeed(&before) && cfgetospeed(&now) == cfgetospeed(&before);
}

bool IsRaw(const TerminalRun& run) { return (PtyMode(run.pty).c_lflag & (ICANON | ECHO | ISIG)) == 0; }

// The cursor's shape and blink as the terminal had them before the program (which it answered
// when asked): those of a terminal nothing was sent to.
bool CursorStyleAsBefore(const TerminalRun& run) {
    const VtermScreen fresh(25, 80);
    const VtermCursor before = VtermCursorState(fresh);
    const VtermCursor now = VtermCursorState(*run.screen);
    return now.shape == before.shape && now.blinking == before.blinking;
}

// The terminal as the user gets it back: mode, cursor shown, cursor style.
void ExpectTerminalAsBefore(TerminalRun& run) {
    PtyPump(run.pty, 100);  // what the program wrote before it ended
    EXPECT_TRUE(ModeAsBefore(run));
    EXPECT_TRUE(VtermCursorState(*run.screen).visible);
    EXPECT_TRUE(CursorStyleAsBefore(run));
}

bool WaitForState(TerminalRun& run, char state, int timeoutMs) {
    return PtyReadUntil(
        run.pty, [&] { return ProcessState(run.pty.programPid) == state; }, timeoutMs);
}

class TerminalRestore : public ::testing::Test {
protected:
    void TearDown() override { Stop(run); }
    // The viewer on a document, its first screen up.
    void StartViewer(PtyOptions launch = {.program = "viewer"}) {
        run.folder = MakeTempFolder();
        WriteFile(run.folder + "/QUOR.NFO", NumberedLines(60));
        ASSERT_TRUE(StartInTerminal(run, launch));
        ASSERT_TRUE(WaitForScreen(run, StatusBarShown, kWaitMs));
    }
    void Restart() {
        Stop(run);
        run = TerminalRun{};
    }
    TerminalRun run;
};

// Every ending signal, and the keys that end the programs: the terminal as before within a second.
TEST_F(TerminalRestore, EveryWayOutWithinASecond) {
    struct EndCase {
        const char* program;
        int signalNumber;  // or 0: Q ends it
    };
    const EndCase cases[] = {
        {"viewer", 0},       {"viewer", SIGTERM}, {"viewer", SIGHUP},    {"viewer", SIGINT},  {"viewer", SIGUSR1},
        {"viewer", SIGUSR2}, {"viewer", SIGALRM}, {"viewer", SIGVTALRM}, {"viewer", SIGPROF}, {"viewer", SIGXCPU},
        {"viewer", SIGXFSZ}, {"viewer", SIGSYS},  {"viewer", SIGTRAP},   {"viewer", SIGPIPE}, {"viewer", SIGRTMIN + 1},
        {"intro", SIGXFSZ},  {"intro", SIGUSR1},  // in the show
    };
    for (const EndCase& endCase : cases) {
        const bool byKey = endCase.signalNumber == 0;
        SCOPED_TRACE(std::string(endCase.program) + ": " + (byKey ? "Q" : strsignal(endCase.signalNumber)));
        Restart();
        if (std::string(endCase.program) == "viewer") {
            StartViewer();
        } else {
            ASSERT_TRUE(StartInTerminal(run, {.program = endCase.program}));
            PtyPump(run.pty, 1500);  // into the show, with the cursor hidden
            ASSERT_FALSE(run.pty.exited);
        }
        const std::int64_t triggerMs = NowMs();
        if (byKey) {
            PtySend(run.pty, "q");
        } else {
            PtySignal(run.pty, endCase.signalNumber);
        }
        ASSERT_TRUE(PtyWaitExit(run.pty, kWaitMs));
        EXPECT_LT(NowMs() - triggerMs, 1000);
        EXPECT_EQ(PtyExitCode(run.pty), byKey ? 1 : 128 + endCase.signalNumber);
        ExpectTerminalAsBefore(run);
    }
}

// The terminal's output rewritten by its driver before the start (stty olcuc, stty ocrnl): the
// screen is still the file's, and the mode is given back as found.
TEST_F(TerminalRestore, OutputRewritesFoundChangeNothingShown) {
    for (const tcflag_t flag : {tcflag_t{OLCUC}, tcflag_t{OCRNL}}) {
        SCOPED_TRACE(flag == OLCUC ? "olcuc" : "ocrnl");
        Restart();
        StartViewer({.program = "viewer", .mode = [flag](termios& mode) { mode.c_oflag |= tcflag_t{OPOST} | flag; }});
        EXPECT_TRUE(WaitForScreen(run, FirstScreenShown, kWaitMs));
        PtySend(run.pty, "q");
        ASSERT_TRUE(PtyWaitExit(run.pty, kWaitMs));
        ExpectTerminalAsBefore(run);
    }
}

// nohup leaves SIGHUP ignored: it stays so.
TEST_F(TerminalRestore, AHangUpSignalLeftIgnoredStaysIgnored) {
    StartViewer({.program = "viewer", .ignoreHangUp = true});
    PtySignal(run.pty, SIGHUP);
    PtyPump(run.pty, 200);
    EXPECT_FALSE(run.pty.exited);
    PtySend(run.pty, "q");
    ASSERT_TRUE(PtyWaitExit(run.pty, kWaitMs));
    EXPECT_EQ(PtyExitCode(run.pty), 1);
    ExpectTerminalAsBefore(run);
}

// A stop gives the terminal back first; continuing takes raw mode again and repaints everything.
TEST_F(TerminalRestore, StopAndContinue) {
    for (int signalNumber : {SIGTSTP, SIGTTIN, SIGTTOU}) {
        SCOPED_TRACE(signalNumber);
        Restart();
        StartViewer({.program = "viewer", .asJob = true});
        ASSERT_TRUE(IsRaw(run));
        PtySignal(run.pty, signalNumber);
        ASSERT_TRUE(WaitForState(run, 'T', 1000));
        PtyPump(run.pty, 50);
        ExpectTerminalAsBefore(run);

        VtermFeed(*run.screen, "\x1b[2J");  // the shell's screen meanwhile
        PtySignal(run.pty, SIGCONT);
        EXPECT_TRUE(WaitForScreen(
            run, [](const VtermScreen& s) { return StatusBarShown(s) && VtermRowText(s, 24) == "Line 23"; }, 1000));
        EXPECT_TRUE(IsRaw(run));
        EXPECT_FALSE(VtermCursorState(*run.screen).visible);
        PtySend(run.pty, "\x1b[B");  // keys work as before
        EXPECT_TRUE(WaitForScreen(
            run, [](const VtermScreen& s) { return VtermRowText(s, 24) == "Line 24"; }, kWaitMs));
        PtySend(run.pty, "q");
        ASSERT_TRUE(PtyWaitExit(run.pty, kWaitMs));
        EXPECT_EQ(PtyExitCode(run.pty), 1);
        ExpectTerminalAsBefore(run);
    }
}

// A terminal that stopped reading (a frozen link): an ending signal still ends the program at once,
// with the mode as before.
TEST_F(TerminalRestore, AnEndingSignalWhileTheTerminalDoesNotRead) {
    for (const char* program : {"viewer", "intro"}) {
        SCOPED_TRACE(program);
        Restart();
        run.folder = MakeTempFolder();
        WriteFile(run.folder + "/QUOR.NFO", NumberedLines(60));
        // A terminal this size takes more than the pseudo-terminal holds for the first clear.
        ASSERT_TRUE(StartInTerminal(run, {.program = program, .columns = 400, .rows = 200}));
        run.pty.reading = false;  // nothing read from here on
        usleep(700000);
        const std::int64_t triggerMs = NowMs();
        PtySignal(run.pty, SIGTERM);
        ASSERT_TRUE(PtyWaitExit(run.pty, 3000));
        EXPECT_LT(NowMs() - triggerMs, 1000);
        EXPECT_EQ(PtyExitCode(run.pty), 128 + SIGTERM);
        EXPECT_TRUE(ModeAsBefore(run));
    }
}

// A terminal that stopped reading while the program wrote more than the pseudo-terminal holds, then
// the program quits or is ended: once the terminal reads again it gets the whole restore, the
// terminal's own colours included (the intro's first fade dims them), and a q queued behind a
// burst of keys is read at once rather than after a wait on every frame.
TEST_F(TerminalRestore, TheRestoreReachesATerminalThatStalled) {
    struct StallCase {
        const char* program;
        int signalNumber;  // or 0: q behind a burst of keys ends the viewer
    };
    for (const StallCase stall : {StallCase{"viewer", 0}, StallCase{"viewer", SIGTERM}, StallCase{"viewer", SIGHUP},
                                  StallCase{"intro", SIGTERM}}) {
        SCOPED_TRACE(std::string(stall.program) + " " +
                     (stall.signalNumber == 0 ? "q" : strsignal(stall.signalNumber)));
        Restart();
        run.folder = MakeTempFolder();
        WriteFile(run.folder + "/QUOR.NFO", NumberedLines(600));
        // For the intro, xterm, which is asked its colours and answers them, so that the restore sets
        // them back; for the viewer, which asks none, a terminal not known, which gets blanks for a
        // clear: enough bytes to fill what the pseudo-terminal holds.
        const bool intro = std::string(stall.program) == "intro";
        run.answer = [intro](std::string_view output, std::string answers) {
            if (intro && output.find("\x1b[>c") != std::string_view::npos) return "\x1b[1;1R" + kXtermIdentity;
            if (output.find("\x1b[c") == std::string_view::npos) return answers;
            return intro ? kRecordedAnswers[0].bytes.substr(6) : kRecordedAnswers[0].bytes;
        };
        ASSERT_TRUE(StartInTerminal(run, {.program = stall.program, .columns = 300, .rows = 100}));
        ASSERT_TRUE(WaitForScreen(
            run, [&](const VtermScreen&) { return run.pty.output.size() > 1000; }, kWaitMs));
        PtyPump(run.pty, 300);  // the intro's first fade has begun
        run.pty.reading = false;
        std::string keys;
        for (int key = 0; key < 200; ++key) keys += key % 2 == 0 ? "\x1b[6~" : "\x1b[5~";
        if (stall.signalNumber == 0) keys += "q";
        if (std::string(stall.program) == "viewer") PtySend(run.pty, keys);
        usleep(300000);
        const std::int64_t triggerMs = NowMs();
        if (stall.signalNumber != 0) PtySignal(run.pty, stall.signalNumber);
        ASSERT_TRUE(PtyWaitExit(run.pty, 4000));
        EXPECT_LT(NowMs() - triggerMs, 2000);
        const std::size_t before = run.pty.output.size();
        run.pty.reading = true;
        PtyPump(run.pty, 300);
        const std::string after = run.pty.output.substr(before);
        EXPECT_NE(after.find("\x1b[?25h"), std::string::npos);
        EXPECT_TRUE(VtermCursorState(*run.screen).visible);
        EXPECT_TRUE(ModeAsBefore(run));
        if (std::string(stall.program) == "intro") {
            // The background as answered is the last one set.
            const std::size_t set = run.pty.output.rfind("\x1b]11;");
            ASSERT_NE(set, std::string::npos);
            EXPECT_EQ(run.pty.output.substr(set, 23), "\x1b]11;rgb:ffff/ffff/ffff");
        }
    }
}

// The terminal goes away during the intro's show where no SIGHUP comes: with SIGHUP ignored
// (nohup), or with the terminal not the controlling one. The show ends at once.
TEST_F(TerminalRestore, AHangUpEndsTheIntroWithoutSighup) {
    for (const bool controlling : {true, false}) {
        SCOPED_TRACE(controlling ? "SIGHUP ignored" : "no controlling terminal");
        Restart();
        run.folder = MakeTempFolder();
        ASSERT_TRUE(StartInTerminal(
            run, {.program = "intro", .ignoreHangUp = controlling, .noControllingTerminal = !controlling}));
        PtyPump(run.pty, 1000);
        const std::int64_t triggerMs = NowMs();
        PtyHangUp(run.pty);
        ASSERT_TRUE(PtyWaitExit(run.pty, 8000));
        EXPECT_LT(NowMs() - triggerMs, 1000);
        EXPECT_EQ(PtyExitCode(run.pty), 1);
    }
}

// A frame the terminal did not take in time is given up; the next frame paints the whole screen.
TEST_F(TerminalRestore, AFrameGivenUpIsRepaintedWhole) {
    run.folder = MakeTempFolder();
    WriteFile(run.folder + "/QUOR.NFO", NumberedLines(60));
    ASSERT_TRUE(StartInTerminal(run, {.program = "viewer", .columns = 400, .rows = 200}));
    usleep(1500000);  // the first frame waits on the full terminal, then is given up
    PtyPump(run.pty, 300);
    PtySend(run.pty, "x");  // an ignored key: a frame with nothing changed but what was lost
    EXPECT_TRUE(WaitForScreen(
        run,
        [](const VtermScreen& s) {
            if (!StatusBarShown(s)) return false;
            for (int row = 2; row < 25; ++row) {
                if (VtermRowText(s, row).rfind("Line " + std::to_string(row - 1), 0) != 0) return false;
            }
            return true;
        },
        kWaitMs));
    PtySend(run.pty, "q");
    ASSERT_TRUE(PtyWaitExit(run.pty, kWaitMs));
    ExpectTerminalAsBefore(run);
}

// Standard input or output missing at start: closed input (the program ends at its first key wait)
// or output (it runs without any), never a wait on its own descriptors.
TEST_F(TerminalRestore, MissingStandardDescriptors) {
    struct FdCase {
        const char* name;
        const char* program;
        bool closeInput;
        bool closeOutput;
        const char* key;  // typed once the program runs, or ""
        int timeoutMs;
    };
    const FdCase cases[] = {
        {"viewer <&-", "viewer", true, false, "", kWaitMs},    {"viewer >&-", "viewer", false, true, "q", kWaitMs},
        {"viewer <&- >&-", "viewer", true, true, "", kWaitMs}, {"intro <&-", "intro", true, false, "", 20000},
        {"intro <&- >&-", "intro", true, true, "", 20000},
    };
    for (const FdCase& fdCase : cases) {
        SCOPED_TRACE(fdCase.name);
        Restart();
        run.folder = MakeTempFolder();
        WriteFile(run.folder + "/QUOR.NFO", NumberedLines(60));
        ASSERT_TRUE(StartInTerminal(
            run, {.program = fdCase.program, .closeInput = fdCase.closeInput, .closeOutput = fdCase.closeOutput}));
        PtyPump(run.pty, 500);
        PtySend(run.pty, fdCase.key);
        ASSERT_TRUE(PtyWaitExit(run.pty, fdCase.timeoutMs));
        EXPECT_TRUE(ModeAsBefore(run));
        if (fdCase.closeOutput) {  // refused on standard error, the terminal not touched
            EXPECT_EQ(run.pty.output,
                      std::string(fdCase.program) + ": standard output is not a terminal; do not redirect it\r\n");
            EXPECT_EQ(PtyExitCode(run.pty), 1);
        } else {
            ExpectTerminalAsBefore(run);
        }
    }
}

// A terminal that cannot place its cursor gets one clear line, no escape sequences, exit code 1.
TEST_F(TerminalRestore, ATerminalWithoutCursorAddressingIsRefused) {
    struct DumbCase {
        const char* program;
        std::vector<std::string> environment;
        const char* says;
    };
    const DumbCase cases[] = {
        {"viewer", {"TERM=dumb"}, "TERM=dumb"},
        {"intro", {"TERM=dumb", "COLORTERM=truecolor"}, "TERM=dumb"},
        {"viewer", {}, "TERM is not set"},
    };
    for (const DumbCase& dumbCase : cases) {
        SCOPED_TRACE(dumbCase.says);
        Restart();
        ASSERT_TRUE(StartInTerminal(run, {.program = dumbCase.program, .environment = dumbCase.environment}));
        ASSERT_TRUE(PtyWaitExit(run.pty, kWaitMs));
        EXPECT_EQ(PtyExitCode(run.pty), 1);
        const std::string& output = run.pty.output;
        EXPECT_EQ(output.find('\x1b'), std::string::npos) << output;
        EXPECT_NE(output.find(dumbCase.says), std::string::npos) << output;
        EXPECT_EQ(output.find('\n'), output.size() - 1) << output;
        EXPECT_TRUE(ModeAsBefore(run));
    }
}

// The error report stays, the reason follows it on the row below once the terminal is given back,
// and the shell's prompt starts on the row after that: one line scrolled, for the reason.
TEST_F(TerminalRestore, ThePromptAfterTheErrorReport) {
    run.folder = MakeTempFolder();
    ASSERT_TRUE(StartInTerminal(run, {.program = "viewer"}));
    ASSERT_TRUE(WaitForScreen(
        run, [](const VtermScreen& s) { return VtermRowText(s, 23) == "ERROR: Cannot open QUOR.NFO"; }, kWaitMs));
    PtySend(run.pty, " ");
    ASSERT_TRUE(PtyWaitExit(run.pty, kWaitMs));
    EXPECT_EQ(PtyExitCode(run.pty), 1);
    EXPECT_EQ(VtermRowText(*run.screen, 22), "ERROR: Cannot open QUOR.NFO");
    EXPECT_EQ(VtermRowText(*run.screen, 23), "viewer: QUOR.NFO: No such file or directory");
    EXPECT_EQ(run.screen->events.scrolledLines, 1);
    const VtermCursor cursor = VtermCursorState(*run.screen);
    EXPECT_EQ(cursor.row, 24);
    EXPECT_EQ(cursor.column, 0);
    ExpectTerminalAsBefore(run);
}

}  // namespace
