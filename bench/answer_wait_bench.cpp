// No wait for answers the viewer does not need: the real viewer in a pseudo-terminal on a 10 KB
// info file, with terminals of four kinds: one that answers the start-up questions at once (as
// xterm does), one that answers only the device attributes and the cursor report, one that
// answers 300 ms late, and one that answers nothing. For each: the first screen (start to the end
// of the first frame), q to exit once 0.5 s have passed, and the answer bytes left for the shell
// after the end (none may be). `less` on the same file in the same run is the peer, and the
// slowest of the viewer's first screens over less's is held to at most 1. Each time is the best of
// a few runs, as the program's own cost apart from a busy machine's; the five take their runs in
// turns.
//
// Usage: answer_wait_bench [--summary] [path of the viewer]
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "support/bench_args.h"
#include "support/info_file.h"
#include "support/pty_session.h"
#include "support/terminal_answers.h"

namespace {
namespace fs = std::filesystem;

constexpr int kRuns = 15;
constexpr double kFirstScreenMs = 10.0;
constexpr double kExitMs = 50.0;
constexpr double kQuitAtMs = 520.0;  // after the start: the questions went out a little later

double NowMs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

struct TerminalKind {
    const char* name;
    std::string answers;  // to the first round of questions (up to its DA1)
    double delayMs = 0;   // after the questions; below 0: never
    std::string later;    // to each round after it, at once
};

// What waits in the terminal's input for the shell once the program ended.
std::size_t BytesForTheShell(const PtySession& session) {
    termios mode{};
    tcgetattr(session.slave, &mode);
    mode.c_lflag &= ~static_cast<tcflag_t>(ICANON);
    mode.c_cc[VMIN] = 0;
    mode.c_cc[VTIME] = 0;
    tcsetattr(session.slave, TCSANOW, &mode);
    std::size_t count = 0;
    char buffer[256];
    ssize_t got = 0;
    while ((got = read(session.slave, buffer, sizeof buffer)) > 0) count += static_cast<std::size_t>(got);
    return count;
}

struct Run {
    double firstScreenMs = -1;
    double exitMs = -1;
    std::size_t shellBytes = 0;
};

// Whether a program's first screen is complete in what it wrote so far.
using FirstShown = bool (*)(const PtySession&);

// One run of a program.
Run RunOnce(const PtyOptions& options, const TerminalKind& kind, FirstShown firstShown) {
    Run run;
    PtySession session;
    session.stepMs = 1;
    const double startMs = NowMs();
    if (!PtyStart(session, options)) return run;
    double questionsMs = -1;
    bool answered = kind.delayMs < 0;
    std::size_t laterAt = std::string::npos;
    const auto due = [&] {
        if (questionsMs < 0 && session.output.find("\x1b[c") != std::string::npos) questionsMs = NowMs();
        if (!answered && questionsMs >= 0 && NowMs() >= questionsMs + kind.delayMs) {
            PtySend(session, kind.answers);
            answered = true;
            laterAt = session.output.find("\x1b[c") + 3;
        }
        while (answered && !kind.later.empty() && laterAt != std::string::npos) {
            const std::size_t at = session.output.find("\x1b[c", laterAt);
            if (at == std::string::npos) break;
            PtySend(session, kind.later);
            laterAt = at + 3;
        }
        if (run.firstScreenMs < 0 && firstShown(session)) run.firstScreenMs = NowMs() - startMs;
        return run.firstScreenMs >= 0 && answered && NowMs() >= startMs + kQuitAtMs;
    };
    if (PtyReadUntil(session, due, 5000)) {
        const double quitMs = NowMs();
        PtySend(session, "q");
        if (PtyWaitExit(session, 5000)) run.exitMs = NowMs() - quitMs;
        PtyPump(session, 50);
        run.shellBytes = BytesForTheShell(session);
    }
    PtyClose(session);
    return run;
}

double Best(const std::vector<double>& values) {
    return values.empty() ? -1 : *std::min_element(values.begin(), values.end());
}

struct Figures {
    double firstScreenMs = -1;
    double exitMs = -1;
    std::size_t shellBytes = 0;
};

// One program in one kind of terminal, and its runs so far.
struct Subject {
    const PtyOptions* options = nullptr;
    const TerminalKind* kind = nullptr;
    FirstShown firstShown = nullptr;
    std::vector<double> firstScreens;
    std::vector<double> exits;
    std::size_t shellBytes = 0;
    bool failed = false;
};

Subject SubjectOf(const PtyOptions& options, const TerminalKind& kind, FirstShown firstShown) {
    Subject subject;
    subject.options = &options;
    subject.kind = &kind;
    subject.firstShown = firstShown;
    return subject;
}

bool LessPageShown(const PtySession& session) { return session.output.find("line 24 of") != std::string::npos; }

// The subjects' runs in turns, one of each a round, so that what the machine does meanwhile falls
// on all of them alike; a failed run fails the subject's figures.
void MeasureInTurns(std::vector<Subject>& subjects) {
    for (int round = 0; round < kRuns; ++round) {
        for (Subject& subject : subjects) {
            if (subject.failed) continue;
            const Run one = RunOnce(*subject.options, *subject.kind, subject.firstShown);
            if (one.firstScreenMs < 0 || one.exitMs < 0) {
                subject.failed = true;
                continue;
            }
            subject.firstScreens.push_back(one.firstScreenMs);
            subject.exits.push_back(one.exitMs);
            subject.shellBytes += one.shellBytes;
        }
    }
}

Figures FiguresOf(const Subject& subject) {
    if (subject.failed) return Figures{};
    return Figures{Best(subject.firstScreens), Best(subject.exits), subject.shellBytes};
}

void Row(bool summary, const std::string& name, double value, const char* target, bool met) {
    if (summary) {
        std::printf("%s %.2f %s %s\n", name.c_str(), value, target, met ? "met" : "not-met");
    } else {
        std::printf("%-40s %10.2f %8s  %s\n", name.c_str(), value, target, met ? "met" : "NOT MET");
    }
}

void PeerRow(bool summary, const std::string& name, double value) {
    if (summary) {
        std::printf("%s %.2f peer peer\n", name.c_str(), value);
    } else {
        std::printf("%-40s %10.2f %8s\n", name.c_str(), value, "peer");
    }
}
}  // namespace

