// Every row of the restore table, set, then every way out: the row is as found afterwards. A
// program of the test sets the row (the frames' rows by a frame holding the row's own sequence,
// the layer's by the start) in a pseudo-terminal that answers like xterm, then ends one way or
// another; what the terminal got is read back through a terminal emulator, the mode from the
// pseudo-terminal. Each check is tried on the row set first, so it can tell.
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <ostream>
#include <memory>
#include <string>

#include "host/terminal/terminal.h"
#include "host/terminal/terminal_restore_table.h"
#include "platform/host_seam.h"
#include "support/pty_session.h"
#include "support/terminal_answers.h"
#include "support/vterm_screen.h"

namespace {

constexpr int kWaitMs = 5000;

// The terminal's answers: xterm's recorded ones (its colours among them), with the emulator's own
// cursor style (a blinking block), all sent once the last question is out.
void AnswerLikeXterm(PtySession& session) {
    auto seen = std::make_shared<std::string>();
    session.onOutput = [&session, seen](std::string_view chunk) {
        const bool before = seen->find("\x1b[c") != std::string::npos;
        seen->append(chunk);
        if (before || seen->find("\x1b[c") == std::string::npos) return;
        PtySend(session, "\x1bP1$r1 q\x1b\\" + kRecordedAnswers[0].bytes);
    };
}

// The terminal as the output leaves it, with more bytes fed after it.
struct Shown {
    explicit Shown(const std::string& output, const char* more = "") : screen(25, 80) {
        VtermFeed(screen, output);
        VtermFeed(screen, more);
    }
    VtermScreen screen;
};

bool SameMode(const termios& a, const termios& b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_lflag == b.c_lflag && a.c_cflag == b.c_cflag &&
           std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

// Where the last of either sequence stands: the later one wins.
bool LastIsUndo(const std::string& output, const std::string& set, const std::string& undo) {
    const std::size_t lastSet = output.rfind(set);
    const std::size_t lastUndo = output.rfind(undo);
    return lastSet == std::string::npos || (lastUndo != std::string::npos && lastUndo > lastSet);
}

// Whether a row is as the terminal had it before the program, from what the terminal got.
using AsFound = std::function<bool(const PtySession& session)>;

const std::map<TermState, AsFound>& Checks() {
    static const std::map<TermState, AsFound> checks = {
        // A line feed on the last row scrolls the whole screen only.
        {kTermStateScrollRegion,
         [](const PtySession& session) {
             Shown shown(session.output, "\x1b[25;1H\n");
             return shown.screen.events.scrolledLines == 1;
         }},
        {kTermStateAttributes,
         [](const PtySession& session) {
             Shown shown(session.output, "\x1b[1;1HX");
             const VtermCell cell = VtermCellAt(shown.screen, 0, 0);
             return cell.foregroundIsDefault && cell.backgroundIsDefault && !cell.blink && !cell.bold && !cell.reverse;
         }},
        {kTermStateCursorStyle,
         [](const PtySession& session) {
             const VtermCursor before = VtermCursorState(Shown("").screen);
             const VtermCursor now = VtermCursorState(Shown(session.output).screen);
             return now.shape == before.shape && now.blinking == before.blinking;
         }},
        {kTermStateColours,  // the background last set is the one answered
         [](const PtySession& session) {
             const std::size_t set = session.output.rfind("\x1b]11;rgb:");
             return set == std::string::npos || session.output.compare(set, 23, "\x1b]11;rgb:ffff/ffff/ffff") == 0;
         }},
        {kTermStateLineDrawing,  // a q shows as a q, not as a line
         [](const PtySession& session) {
             Shown shown(session.output, "\x1b[1;1Hq");
             return VtermCellAt(shown.screen, 0, 0).text == "q";
         }},
        {kTermStateConsolePalette,  // set only on the Linux console; ESC ] R last where it was
         [](const PtySession& session) { return LastIsUndo(session.output, "\x1b]P", "\x1b]R"); }},
        // A pseudo-terminal has no font to load: the row is tried on the console (scripts/console).
        {kTermStateConsoleFont, [](const PtySession&) { return true; }},
        {kTermStateCursorHidden,
         [](const PtySession& session) { return VtermCursorState(Shown(session.output).screen).visible; }},
        {kTermStateSynchronized,
         [](const PtySession& session) { return LastIsUndo(session.output, "\x1b[?2026h", "\x1b[?2026l"); }},
        {kTermStateMouseReports,
         [](const PtySession& session) { return LastIsUndo(session.output, "\x1b[?1000h", "\x1b[?1000l"); }},
        {kTermStateRawMode, [](const PtySession& session) { return SameMode(PtyMode(session), session.initialMode); }},
    };
    return checks;
}

// The program: starts, sets the row where the terminal layer would change it, says whether it
// did, then waits for keys (where its input is at its end, for the test's cue first). After a stop
// it sets the row again as the frames would (they repaint all), and says so.
void SetRowAndWait(const TermRestoreRow& row, int reportFd, int cueFd) {
    const auto report = [reportFd](const char* line) {
        if (write(reportFd, line, std::strlen(line)) < 0) _exit(99);
    };
    setenv("TERM", "xterm-256color", 1);  // a terminal with cursor styles to ask for
    if (row.state == kTermStateMouseReports) TermScrollWithWheel();
    const TerminalInfo info = TermStart(0, 1);
    // The frames change the cursor style and the colours only where the terminal answered them;
    // the start sets the mode only where the input is a terminal.
    bool changed = row.setSequence != nullptr;
    if (row.state == kTermStateCursorStyle) changed = info.cursorStyle >= 0;
    if (row.state == kTermStateColours) changed = info.colours.known;
    if (row.state == kTermStateConsolePalette) changed = info.linuxConsole;
    if (row.state == kTermStateRawMode) changed = info.inputIsTerminal;
    if (row.state == kTermStateMouseReports) changed = info.inputIsTerminal && info.outputIsTerminal;
    const auto setRow = [&row, changed] {
        if (changed && row.setSequence != nullptr) {
            TermWriteFrame(row.setSequence, std::strlen(row.setSequence), 0, row.state);
        }
    };
    setRow();
    report(changed ? "set\n" : "left alone\n");
    char cue = 0;
    if (!info.inputIsTerminal && read(cueFd, &cue, 1) != 1) _exit(98);
    for (;;) {
        const KeyRead read = TermReadKey(kHostForever);
        const HostKey key = read.key;
        if (read.woken && TermTakeContinue()) {
            int rows = 0;
            int columns = 0;
            TermTakeResize(rows, columns);
            setRow();
            report("set again\n");
        }
        if (key == HostCharacter('e')) std::exit(0);
        if (key == HostCharacter('1')) std::exit(1);
        if (key == kHostEndOfInput || key == kHostHangUp) std::exit(0);
    }
}

struct WayOut {
    const char* name;
    const char* key;   // typed to end it, or ""
    int signalNumber;  // sent to end it, or 0
    bool stopFirst;    // stopped and continued before it ends
    bool inputAtEnd;   // the input is no terminal, at its end: the program ends on its cue
    int exitCode;      // or 128 + signal
};

const WayOut kWaysOut[] = {
    {"normal end", "e", 0, false, false, 0},
    {"error exit", "1", 0, false, false, 1},
    // The input at its end while the screen stays (< /dev/null): a terminal's own input ends only
    // as the terminal goes away, and one gone shows nothing more, nor has a mode to give back.
    {"end of input", "", 0, false, true, 0},
    {"hang-up signal", "", SIGHUP, false, false, 128 + SIGHUP},
    {"ending signal", "", SIGTERM, false, false, 128 + SIGTERM},
    {"stop, continue, end", "e", 0, true, false, 0},
};

void PrintTo(const WayOut& way, std::ostream* out) { *out << way.name; }

struct Session : PtySession {
    ~Session() { PtyClose(*this); }
};

class EveryRow : public ::testing::TestWithParam<WayOut> {};

TEST_P(EveryRow, IsUndoneOnTheWayOut) {
    const WayOut& way = GetParam();
    for (const TermRestoreRow& row : TermRestoreRows()) {
        SCOPED_TRACE(row.name);
        const auto check = Checks().find(row.state);
        ASSERT_NE(check, Checks().end()) << "no check for the row";
        const AsFound& asFound = check->second;

        Session session;
        int cue[2];
        ASSERT_EQ(pipe(cue), 0);
        PtyOptions options;
        options.childMain = [&row, &cue](int reportFd) { SetRowAndWait(row, reportFd, cue[0]); };
        options.asJob = way.stopFirst;
        options.stdinFromNull = way.inputAtEnd;
        ASSERT_TRUE(PtyStart(session, options));
        close(cue[0]);
        AnswerLikeXterm(session);
        ASSERT_TRUE(PtyWaitReport(session, "\n", kWaitMs));
        const bool set = session.reports.rfind("set", 0) == 0;
        PtyPump(session, 20);
        EXPECT_EQ(asFound(session), !set) << session.reports;

        if (way.stopFirst) {
            PtySignal(session, SIGTSTP);
            EXPECT_TRUE(PtyReadUntil(
                session, [&] { return ProcessState(session.programPid) == 'T'; }, kWaitMs));
            PtyPump(session, 20);
            EXPECT_TRUE(asFound(session)) << "not undone on the stop";
            PtySignal(session, SIGCONT);
            ASSERT_TRUE(PtyWaitReport(session, "set again", kWaitMs));
            PtyPump(session, 20);
            EXPECT_EQ(asFound(session), !set) << "not set again on continuing";
        }
        if (way.signalNumber != 0) PtySignal(session, way.signalNumber);
        PtySend(session, way.key);
        if (way.inputAtEnd && write(cue[1], "", 1) != 1) ADD_FAILURE() << "no cue";
        close(cue[1]);
        ASSERT_TRUE(PtyWaitExit(session, kWaitMs));
        EXPECT_EQ(PtyExitCode(session), way.exitCode);
        EXPECT_TRUE(asFound(session)) << "not undone";
    }
}

INSTANTIATE_TEST_SUITE_P(RestoreTable, EveryRow, ::testing::ValuesIn(kWaysOut),
                         [](const ::testing::TestParamInfo<WayOut>& way) {
                             std::string name;
                             for (const char* c = way.param.name; *c != '\0'; ++c) {
                                 if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
                             }
                             return name;
                         });

}  // namespace
