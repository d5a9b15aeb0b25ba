// A burst of keys: 1000 Down keys written at once into the real viewer in a pseudo-terminal, its
// first screen up and the start-up answers in; the figures are the time from the write to the
// end of the last frame (the final screen; the scenario tests check what it shows), and the bytes
// written meanwhile. The keys waiting
// are taken at once, so the terminal gets a frame per retrace at most. `less` on the same file, in
// the same run, is the peer. Medians of a few runs.
//
// Usage: burst_bench [--summary] [path of the viewer]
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

namespace {
namespace fs = std::filesystem;

constexpr int kRuns = 5;
constexpr int kKeys = 1000;
constexpr double kTargetMs = 15.0;
constexpr double kTargetKb = 30.0;

double NowMs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

std::string LineText(int line) {
    char text[16];
    std::snprintf(text, sizeof text, "line %04d", line);
    return text;
}

// Lines that differ all along, so that a screen of other lines is painted anew.
std::string DifferingLine(int line) {
    const std::string letters = "the quick brown fox jumps over the lazy dog, then rests for a while ";
    const std::size_t shift = static_cast<std::size_t>(line * 7) % letters.size();
    return LineText(line) + " " + letters.substr(shift) + letters.substr(0, shift);
}

struct Program {
    PtyOptions options;
    std::string firstMarker;  // text on the last row of the first screen
};

struct Run {
    double ms = -1;
    double kb = -1;
};

// The final screen is the last frame: the figures end with the last byte that came before the
// terminal went quiet (both programs write only what changed, so no text marks it).
constexpr double kQuietMs = 300.0;

Run RunOnce(const Program& program) {
    Run run;
    PtySession session;
    session.stepMs = 1;
    double lastOutputMs = 0;
    session.onOutput = [&](std::string_view) { lastOutputMs = NowMs(); };
    if (!PtyStart(session, program.options)) return run;
    PtyAnswerStartupQueries(session);
    const bool first = PtyReadUntil(
        session, [&] { return session.output.find(program.firstMarker) != std::string::npos; }, 5000);
    if (first) {
        PtyPump(session, 300);  // the start-up answers in, nothing more to draw
        std::string keys;
        for (int key = 0; key < kKeys; ++key) keys += "\x1b[B";
        const std::size_t before = session.output.size();
        const double startMs = NowMs();
        lastOutputMs = startMs;
        PtySend(session, keys);
        PtyReadUntil(
            session, [&] { return session.output.size() > before && NowMs() > lastOutputMs + kQuietMs; }, 10000);
        if (session.output.size() > before && !session.exited) {
            run.ms = lastOutputMs - startMs;
            run.kb = static_cast<double>(session.output.size() - before) / 1024.0;
        }
    }
    PtyClose(session);
    return run;
}

Run Measure(const Program& program) {
    std::vector<double> ms;
    std::vector<double> kb;
    for (int run = 0; run < kRuns; ++run) {
        const Run one = RunOnce(program);
        if (one.ms < 0) return Run{};
        ms.push_back(one.ms);
        kb.push_back(one.kb);
    }
    std::sort(ms.begin(), ms.end());
    std::sort(kb.begin(), kb.end());
    return {ms[ms.size() / 2], kb[kb.size() / 2]};
}
}  // namespace

int main(int argc, char** argv) {
    const BenchArgs args = ParseBenchArgs(argc, argv, "viewer");
    const fs::path folder = fs::temp_directory_path() / ("quor-burst-" + std::to_string(getpid()));
    fs::create_directories(folder);
    WriteInfoFile(folder, 3000, DifferingLine);

    // The first screen: 23 lines under the viewer's status bar, 24 above less's prompt.
    Program viewer{{.program = args.program, .workDir = folder.string()}, LineText(23)};
    const Run ours = Measure(viewer);
    const bool msMet = ours.ms >= 0 && ours.ms <= kTargetMs;
    const bool kbMet = ours.kb >= 0 && ours.kb <= kTargetKb;
    Program less{{.program = "/usr/bin/less", .arguments = {"QUOR.NFO"}, .workDir = folder.string()}, LineText(24)};
    const bool lessThere = access(less.options.program.c_str(), X_OK) == 0;
    const Run peer = lessThere ? Measure(less) : Run{};
    fs::remove_all(folder);

    if (args.summary) {
        std::printf("burst.1000_down_ms %.2f <=%.0f %s\n", ours.ms, kTargetMs, msMet ? "met" : "not-met");
        std::printf("burst.1000_down_kb %.1f <=%.0f %s\n", ours.kb, kTargetKb, kbMet ? "met" : "not-met");
        if (lessThere) {
            std::printf("burst.less_1000_down_ms %.2f peer peer\n", peer.ms);
            std::printf("burst.less_1000_down_kb %.1f peer peer\n", peer.kb);
        }
    } else {
        std::printf("1000 Down keys at once, to the final screen (median of %d)\n", kRuns);
        std::printf("  %-16s %10s %10s\n", "", "ms", "kB");
        std::printf("  %-16s %10.2f %10.1f   targets <=%.0f ms %s, <=%.0f kB %s\n", "viewer", ours.ms, ours.kb,
                    kTargetMs, msMet ? "met" : "NOT MET", kTargetKb, kbMet ? "met" : "NOT MET");
        if (lessThere) std::printf("  %-16s %10.2f %10.1f   peer\n", "less", peer.ms, peer.kb);
    }
    return 0;
}
