#include "host/terminal/terminal.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include "apps/terminal_host.h"
#include "host/presenter/presenter.h"
#include "platform/adapter.h"
#include "platform/console.h"
#include "platform/host_seam.h"
#include "support/pty_session.h"
#include "support/vterm_screen.h"

namespace {

// A child process of the test running a function of the test, with a pseudo-terminal as its
// standard input and output. The test plays the terminal: it reads what the child writes, answers
// its queries (the terminal's cursor at row 5, column 7), types keys, and reads the terminal mode
// the child leaves. The child reports what it saw through a pipe.
constexpr int kWaitMs = 5000;

void Report(int fd, const std::string& line) {
    const std::string text = line + "\n";
    if (write(fd, text.data(), text.size()) < 0) _exit(99);
}

struct PtyChild : PtySession {
    ~PtyChild() { PtyClose(*this); }
};

void StartChild(PtyChild& child, const std::function<void(int reportFd)>& body, bool answerQueries = true) {
    PtyOptions options;
    options.childMain = body;
    ASSERT_TRUE(PtyStart(child, options));
    if (answerQueries) PtyAnswerStartupQueries(child, 5, 7);
}

bool WaitForReport(PtyChild& child, const std::string& text) { return PtyWaitReport(child, text, kWaitMs); }

bool WaitForExit(PtyChild& child) { return PtyWaitExit(child, kWaitMs); }

bool WaitForOutput(PtyChild& child, const std::string& text) {
    return PtyReadUntil(
        child, [&] { return child.output.find(text) != std::string::npos; }, kWaitMs);
}

// A key as the reports write it: a character's code, an extended key as "ext" and its scan code,
// the end of the input as "end".
std::string KeyText(const HostKey& key) {
    if (key.kind == HostKeyKind::extended) return "ext" + std::to_string(key.code);
    if (key.kind == HostKeyKind::endOfInput) return "end";
    if (key.kind == HostKeyKind::hangUp) return "hangup";
    return std::to_string(key.code);
}

bool IsRaw(const termios& mode) { return (mode.c_lflag & (ECHO | ICANON | ISIG)) == 0 && (mode.c_iflag & ICRNL) == 0; }

bool SameMode(const termios& a, const termios& b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_lflag == b.c_lflag && a.c_cflag == b.c_cflag;
}

// What a frame of the test programs leaves on the terminal: the cursor hidden, an underline
// cursor style, a colour.
constexpr char kTestFrame[] = "\x1b[?25l\x1b[3 q\x1b[31m";
constexpr unsigned kTestFrameStates = kTermStateCursorHidden | kTermStateCursorStyle | kTermStateAttributes;

// A program that writes a frame, then waits for a key and does what the key says.
void ProgramUntilKey(int reportFd) {
    const TerminalInfo info = TermStart(0, 1);
    TermWriteFrame(kTestFrame, sizeof kTestFrame - 1, 0, kTestFrameStates);
    Report(reportFd, "ready " + std::to_string(info.cursorKnown) + " " + std::to_string(info.cursorRow) + " " +
                         std::to_string(info.cursorColumn) + " " + std::to_string(info.synchronizedUpdate));
    const HostKey key = TermReadKey(kHostForever).key;
    Report(reportFd, "key " + KeyText(key));
    if (key == HostCharacter('e')) std::exit(0);
    if (key == HostCharacter('1')) std::exit(1);
    if (key == HostCharacter('a')) std::abort();
    if (key == HostCharacter('s')) {  // a real fault: a store into a page that allows no access
        void* page = mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        *static_cast<volatile int*>(page) = 1;
    }
    if (key == kHostEndOfInput) _exit(42);
    pause();
}

TEST(Terminal, StartsInRawModeAndLearnsFromTheAnswers) {
    PtyChild child;
    StartChild(child, ProgramUntilKey);
    ASSERT_TRUE(WaitForReport(child, "ready"));
    EXPECT_NE(child.reports.find("ready 1 4 6 1"), std::string::npos) << child.reports;
    EXPECT_TRUE(IsRaw(PtyMode(child)));
    PtySend(child, "\x03");  // Ctrl-C is a key, not a signal
    ASSERT_TRUE(WaitForReport(child, "key"));
    EXPECT_NE(child.reports.find("key 3"), std::string::npos) << child.reports;
}

TEST(Terminal, ATerminalThatDoesNotAnswerDoesNotStallTheStart) {
    PtyChild child;
    StartChild(child, ProgramUntilKey, false);
    ASSERT_TRUE(WaitForReport(child, "ready"));
    EXPECT_NE(child.reports.find("ready 0 0 0 0"), std::string::npos) << child.reports;
}

// Keys typed while the queries are out are neither lost nor taken for answers.
TEST(Terminal, KeysTypedDuringTheQueriesWaitInOrder) {
    PtyChild child;
    StartChild(child, ProgramUntilKey, false);
    ASSERT_TRUE(WaitForOutput(child, "\x1b[c"));
    PtySend(child, "\x1b[5;7Rz\x1b[?62c");
    ASSERT_TRUE(WaitForReport(child, "key"));
    EXPECT_NE(child.reports.find("ready 1 4 6 0"), std::string::npos) << child.reports;
    EXPECT_NE(child.reports.find("key 122"), std::string::npos) << child.reports;
}

struct EndCase {
    const char* name;
    int signalToSend;  // sent by the test, or 0
    const char* key;   // typed, or ""
    int exitCode;      // -1 where a signal ends the program
    int endingSignal;
};

// Every way out puts back exactly what the frame changed, and the mode as found.
TEST(Terminal, EveryWayOutRestoresTheTerminal) {
    const EndCase cases[] = {
        {"normal end", 0, "e", 0, 0},
        {"exit code 1", 0, "1", 1, 0},
        {"SIGTERM", SIGTERM, "", -1, SIGTERM},
        {"SIGHUP", SIGHUP, "", -1, SIGHUP},
        {"SIGINT", SIGINT, "", -1, SIGINT},
        {"SIGQUIT", SIGQUIT, "", -1, SIGQUIT},
        {"SIGUSR1", SIGUSR1, "", -1, SIGUSR1},
        {"SIGALRM", SIGALRM, "", -1, SIGALRM},
        {"SIGXFSZ", SIGXFSZ, "", -1, SIGXFSZ},
        {"SIGPROF", SIGPROF, "", -1, SIGPROF},
        {"real-time signal", SIGRTMIN + 3, "", -1, SIGRTMIN + 3},
        {"abort", 0, "a", -1, SIGABRT},
        {"segmentation fault", 0, "s", -1, SIGSEGV},
    };
    for (const EndCase& endCase : cases) {
        SCOPED_TRACE(endCase.name);
        PtyChild child;
        StartChild(child, ProgramUntilKey);
        ASSERT_TRUE(WaitForReport(child, "ready"));
        ASSERT_TRUE(IsRaw(PtyMode(child)));
        ASSERT_TRUE(WaitForOutput(child, kTestFrame));
        const std::size_t endStart = child.output.find(kTestFrame) + sizeof kTestFrame - 1;
        if (endCase.signalToSend != 0) PtySignal(child, endCase.signalToSend);
        PtySend(child, endCase.key);
        ASSERT_TRUE(WaitForExit(child));

        if (endCase.exitCode >= 0) {
            ASSERT_TRUE(WIFEXITED(child.waitStatus));
            EXPECT_EQ(WEXITSTATUS(child.waitStatus), endCase.exitCode);
        } else {
            ASSERT_TRUE(WIFSIGNALED(child.waitStatus));
            EXPECT_EQ(WTERMSIG(child.waitStatus), endCase.endingSignal);
        }
        EXPECT_TRUE(SameMode(PtyMode(child), child.initialMode));
        PtyPump(child, 50);
        EXPECT_EQ(child.output.substr(endStart), "\x1b[0m\x1b[2 q\x1b[?25h");  // the style as answered
    }
}

// The restore sends back what the frames changed and nothing else: a frame given up part way adds
// what it held while written (synchronized update, a scroll region), and its cells are unknown.
TEST(Terminal, TheRestoreMirrorsWhatTheFramesChanged) {
    struct StatesCase {
        const char* name;
        unsigned held;
        unsigned left;
        bool stall;  // the terminal takes no bytes of the second frame
        const char* restore;
    };
    const StatesCase cases[] = {
        {"nothing changed", 0, 0, false, ""},
        {"attributes", kTermStateSynchronized, kTermStateAttributes, false, "\x1b[0m"},
        {"hidden cursor", kTermStateAttributes, kTermStateCursorHidden, false, "\x1b[?25h"},
        {"cursor style, as answered", 0, kTermStateCursorStyle, false, "\x1b[2 q"},
        {"cut frame", kTermStateSynchronized | kTermStateScrollRegion, kTermStateAttributes, true,
         "\x1b"
         "7\x1b[r\x1b"
         "8\x1b[0m\x1b[?2026l"},
    };
    for (const StatesCase& statesCase : cases) {
        SCOPED_TRACE(statesCase.name);
        PtyChild child;
        StartChild(child, [&](int reportFd) {
            TermStart(0, 1);
            TermWriteFrame("first", 5, statesCase.held, statesCase.left);
            Report(reportFd, "first");
            if (statesCase.stall) {
                const std::string big(4 << 20, 'x');
                const std::uint64_t startUs = TermNowUs();
                const bool whole = TermWriteFrame(big.data(), big.size(), statesCase.held, statesCase.left);
                const std::uint64_t tookMs = (TermNowUs() - startUs) / 1000;
                Report(reportFd, "second " + std::to_string(whole) + " " + std::to_string(TermTakeFrameCut()) + " " +
                                     std::to_string(tookMs < 2000));
                // Frames wait for the terminal no more until it reads again; a key says it does.
                char key = 0;
                if (read(0, &key, 1) != 1) std::exit(3);
                TermWriteFrame("third", 5, 0, statesCase.left);
            }
            std::exit(0);
        });
        ASSERT_TRUE(WaitForReport(child, "first"));
        if (statesCase.stall) {
            child.reading = false;  // nothing read until the frame is given up
            WaitForReport(child, "second");
            child.reading = true;
            EXPECT_NE(child.reports.find("second 0 1 1"), std::string::npos) << child.reports;
            PtyPump(child, 100);
            PtySend(child, "k");
        }
        ASSERT_TRUE(WaitForExit(child));
        PtyPump(child, 50);
        const std::size_t last = child.output.rfind(statesCase.stall ? "third" : "first");
        ASSERT_NE(last, std::string::npos);
        EXPECT_EQ(child.output.substr(last + 5), statesCase.restore);
        EXPECT_TRUE(SameMode(PtyMode(child), child.initialMode));
    }
}

// A terminal that stops reading holds up neither an ending signal nor the way out.
TEST(Terminal, AnEndingSignalEndsAProgramWhoseTerminalStoppedReading) {
    PtyChild child;
    StartChild(child, [](int reportFd) {
        TermStart(0, 1);
        Report(reportFd, "ready");
        const std::string frame(1 << 16, 'x');
        for (;;) TermWriteFrame(frame.data(), frame.size(), kTermStateSynchronized, kTermStateCursorHidden);
    });
    ASSERT_TRUE(WaitForReport(child, "ready"));
    usleep(300000);  // the terminal's buffer fills: the program waits on it
    child.reading = false;
    const std::uint64_t sentUs = TermNowUs();
    PtySignal(child, SIGTERM);
    ASSERT_TRUE(PtyWaitExit(child, 3000));
    EXPECT_LT(TermNowUs() - sentUs, 1000000U);
    EXPECT_TRUE(WIFSIGNALED(child.waitStatus) && WTERMSIG(child.waitStatus) == SIGTERM);
    EXPECT_TRUE(SameMode(PtyMode(child), child.initialMode));
}

// A signal the parent left ignored (nohup) stays ignored.
TEST(Terminal, ASignalLeftIgnoredStaysIgnored) {
    PtyChild child;
    StartChild(child, [](int reportFd) {
        signal(SIGHUP, SIG_IGN);
        ProgramUntilKey(reportFd);
    });
    ASSERT_TRUE(WaitForReport(child, "ready"));
    PtySignal(child, SIGHUP);
    PtyPump(child, 100);
    EXPECT_FALSE(child.exited);
    PtySend(child, "e");
    ASSERT_TRUE(WaitForExit(child));
    EXPECT_TRUE(WIFEXITED(child.waitStatus));
    EXPECT_TRUE(SameMode(PtyMode(child), child.initialMode));
}

// Descriptors 0-2 missing at start are taken as closed: nothing the terminal layer opens lands
// there, and a key wait ends at once as at the end of input.
TEST(Terminal, MissingStandardDescriptorsAreClosedInputAndOutput) {
    PtyChild child;
    StartChild(child, [](int reportFd) {
        close(0);
        close(1);
        const unsigned missing = TermFillMissingDescriptors();
        const TerminalInfo info = TermStart(0, 1);
        const HostKey key = TermReadKey(kHostForever).key;
        const int probe = open("/dev/null", O_RDONLY);
        Report(reportFd, "missing " + std::to_string(missing) + " " + std::to_string(info.inputWasClosed) +
                             std::to_string(info.outputWasClosed) + " key " + KeyText(key) + " next " +
                             std::to_string(probe > 2));
        std::exit(0);
    });
    ASSERT_TRUE(WaitForExit(child));
    PtyPump(child, 50);
    EXPECT_NE(child.reports.find("missing 3 11 key end next 1"), std::string::npos) << child.reports;
}

// A terminal that did not answer its cursor style gets none back: there is no style to give.
TEST(Terminal, ACursorStyleNotAnsweredIsNotSetBack) {
    PtyChild child;
    StartChild(
        child,
        [](int reportFd) {
            TermStart(0, 1);
            TermWriteFrame("first", 5, 0, kTermStateCursorStyle | kTermStateAttributes);
            Report(reportFd, "first");
            std::exit(0);
        },
        false);
    ASSERT_TRUE(WaitForExit(child));
    PtyPump(child, 50);
    const std::size_t first = child.output.rfind("first");
    ASSERT_NE(first, std::string::npos);
    EXPECT_EQ(child.output.substr(first + 5), "\x1b[0m");
}

TEST(Terminal, ColourDepthFromTheEnvironment) {
    struct ColourCase {
        const char* name;
        TermEnvironment environment;
        bool trueColour;
    };
    const ColourCase cases[] = {
        {"xterm with COLORTERM", {.term = "xterm-256color", .colorTerm = "truecolor"}, true},
        {"COLORTERM 24bit", {.term = "xterm", .colorTerm = "24bit"}, true},
        {"plain xterm", {.term = "xterm-256color"}, false},
        {"GNU screen with COLORTERM inherited",
         {.term = "screen.xterm-256color", .colorTerm = "truecolor", .screenSession = "1234.pts-0.host"},
         false},
        {"screen TERM without STY", {.term = "screen-256color", .colorTerm = "truecolor"}, false},
        {"tmux", {.term = "screen-256color", .tmux = "/tmp/tmux-1000/default,1,0"}, true},
        {"tmux with its own TERM", {.term = "tmux-256color", .tmux = "/tmp/tmux-1000/default,1,0"}, true},
        {"tmux inside GNU screen",
         {.term = "tmux-256color", .screenSession = "1.pts-0.host", .tmux = "/tmp/tmux-1000/default,1,0"},
         false},
        {"VTE", {.term = "xterm-256color", .vteVersion = "7600"}, true},
        {"old VTE", {.term = "xterm", .vteVersion = "3405"}, false},
        {"kitty", {.term = "xterm-kitty"}, true},
        {"kitty by its window", {.term = "xterm-256color", .kittyWindow = "1"}, true},
        {"alacritty", {.term = "alacritty"}, true},
        {"WezTerm", {.term = "xterm-256color", .termProgram = "WezTerm"}, true},
        {"macOS Terminal", {.term = "xterm-256color", .termProgram = "Apple_Terminal"}, false},
        {"macOS Terminal with COLORTERM inherited",
         {.term = "xterm-256color", .colorTerm = "truecolor", .termProgram = "Apple_Terminal"},
         false},
        {"iTerm2", {.term = "xterm-256color", .termProgram = "iTerm.app"}, true},
        {"tmux started in macOS Terminal",
         {.term = "tmux-256color", .tmux = "/private/tmp/tmux-501/default,1,0", .termProgram = "Apple_Terminal"},
         true},
        {"terminfo direct colour", {.term = "xterm-direct"}, true},
        {"Linux console", {.term = "linux"}, false},
        {"nothing known", {}, false},
        {"COLORTERM of another kind", {.term = "xterm", .colorTerm = "yes"}, false},
    };
    for (const ColourCase& colourCase : cases) {
        EXPECT_EQ(TermTrueColour(colourCase.environment), colourCase.trueColour) << colourCase.name;
    }
}

TEST(Terminal, TerminalsThatCannotPlaceTheCursor) {
    EXPECT_FALSE(TermPlacesCursor({.term = "dumb"}));
    EXPECT_FALSE(TermPlacesCursor({.term = ""}));
    EXPECT_FALSE(TermPlacesCursor({}));
    EXPECT_TRUE(TermPlacesCursor({.term = "xterm"}));
    EXPECT_TRUE(TermPlacesCursor({.term = "linux"}));
}

// A program run by a user: its cursor starts where the terminal's is, and what it writes after its
// last wait still reaches the terminal before the terminal is restored.
TEST(Terminal, AProgramStartsAtTheCursorAndItsLastWritesShow) {
    PtyChild child;
    StartChild(child, [](int reportFd) {
        setenv("COLORTERM", "truecolor", 1);
        PlatStartProgram();
        Report(reportFd,
               "cursor " + std::to_string(VgaState().cursorRow) + " " + std::to_string(VgaState().cursorColumn));
        ConSetTextColor(14);
        ConDelay(1);  // a wait shows a frame; the write right after it falls in the same frame
        ConWrite("last words");
        std::exit(0);
    });
    ASSERT_TRUE(WaitForExit(child));
    EXPECT_NE(child.reports.find("cursor 4 6"), std::string::npos) << child.reports;
    const std::size_t words = child.output.find("last words");
    ASSERT_NE(words, std::string::npos);
    EXPECT_NE(child.output.find("\x1b[0m", words), std::string::npos) << "then the attributes reset";
    VtermScreen screen(25, 80);
    VtermFeed(screen, "\x1b[5;7H");  // the terminal's cursor where it answered it was
    VtermFeed(screen, child.output);
    EXPECT_EQ(VtermRowText(screen, 4), "      last words");
    EXPECT_EQ(VtermCellAt(screen, 4, 6).foreground, (VtermRgb{0xFF, 0xFF, 0x55}));
    EXPECT_TRUE(SameMode(PtyMode(child), child.initialMode));
}

// Input read by nobody when the program ends is dropped, so half a key sequence never reaches the shell.
TEST(Terminal, UnreadInputIsDroppedAtTheEnd) {
    PtyChild child;
    StartChild(child, [](int reportFd) {
        TermStart(0, 1);
        Report(reportFd, "ready");
        usleep(300000);
        std::exit(0);
    });
    ASSERT_TRUE(WaitForReport(child, "ready"));
    PtySend(child, "\x1b[1;");
    ASSERT_TRUE(WaitForExit(child));
    fcntl(child.slave, F_SETFL, O_NONBLOCK);
    char left[16];
    EXPECT_LT(read(child.slave, left, sizeof left), 1);
}

TEST(Terminal, AHangUpEndsTheInput) {
    PtyChild child;
    StartChild(child, ProgramUntilKey);
    ASSERT_TRUE(WaitForReport(child, "ready"));
    PtyHangUp(child);
    ASSERT_TRUE(WaitForExit(child));
    ASSERT_TRUE(WIFEXITED(child.waitStatus) || WIFSIGNALED(child.waitStatus));
    // The hang-up reaches the program as the end of input, or as SIGHUP: both end it.
    if (WIFEXITED(child.waitStatus)) {
        EXPECT_EQ(WEXITSTATUS(child.waitStatus), 42);
    } else {
        EXPECT_EQ(WTERMSIG(child.waitStatus), SIGHUP);
    }
}

TEST(Terminal, AResizeWakesTheKeyWait) {
    PtyChild child;
    StartChild(child, [](int reportFd) {
        TermStart(0, 1);
        Report(reportFd, "ready");
        const KeyRead read = TermReadKey(kHostForever);
        int rows = 0;
        int columns = 0;
        const bool resized = TermTakeResize(rows, columns);
        Report(reportFd, "woke " + std::to_string(read.woken) + " " + std::to_string(resized) + " " +
                             std::to_string(rows) + "x" + std::to_string(columns));
    });
    ASSERT_TRUE(WaitForReport(child, "ready"));
    PtyResize(child, 60, 20);
    ASSERT_TRUE(WaitForReport(child, "woke"));
    EXPECT_NE(child.reports.find("woke 1 1 20x60"), std::string::npos) << child.reports;
}

// Output into a pipe whose reader is gone (intro | head -c 100), keys from the terminal: the first
// write ends the program, by SIGPIPE as any stage of a pipeline, or where SIGPIPE is ignored by the
// broken pipe reported, and the terminal's mode is given back.
TEST(Terminal, APipeWhoseReaderIsGoneEndsTheProgram) {
    for (const bool ignored : {false, true}) {
        SCOPED_TRACE(ignored ? "SIGPIPE ignored" : "SIGPIPE as found");
        PtyChild child;
        StartChild(child, [ignored](int reportFd) {
            if (ignored) signal(SIGPIPE, SIG_IGN);
            int ends[2];
            if (pipe(ends) != 0) _exit(98);
            close(ends[0]);
            TermStart(0, ends[1]);
            Report(reportFd, "started");
            for (int frame = 0; frame < 100 && !TermHungUp(); ++frame) TermWriteFrame("frame", 5, 0, 0);
            Report(reportFd, "gone " + std::to_string(TermHungUp()));
            std::exit(3);
        });
        ASSERT_TRUE(WaitForExit(child));
        if (ignored) {
            EXPECT_NE(child.reports.find("gone 1"), std::string::npos) << child.reports;
        } else {
            EXPECT_TRUE(WIFSIGNALED(child.waitStatus) && WTERMSIG(child.waitStatus) == SIGPIPE) << child.reports;
        }
        EXPECT_TRUE(SameMode(PtyMode(child), child.initialMode));
    }
}

// Standard input and output as pipes: keys still come as bytes, nothing is asked, nothing waits.
TEST(Terminal, KeysFromAPipe) {
    int input[2];
    int output[2];
    int report[2];
    ASSERT_EQ(pipe(input), 0);
    ASSERT_EQ(pipe(output), 0);
    ASSERT_EQ(pipe(report), 0);
    const pid_t pid = fork();
    if (pid == 0) {
        close(input[1]);
        close(output[0]);
        close(report[0]);
        const TerminalInfo info = TermStart(input[0], output[1]);
        std::string keys = std::to_string(info.inputIsTerminal) + std::to_string(info.outputIsTerminal);
        for (HostKey key = TermReadKey(kHostForever).key; key != kHostEndOfInput; key = TermReadKey(kHostForever).key) {
            keys += ' ';
            keys += KeyText(key);
        }
        Report(report[1], keys);
        TermWrite("frame", 5);
        _exit(0);
    }
    close(input[0]);
    close(output[1]);
    close(report[1]);
    const std::string typed = "a\x1b[B\x1b\nq";
    ASSERT_EQ(write(input[1], typed.data(), typed.size()), static_cast<ssize_t>(typed.size()));
    close(input[1]);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    char buffer[256];
    const ssize_t reported = read(report[0], buffer, sizeof buffer);
    ASSERT_GT(reported, 0);
    EXPECT_EQ(std::string(buffer, static_cast<std::size_t>(reported)), "00 97 ext80 27 13 113\n");
    const ssize_t written = read(output[0], buffer, sizeof buffer);
    ASSERT_GT(written, 0);
    EXPECT_EQ(std::string(buffer, static_cast<std::size_t>(written)), "frame");
    close(report[0]);
    close(output[0]);
}

}  // namespace
