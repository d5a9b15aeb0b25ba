// The intro's show as a user sees it: the real built program run in a pseudo-terminal of 80 by 25,
// as in a terminal that announces 24-bit colour and synchronized updates, with a key sent once the
// show waits for one.
//
// What is measured, and how:
//  - wall time: from the start to the end of the program;
//  - CPU: the program's user plus system time (wait4's rusage) against that wall time;
//  - traffic: every byte the program wrote to the terminal, start-up queries included;
//  - the last fade-in: every frame starts with the synchronized-update mark (ESC [ ? 2026 h), and
//    each is timestamped as it is read. The wide logo is drawn while the faded-out palette is in
//    effect, so its first frame comes just before the fade starts; the steps whose colours differ
//    show as one frame each, one frame period apart, the darkest steps show nothing new (a colour
//    that is already black). The fade's length is taken from the logo's first frame to the frame of
//    its last palette, plus the one frame for which that palette is shown; the gaps between the
//    frames of the visible steps tell whether each palette stood for exactly one frame.
//  - the show waits for the key when the program sits in ppoll() on the terminal, which it does
//    only in the start-up queries (answered here at once) and in the key wait; /proc tells.
//
// Usage: show_bench [--summary] [path of intro]
//   The default path is ../apps/intro beside this program.
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "support/bench_args.h"
#include "support/pty_session.h"

namespace {

constexpr double kFramePeriodS = 0.014268;  // the emulated display's 70.087 Hz
constexpr int kFadeSteps = 56;              // palettes of a fade from the standard text palette
constexpr double kCpuTargetPercent = 5.0;
constexpr double kFadeTargetS = 0.80;
constexpr double kFadeTolerance = 0.05;
constexpr std::size_t kTrafficTargetBytes = 300000;
constexpr double kTimeoutS = 60.0;
constexpr double kKeyWaitS = 0.05;  // this long in ppoll() after the queries: the show waits

const char kFrameMark[] = "\x1b[?2026h";  // begin synchronized update: each frame starts with it

double NowS() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// True when the process is blocked in ppoll() now.
bool InPoll(pid_t pid) {
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/syscall", static_cast<int>(pid));
    std::FILE* file = std::fopen(path, "r");
    if (file == nullptr) return false;
    long number = -1;
    const bool read = std::fscanf(file, "%ld", &number) == 1;
    std::fclose(file);
    return read && number == SYS_ppoll;
}

struct ShowRun {
    bool started = false;
    bool timedOut = false;
    bool keySent = false;
    int exitStatus = -1;
    double wallS = 0;
    double cpuS = 0;
    std::size_t bytes = 0;
    std::vector<double> frameTimesS;  // since the start, one per frame mark
    double keyTimeS = 0;
};

ShowRun RunShow(const std::string& intro) {
    ShowRun run;
    PtySession session;
    session.stepMs = 2;  // how often the wait for the key looks at the program
    PtyOptions options;
    options.program = intro;
    const double startS = NowS();
    // Each frame timestamped as it is read.
    std::size_t markSearchFrom = 0;
    session.onOutput = [&](std::string_view) {
        const double readS = NowS() - startS;
        const std::string& output = session.output;
        for (std::size_t at = output.find(kFrameMark, markSearchFrom); at != std::string::npos;
             at = output.find(kFrameMark, at + 1)) {
            run.frameTimesS.push_back(readS);
            markSearchFrom = at + 1;
        }
        markSearchFrom = std::max(markSearchFrom, output.size() - std::min(output.size(), sizeof kFrameMark));
    };
    if (!PtyStart(session, options)) return run;
    run.started = true;
    PtyAnswerStartupQueries(session);

    // The key goes in once the show has sat in ppoll() for a while after the queries were answered.
    double pollSinceS = -1;
    double lastSampleS = 0;
    const auto keyDue = [&] {
        const std::string& output = session.output;
        const bool queriesAnswered = output.find("\x1b[6n") != std::string::npos &&
                                     output.find("\x1b[?2026$p") != std::string::npos &&
                                     output.find("\x1b[c") != std::string::npos;
        const double nowS = NowS() - startS;
        if (!queriesAnswered || nowS - lastSampleS < 0.005) return false;
        lastSampleS = nowS;
        if (!InPoll(session.programPid)) {
            pollSinceS = -1;
        } else if (pollSinceS < 0) {
            pollSinceS = nowS;
        } else if (nowS - pollSinceS >= kKeyWaitS) {
            return true;
        }
        return false;
    };
    const int timeoutMs = static_cast<int>(kTimeoutS * 1000);
    if (PtyReadUntil(session, keyDue, timeoutMs)) {
        PtySend(session, " ");
        run.keySent = true;
        run.keyTimeS = pollSinceS;
    }
    const bool ended = PtyWaitExit(session, static_cast<int>(timeoutMs - (NowS() - startS) * 1000));
    run.wallS = NowS() - startS;
    run.timedOut = !ended;
    PtyClose(session);
    run.cpuS = PtyCpuSeconds(session);
    run.exitStatus = PtyExitCode(session);
    run.bytes = session.output.size();
    return run;
}

struct FadeFigures {
    bool found = false;
    double lengthS = 0;      // logo's first frame to the last palette's frame, plus one frame
    int visibleSteps = 0;    // frames of the steps that changed a colour
    double longestGapS = 0;  // between consecutive visible steps
    double shortestGapS = 0;
};

// The frames before the key: the last run of frames about a frame period apart is the visible part
// of the fade-in; the frame before that run is the logo's first.
FadeFigures MeasureLastFade(const ShowRun& run) {
    FadeFigures fade;
    std::vector<double> before;
    for (const double timeS : run.frameTimesS) {
        if (timeS <= run.keyTimeS) before.push_back(timeS);
    }
    if (before.size() < 3) return fade;
    std::size_t first = before.size() - 1;
    while (first > 0 && before[first] - before[first - 1] < 1.6 * kFramePeriodS) --first;
    if (first == 0 || first == before.size() - 1) return fade;
    fade.found = true;
    fade.visibleSteps = static_cast<int>(before.size() - first);
    fade.lengthS = before.back() - before[first - 1] + kFramePeriodS;
    fade.shortestGapS = 1e9;
    for (std::size_t i = first + 1; i < before.size(); ++i) {
        const double gapS = before[i] - before[i - 1];
        fade.longestGapS = std::max(fade.longestGapS, gapS);
        fade.shortestGapS = std::min(fade.shortestGapS, gapS);
    }
    return fade;
}

void Figure(bool summary, const char* name, const char* value, const char* target, bool met, const char* what) {
    if (summary) {
        std::printf("%s %s %s %s\n", name, value, target, met ? "met" : "not-met");
    } else {
        std::printf("%-28s %12s   target %-14s %-8s %s\n", name, value, target, met ? "met" : "NOT MET", what);
    }
}

}  // namespace