int main(int argc, char** argv) {
    const BenchArgs args = ParseBenchArgs(argc, argv, "viewer");
    const fs::path folder = fs::temp_directory_path() / ("quor-answer-wait-" + std::to_string(getpid()));
    fs::create_directories(folder);
    WriteInfoFile(folder, 130, [](int line) {
        return "line " + std::to_string(line) + " of an info file, seventy-odd characters wide";
    });

    // xterm: the first round (the cursor, DA2, XTVERSION, DA1), then the second as recorded.
    const std::string xtermFirst = "\x1b[1;1R" + kXtermIdentity;
    const std::string xtermLater = kRecordedAnswers[0].bytes.substr(6);
    const TerminalKind kinds[] = {
        {"at_once", xtermFirst, 0, xtermLater},
        {"attributes_and_cursor", "\x1b[1;1R\x1b[?62;22c", 0, ""},
        {"late_300ms", xtermFirst, 300, xtermLater},
        {"silent", "", -1, ""},
    };
    PtyOptions viewer;
    viewer.program = args.program;
    viewer.workDir = folder.string();
    // The peer: less on the same file in a terminal that answers nothing (less asks nothing); its
    // first screen is complete once the last line of the page is there.
    PtyOptions less;
    less.program = "/usr/bin/less";
    less.arguments = {"QUOR.NFO"};
    less.workDir = folder.string();
    const bool withLess = access(less.program.c_str(), X_OK) == 0;

    std::vector<Subject> subjects;
    for (const TerminalKind& kind : kinds) subjects.push_back(SubjectOf(viewer, kind, PtyFirstFrameShown));
    if (withLess) subjects.push_back(SubjectOf(less, kinds[3], LessPageShown));
    MeasureInTurns(subjects);

    std::size_t shellBytes = 0;
    double slowestFirstScreenMs = 0;
    for (std::size_t at = 0; at < std::size(kinds); ++at) {
        const Figures figures = FiguresOf(subjects[at]);
        slowestFirstScreenMs = figures.firstScreenMs < 0 ? 1e9 : std::max(slowestFirstScreenMs, figures.firstScreenMs);
        const std::string prefix = std::string("answers.") + kinds[at].name;
        Row(args.summary, prefix + ".first_screen_ms", figures.firstScreenMs, "<=10",
            figures.firstScreenMs >= 0 && figures.firstScreenMs <= kFirstScreenMs);
        Row(args.summary, prefix + ".q_exit_ms", figures.exitMs, "<=50",
            figures.exitMs >= 0 && figures.exitMs <= kExitMs);
        shellBytes += figures.shellBytes;
    }
    Row(args.summary, "answers.bytes_left_for_the_shell", static_cast<double>(shellBytes), "0", shellBytes == 0);

    if (withLess) {
        const Figures figures = FiguresOf(subjects.back());
        PeerRow(args.summary, "answers.less.first_screen_ms", figures.firstScreenMs);
        PeerRow(args.summary, "answers.less.q_exit_ms", figures.exitMs);
        // The first screen no later than less's, answering terminal or silent alike.
        const double ratio = figures.firstScreenMs > 0 ? slowestFirstScreenMs / figures.firstScreenMs : -1;
        Row(args.summary, "answers.slowest_first_screen_over_less", ratio, "<=1.00", ratio >= 0 && ratio <= 1.0);
    }
    fs::remove_all(folder);
    return 0;
}
