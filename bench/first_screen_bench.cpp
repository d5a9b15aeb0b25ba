// From program start to the first full screen in the terminal: the real viewer in a pseudo-terminal
// on a 10 KB and a 100 MB info file. The bench plays a terminal that answers the start-up queries
// at once and supports synchronized updates; the viewer does not wait for the answers, so its first
// frame ends at its end-of-update mark where it had them, else at the cursor hidden at its end.
// Each figure is the best of a few runs.
//
// Also the bytes of the way out: from q to the viewer's end, its cleared screen and the restore,
// in an xterm, which erases in the current background colour.
//
// Usage: first_screen_bench [--summary] [path of the viewer]
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>

#include "support/bench_args.h"
#include "support/info_file.h"
#include "support/pty_session.h"

namespace {
namespace fs = std::filesystem;

constexpr int kRuns = 5;

double NowMs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

// An info file of at least the bytes given, in lines of 74 characters and CR LF.
void WriteInfoFileOf(const fs::path& folder, std::size_t bytes) {
    std::string line;
    for (int i = 0; i < 74; ++i) line += static_cast<char>(i % 7 == 0 ? ' ' : 'a' + i % 26);
    const std::size_t lineBytes = line.size() + 2;
    WriteInfoFile(folder, static_cast<int>((bytes + lineBytes - 1) / lineBytes), [&line](int) { return line; });
}

// Milliseconds from the start of the viewer to the end of its first frame; -1 on failure.
double TimeFirstScreen(const std::string& viewer, const fs::path& folder) {
    PtySession session;
    PtyOptions options;
    options.program = viewer;
    options.workDir = folder.string();
    const double start = NowMs();
    if (!PtyStart(session, options)) return -1;
    PtyAnswerStartupQueries(session);
    const bool shown = PtyReadUntil(
        session, [&] { return PtyFirstFrameShown(session); }, 10000);
    const double end = NowMs();
    PtySignal(session, SIGTERM);
    PtyWaitExit(session, 5000);
    PtyClose(session);
    return shown ? end - start : -1;
}
// The bytes the viewer writes from q to its end, on its first screen; -1 on failure.
long ExitBytes(const std::string& viewer, const fs::path& folder) {
    PtySession session;
    PtyOptions options;
    options.program = viewer;
    options.workDir = folder.string();
    options.environment.push_back("XTERM_VERSION=XTerm(379)");
    if (!PtyStart(session, options)) return -1;
    PtyAnswerStartupQueries(session);
    PtyReadUntil(
        session, [&] { return session.output.find("\x1b[?2026l") != std::string::npos; }, 10000);
    PtyPump(session, 200);
    const std::size_t before = session.output.size();
    PtySend(session, "q");
    const bool ended = PtyWaitExit(session, 5000);
    const long bytes = ended ? static_cast<long>(session.output.size() - before) : -1;
    PtyClose(session);
    return bytes;
}
}  // namespace

int main(int argc, char** argv) {
    const BenchArgs args = ParseBenchArgs(argc, argv, "viewer");
    const bool summary = args.summary;
    const std::string& viewer = args.program;
    const fs::path folder = fs::temp_directory_path() / ("quor-first-screen-" + std::to_string(getpid()));
    fs::create_directories(folder);

    struct Case {
        const char* name;
        std::size_t bytes;
        double targetMs;
    };
    const Case cases[] = {{"first_screen.10kb_ms", 10 * 1000, 10.0},
                          {"first_screen.100mb_ms", 100 * 1000 * 1000, 150.0}};
    if (!summary) std::printf("%-24s %10s %10s  %s\n", "figure", "best ms", "target", "");
    for (const Case& c : cases) {
        WriteInfoFileOf(folder, c.bytes);
        double best = -1;
        for (int run = 0; run < kRuns; ++run) {
            const double ms = TimeFirstScreen(viewer, folder);
            if (ms >= 0 && (best < 0 || ms < best)) best = ms;
        }
        const bool met = best >= 0 && best <= c.targetMs;
        if (summary) {
            std::printf("%s %.2f %.0f %s\n", c.name, best, c.targetMs, met ? "met" : "not-met");
        } else {
            std::printf("%-24s %10.2f %10.0f  %s\n", c.name, best, c.targetMs, met ? "met" : "NOT MET");
        }
    }
    const long exitBytes = ExitBytes(viewer, folder);
    const bool exitMet = exitBytes >= 0 && exitBytes <= 100;
    if (summary) {
        std::printf("exit_clear_bytes %ld <=100 %s\n", exitBytes, exitMet ? "met" : "not-met");
    } else {
        std::printf("%-24s %10ld %10s  %s\n", "exit_clear_bytes", exitBytes, "<=100", exitMet ? "met" : "NOT MET");
    }
    fs::remove_all(folder);
    return 0;
}