int main(int argc, char** argv) {
    const BenchArgs args = ParseBenchArgs(argc, argv, "intro");
    const bool summary = args.summary;
    const std::string& intro = args.program;
    if (access(intro.c_str(), X_OK) != 0) {
        std::fprintf(stderr, "show_bench: no intro program at %s\n", intro.c_str());
        return 1;
    }
    const ShowRun run = RunShow(intro);
    if (!run.started || run.timedOut || !run.keySent || run.exitStatus != 0) {
        std::fprintf(stderr,
                     "show_bench: the show did not run to its end (started %d, timed out %d, key sent %d, exit %d)\n",
                     run.started, run.timedOut, run.keySent, run.exitStatus);
        return 1;
    }
    const FadeFigures fade = MeasureLastFade(run);
    if (!summary) {
        std::printf("intro: %s\nwall %.3f s (key sent at %.3f s), cpu %.3f s, %zu frames, %zu bytes\n\n", intro.c_str(),
                    run.wallS, run.keyTimeS, run.cpuS, run.frameTimesS.size(), run.bytes);
    }

    char value[32];
    char target[32];
    const double cpuPercent = 100.0 * run.cpuS / run.wallS;
    std::snprintf(value, sizeof value, "%.2f", cpuPercent);
    std::snprintf(target, sizeof target, "<=%.0f", kCpuTargetPercent);
    Figure(summary, "show_cpu_percent", value, target, cpuPercent <= kCpuTargetPercent,
           "user+system time of the intro against its wall time");

    std::snprintf(value, sizeof value, "%zu", run.bytes);
    std::snprintf(target, sizeof target, "<=%zu", kTrafficTargetBytes);
    Figure(summary, "show_bytes", value, target, run.bytes <= kTrafficTargetBytes, "sent to the terminal, whole show");

    const double low = kFadeTargetS * (1 - kFadeTolerance);
    const double high = kFadeTargetS * (1 + kFadeTolerance);
    std::snprintf(value, sizeof value, "%.3f", fade.lengthS);
    std::snprintf(target, sizeof target, "%.2f..%.2f", low, high);
    Figure(summary, "show_fade_in_s", value, target, fade.found && fade.lengthS >= low && fade.lengthS <= high,
           "last fade-in, 56 palettes, from the pty's frame times");

    // Each visible step one frame after the other: no gap of two frames, none of less than half.
    std::snprintf(value, sizeof value, "%.1f", fade.longestGapS * 1000);
    std::snprintf(target, sizeof target, "<=%.1f", 1.5 * kFramePeriodS * 1000);
    Figure(summary, "show_fade_step_gap_max_ms", value, target, fade.found && fade.longestGapS <= 1.5 * kFramePeriodS,
           "longest time a palette of the fade-in stood");
    std::snprintf(value, sizeof value, "%.1f", fade.shortestGapS * 1000);
    std::snprintf(target, sizeof target, ">=%.1f", 0.5 * kFramePeriodS * 1000);
    Figure(summary, "show_fade_step_gap_min_ms", value, target, fade.found && fade.shortestGapS >= 0.5 * kFramePeriodS,
           "shortest time a palette of the fade-in stood");
    if (!summary) {
        std::printf("\nthe fade-in's visible steps: %d frames of %d palettes (the darker ones show nothing new)\n",
                    fade.visibleSteps, kFadeSteps);
    }
    return 0;
}
