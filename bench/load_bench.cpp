// How fast the viewer loads a large info file, against how long `wc -l` takes to count the lines
// of the same file, and how much memory the document takes.
//
// Writes an info file of 76-character lines (CR LF endings, now and then a tab, block and box
// characters) into a temporary folder. Then, five rounds of: `wc -l` on it as a child process
// (timed from its start to its exit), the file read through DosReadLine alone (the stream's
// share), and a load by DosOpen and LoadDocument to the finished list. Each read and load runs in
// a fresh process and is timed from the open to the end; the best of the five rounds counts. Peak
// memory is the process's VmHWM after the load less its VmRSS before it.
//
// Usage: load_bench [--summary] [megabytes]   (default 100)
// --summary prints only the figures a bench script gathers: "name value target met|not-met".
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "platform/dos_file.h"
#include "platform/heap.h"
#include "viewer/document.h"

namespace {
namespace fs = std::filesystem;

constexpr int kRounds = 5;
constexpr int kTabSize = 5;
constexpr std::size_t kLineChars = 76;

// Targets of a load.
constexpr double kLeastRateMbps = 1000.0;
constexpr double kMostTimesWc = 4.0;
constexpr double kMostPeakRatio = 1.5;

// A pool of lines to draw from: words, runs of shading and blocks, box lines, now and then a tab
// (one line in five or so has one).
std::vector<std::string> MakeLinePool(std::mt19937& random) {
    const char* words[] = {"release", "quor", "info", "greets", "the", "a", "of", "and", "demo",
                           "group", "music", "code", "graphics", "party", "board", "node"};
    const unsigned char art[] = {176, 177, 178, 219, 220, 223, 196, 205, 179, 186};
    std::vector<std::string> pool;
    for (int i = 0; i < 4096; ++i) {
        std::string line;
        if (random() % 20 == 0) line += '\t';
        while (line.size() < kLineChars) {
            if (random() % 4 == 0) {
                line.append(1 + random() % 6, static_cast<char>(art[random() % sizeof art]));
            } else {
                line += words[random() % (sizeof words / sizeof words[0])];
            }
            line += random() % 80 == 0 ? '\t' : ' ';
        }
        line.resize(kLineChars);
        line += "\r\n";
        pool.push_back(line);
    }
    return pool;
}

bool WriteInfoFile(const fs::path& path, std::size_t bytes) {
    std::mt19937 random(1993);
    const std::vector<std::string> pool = MakeLinePool(random);
    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (out == nullptr) return false;
    std::string chunk;
    std::size_t written = 0;
    while (written < bytes) {
        chunk.clear();
        while (chunk.size() < (1u << 20) && written + chunk.size() < bytes) {
            chunk += pool[random() % pool.size()];
        }
        if (std::fwrite(chunk.data(), 1, chunk.size(), out) != chunk.size()) {
            std::fclose(out);
            return false;
        }
        written += chunk.size();
    }
    return std::fclose(out) == 0;
}

// A field of /proc/self/status in kB ("VmRSS", "VmHWM"); -1 when it cannot be read.
long StatusKb(const char* field) {
    std::FILE* status = std::fopen("/proc/self/status", "r");
    if (status == nullptr) return -1;
    char line[256];
    long value = -1;
    const std::size_t fieldLength = std::strlen(field);
    while (std::fgets(line, sizeof line, status) != nullptr) {
        if (std::strncmp(line, field, fieldLength) == 0 && line[fieldLength] == ':') {
            value = std::strtol(line + fieldLength + 1, nullptr, 10);
            break;
        }
    }
    std::fclose(status);
    return value;
}

double SecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

enum class Kind { Stream, Load };

// What one run reports to the bench; seconds below 0 when it failed.
struct Run {
    double seconds = -1.0;
    long peakKb = 0;
    long lineCount = 0;
};

// One read or load in this process.
Run Measure(const fs::path& path, Kind kind) {
    Run run;
    const long rssBeforeKb = StatusKb("VmRSS");
    const auto start = std::chrono::steady_clock::now();
    DosFile* file = DosOpen(path.c_str(), "r");
    if (file == nullptr) return run;
    int result = 1;
    if (kind == Kind::Stream) {
        char buffer[kDocumentLineBytes];
        while (DosReadLine(buffer, kDocumentLineBytes, file) != nullptr) ++run.lineCount;
    } else {
        result = LoadDocument(file, kTabSize);
    }
    DosClose(file);
    const double seconds = SecondsSince(start);
    run.peakKb = StatusKb("VmHWM") - rssBeforeKb;
    for (const TextLine* line = documentHead; line != nullptr; line = line->next) ++run.lineCount;
    if (result == 1) run.seconds = seconds;
    // The document is left to the end of the process, as in the viewer.
    return run;
}

Run MeasureInChild(const fs::path& path, Kind kind) {
    int ends[2];
    if (pipe(ends) != 0) return Run{};
    std::fflush(stdout);
    const pid_t child = fork();
    if (child == 0) {
        close(ends[0]);
        const Run run = Measure(path, kind);
        const bool sent = write(ends[1], &run, sizeof run) == static_cast<ssize_t>(sizeof run);
        _exit(sent ? 0 : 1);
    }
    close(ends[1]);
    Run run;
    if (child > 0) {
        if (read(ends[0], &run, sizeof run) != static_cast<ssize_t>(sizeof run)) run = Run{};
        int status = 0;
        waitpid(child, &status, 0);
    }
    close(ends[0]);
    return run;
}

// `wc -l path`, its output thrown away, from its start to its exit; below 0 when it failed.
double TimeWc(const fs::path& path) {
    std::fflush(stdout);
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child == 0) {
        const int null = open("/dev/null", O_WRONLY);
        if (null >= 0) dup2(null, STDOUT_FILENO);
        execlp("wc", "wc", "-l", path.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    if (child < 0) return -1.0;
    int status = 0;
    waitpid(child, &status, 0);
    const double seconds = SecondsSince(start);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? seconds : -1.0;
}

// The best of the successful values; below 0 when none succeeded.
void KeepBest(double& best, double seconds) {
    if (seconds >= 0 && (best < 0 || seconds < best)) best = seconds;
}

const char* Verdict(bool met) { return met ? "met" : "NOT MET"; }
}  // namespace

int main(int argc, char** argv) {
    bool summary = false;
    long megabytes = 100;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--summary") == 0) {
            summary = true;
        } else {
            megabytes = std::strtol(argv[i], nullptr, 10);
        }
    }
    if (megabytes <= 0) {
        std::fprintf(stderr, "usage: load_bench [--summary] [megabytes]\n");
        return 2;
    }
    std::string folderPattern = (fs::temp_directory_path() / "load_bench.XXXXXX").string();
    if (mkdtemp(folderPattern.data()) == nullptr) {
        std::fprintf(stderr, "cannot make a temporary folder\n");
        return 1;
    }
    const fs::path folder = folderPattern;
    const fs::path path = folder / "QUOR.NFO";
    if (!WriteInfoFile(path, static_cast<std::size_t>(megabytes) * 1000 * 1000)) {
        std::fprintf(stderr, "cannot write the info file\n");
        fs::remove_all(folder);
        return 1;
    }
    const auto fileBytes = static_cast<double>(fs::file_size(path));

    double wcSeconds = -1.0;
    double streamSeconds = -1.0;
    double loadSeconds = -1.0;
    long streamLines = 0;
    long loadLines = 0;
    long loadPeakKb = 0;
    for (int round = 0; round < kRounds; ++round) {
        KeepBest(wcSeconds, TimeWc(path));
        const Run stream = MeasureInChild(path, Kind::Stream);
        KeepBest(streamSeconds, stream.seconds);
        streamLines = stream.lineCount;
        const Run load = MeasureInChild(path, Kind::Load);
        KeepBest(loadSeconds, load.seconds);
        loadLines = load.lineCount;
        if (load.peakKb > loadPeakKb) loadPeakKb = load.peakKb;
    }
    fs::remove_all(folder);
    if (loadSeconds < 0) {
        std::fprintf(stderr, "the load failed\n");
        return 1;
    }

    const double megabytesRead = fileBytes / 1e6;
    const double rateMbps = megabytesRead / loadSeconds;
    const double timesWc = wcSeconds > 0 ? loadSeconds / wcSeconds : -1.0;
    const double peakRatio = static_cast<double>(loadPeakKb) * 1024.0 / fileBytes;
    const bool rateMet = rateMbps >= kLeastRateMbps;
    const bool wcMet = wcSeconds > 0 && timesWc <= kMostTimesWc;
    const bool peakMet = peakRatio <= kMostPeakRatio;
    if (summary) {
        // name value target met|not-met, as the bench script gathers them
        std::printf("load.rate_mbps %.0f >=%.0f %s\n", rateMbps, kLeastRateMbps,
                    rateMet ? "met" : "not-met");
        std::printf("load.vs_wc %.2f <=%.0f %s\n", timesWc, kMostTimesWc,
                    wcMet ? "met" : "not-met");
        std::printf("load.peak_ratio %.2f <=%.1f %s\n", peakRatio, kMostPeakRatio,
                    peakMet ? "met" : "not-met");
        return 0;
    }

    std::printf("info file: %.1f MB (10^6 bytes) of %zu-character lines, CR LF, tab size %d\n",
                megabytesRead, kLineChars, kTabSize);
    std::printf("best of %d; wc -l from its start to its exit, the others from the open to the "
                "end\n", kRounds);
    std::printf("  %-8s %9s %8s %9s %8s %10s\n", "", "time", "MB/s", "x wc -l", "lines", "peak");
    if (wcSeconds > 0) {
        std::printf("  %-8s %6.1f ms %8.0f %9.2f\n", "wc -l", wcSeconds * 1e3,
                    megabytesRead / wcSeconds, 1.0);
    } else {
        std::printf("  %-8s %9s\n", "wc -l", "failed");
    }
    const auto row = [&](const char* name, double seconds, long lines, const char* peak) {
        std::printf("  %-8s %6.1f ms %8.0f %9.2f %8ld", name, seconds * 1e3,
                    megabytesRead / seconds, wcSeconds > 0 ? seconds / wcSeconds : -1.0, lines);
        if (*peak != '\0') std::printf(" %10s", peak);
        std::printf("\n");
    };
    if (streamSeconds >= 0) row("stream", streamSeconds, streamLines, "");
    char peak[32];
    std::snprintf(peak, sizeof peak, "%.2f x file", peakRatio);
    row("load", loadSeconds, loadLines, peak);
    std::printf("targets: rate >= %.0f MB/s %s; time <= %.0f x wc -l %s; peak <= %.1f x file %s\n",
                kLeastRateMbps, Verdict(rateMet), kMostTimesWc,
                wcSeconds > 0 ? Verdict(wcMet) : "not measured", kMostPeakRatio, Verdict(peakMet));
    return 0;
}
