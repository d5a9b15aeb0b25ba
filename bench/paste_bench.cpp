// A paste into the viewer: the real viewer in a pseudo-terminal, its first screen shown, then 1 MB
// of a key it ignores ('x') and a q behind them. The figure is the viewer's CPU time (user and
// system) from its start to its end: every ignored key must cost next to nothing, so the q is
// seen as soon as the keys drain at read speed. The bench plays a terminal that answers the
// start-up queries at once and reads everything the viewer writes.
//
// Usage: paste_bench [--summary] [path of the viewer]
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "support/bench_args.h"
#include "support/info_file.h"
#include "support/pty_session.h"

namespace {
namespace fs = std::filesystem;

constexpr std::size_t kPasteBytes = 1024 * 1024;
constexpr double kTargetCpuS = 1.0;
constexpr int kTimeoutMs = 60000;

double NowS() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

struct Result {
    bool ended = false;
    double cpuS = -1;
    double wallS = -1;
};

Result Paste(const std::string& viewer, const fs::path& folder) {
    Result result;
    PtySession session;
    PtyOptions options;
    options.program = viewer;
    options.workDir = folder.string();
    if (!PtyStart(session, options)) return result;
    const double start = NowS();
    PtyAnswerStartupQueries(session);
    std::string paste(kPasteBytes, 'x');
    paste += 'q';
    const bool shown = PtyReadUntil(
        session, [&] { return PtyFirstFrameShown(session); }, kTimeoutMs);
    const bool sent = shown && PtySendWhileReading(session, paste, kTimeoutMs);
    if (sent && PtyWaitExit(session, kTimeoutMs)) {
        result.ended = true;
        result.wallS = NowS() - start;
        result.cpuS = PtyCpuSeconds(session);
    }
    PtyClose(session);
    return result;
}
}  // namespace

int main(int argc, char** argv) {
    const BenchArgs args = ParseBenchArgs(argc, argv, "viewer");
    const bool summary = args.summary;
    const std::string& viewer = args.program;
    const fs::path folder = fs::temp_directory_path() / ("quor-paste-" + std::to_string(getpid()));
    fs::create_directories(folder);
    WriteInfoFile(folder, 200,
                  [](int line) { return "  line " + std::to_string(line - 1) + " of a pasted-over info file"; });
    const Result result = Paste(viewer, folder);
    fs::remove_all(folder);

    const bool met = result.ended && result.cpuS >= 0 && result.cpuS < kTargetCpuS;
    if (summary) {
        std::printf("paste_1mb_cpu_s %.2f <%.0f %s\n", result.cpuS, kTargetCpuS, met ? "met" : "not-met");
    } else {
        std::printf("1 MB of ignored keys, then q: %s\n", result.ended ? "the viewer ended on the q" : "NO END");
        std::printf("  %-24s %8.2f   target <%.0f  %s\n", "cpu s", result.cpuS, kTargetCpuS, met ? "met" : "NOT MET");
        std::printf("  %-24s %8.2f\n", "wall s", result.wallS);
    }
    return 0;
}
