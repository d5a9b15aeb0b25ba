// How fast the viewer loads a large info file, against how long `wc -l` takes to count the lines
// of the same file in the same run, and how much memory the document takes beyond the file.
//
// Three info files in a temporary folder, removed at the end: 100 MB and 1 GB of 76-character
// lines (CR LF endings, now and then a tab, block and box characters), and 10 million short lines
// of 0 to 3 characters (LF endings, one in five CR LF). For each, several rounds of: `wc -l` on it
// as a child process (timed from its start to its exit), and a load by DosOpen and LoadDocument
// to the finished list in a fresh process (timed from the open to the end). The best of the rounds
// counts for both, so a busy machine slows neither figure alone. Peak memory is the process's VmHWM
// after the load less its VmRSS before it, given as the bytes a line takes beyond the file's own.
//
// Usage: load_bench [--summary]
// --summary prints only the figures a bench script gathers: "name value target met|not-met", and
// the peer figures as "name value peer peer".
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
#include "support/bench_args.h"
#include "viewer/document.h"

namespace {
namespace fs = std::filesystem;

constexpr int kTabSize = 5;
constexpr std::size_t kLineChars = 76;
constexpr long kShortLineCount = 10 * 1000 * 1000;

// Targets of a load.
constexpr double kLeastRateMbps = 1000.0;
constexpr double kMostTimesWc = 3.0;
constexpr double kMostShortMs = 100.0;
constexpr double kMostPeakBytesPerLine = 40.0;  // beyond the file's own bytes

// A pool of lines to draw from: words, runs of shading and blocks, box lines, now and then a tab
// (one line in five or so has one).
std::vector<std::string> MakeLinePool(std::mt19937& random) {
    const char* words[] = {"release", "quor",  "info",  "greets", "the",      "a",     "of",    "and",
                           "demo",    "group", "music", "code",   "graphics", "party", "board", "node"};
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

bool WriteLongLines(const fs::path& path, std::size_t bytes) {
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

// 10 million lines of 0 to 3 characters, LF endings, one in five CR LF.
bool WriteShortLines(const fs::path& path) {
    std::mt19937 random(2026);
    const unsigned char characters[] = {'a', 'e', 'n', 'o', 'r', 's', 't', '-', 176, 219, 196, '*'};
    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (out == nullptr) return false;
    std::string chunk;
    for (long line = 0; line < kShortLineCount; ++line) {
        const unsigned length = random() % 4;
        for (unsigned i = 0; i < length; ++i) chunk += static_cast<char>(characters[random() % sizeof characters]);
        chunk += random() % 5 == 0 ? "\r\n" : "\n";
        if (chunk.size() >= (1u << 20) || line + 1 == kShortLineCount) {
            if (std::fwrite(chunk.data(), 1, chunk.size(), out) != chunk.size()) {
                std::fclose(out);
                return false;
            }
            chunk.clear();
        }
    }
    return std::fclose(out) == 0;
}

// What one load reports to the bench; seconds below 0 when it failed.
struct Run {
    double seconds = -1.0;
    long peakKb = 0;
    long lineCount = 0;
};

// One load in this process.
Run Measure(const fs::path& path) {
    Run run;
    const long rssBeforeKb = StatusKb("VmRSS");
    const auto start = std::chrono::steady_clock::now();
    DosFile* file = DosOpen(path.c_str(), "r");
    if (file == nullptr) return run;
    const int result = LoadDocument(file, kTabSize);
    DosClose(file);
    const double seconds = SecondsSince(start);
    run.peakKb = StatusKb("VmHWM") - rssBeforeKb;
    for (const TextLine* line = documentHead; line != nullptr; line = line->next) ++run.lineCount;
    if (result == 1) run.seconds = seconds;
    // The document is left to the end of the process, as in the viewer.
    return run;
}

Run MeasureInChild(const fs::path& path) {
    int ends[2];
    if (pipe(ends) != 0) return Run{};
    std::fflush(stdout);
    const pid_t child = fork();
    if (child == 0) {
        close(ends[0]);
        const Run run = Measure(path);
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

// The figures of one file: the best of the rounds of wc and of the load.
struct Figures {
    double fileBytes = 0;
    double wcSeconds = -1.0;
    double loadSeconds = -1.0;
    long lineCount = 0;
    long peakKb = 0;

    double TimesWc() const { return wcSeconds > 0 && loadSeconds >= 0 ? loadSeconds / wcSeconds : -1.0; }
    double PeakBytesPerLine() const {
        return lineCount > 0 ? (static_cast<double>(peakKb) * 1024.0 - fileBytes) / static_cast<double>(lineCount)
                             : -1.0;
    }
};

Figures MeasureFile(const fs::path& path, int rounds) {
    Figures figures;
    figures.fileBytes = static_cast<double>(fs::file_size(path));
    for (int round = 0; round < rounds; ++round) {
        KeepBest(figures.wcSeconds, TimeWc(path));
        const Run load = MeasureInChild(path);
        KeepBest(figures.loadSeconds, load.seconds);
        figures.lineCount = load.lineCount;
        if (load.peakKb > figures.peakKb) figures.peakKb = load.peakKb;
    }
    return figures;
}

struct Printer {
    bool summary = false;
    int missed = 0;

    void Row(const char* name, double value, const char* format, const char* target, bool met) {
        char text[32];
        std::snprintf(text, sizeof text, format, value);
        if (summary) {
            std::printf("%s %s %s %s\n", name, text, target, met ? "met" : "not-met");
        } else {
            std::printf("  %-36s %10s  target %-8s %s\n", name, text, target, met ? "met" : "NOT MET");
        }
    }
    void Peer(const char* name, double value, const char* format) {
        char text[32];
        std::snprintf(text, sizeof text, format, value);
        if (summary) {
            std::printf("%s %s peer peer\n", name, text);
        } else {
            std::printf("  %-36s %10s  (peer)\n", name, text);
        }
    }
};
}  // namespace

int main(int argc, char** argv) {
    Printer print;
    print.summary = ParseBenchArgs(argc, argv).summary;
    std::string folderPattern = (fs::temp_directory_path() / "load_bench.XXXXXX").string();
    if (mkdtemp(folderPattern.data()) == nullptr) {
        std::fprintf(stderr, "cannot make a temporary folder\n");
        return 1;
    }
    const fs::path folder = folderPattern;
    const fs::path path = folder / "QUOR.NFO";
    struct Case {
        const char* what;
        std::size_t longLineBytes;  // 0: the short lines
        int rounds;
    };
    const Case cases[] = {{"100mb", 100 * 1000 * 1000, 15}, {"1gb", 1000 * 1000 * 1000, 5}, {"short_10m", 0, 11}};
    Figures figures[3];
    for (std::size_t i = 0; i < 3; ++i) {
        const bool written =
            cases[i].longLineBytes > 0 ? WriteLongLines(path, cases[i].longLineBytes) : WriteShortLines(path);
        if (!written) {
            std::fprintf(stderr, "cannot write the info file\n");
            fs::remove_all(folder);
            return 1;
        }
        figures[i] = MeasureFile(path, cases[i].rounds);
        fs::remove(path);
        if (figures[i].loadSeconds < 0) {
            std::fprintf(stderr, "the load of the %s file failed\n", cases[i].what);
            fs::remove_all(folder);
            return 1;
        }
    }
    fs::remove_all(folder);

    const Figures& hundred = figures[0];
    const Figures& gigabyte = figures[1];
    const Figures& shortLines = figures[2];
    if (!print.summary) {
        std::printf("best of the rounds; wc -l from its start to its exit, the load from the open to the end\n");
        for (std::size_t i = 0; i < 3; ++i) {
            std::printf("  %-10s %7.1f MB %9ld lines: wc -l %7.1f ms, load %7.1f ms, peak %.1f MB\n", cases[i].what,
                        figures[i].fileBytes / 1e6, figures[i].lineCount, figures[i].wcSeconds * 1e3,
                        figures[i].loadSeconds * 1e3, static_cast<double>(figures[i].peakKb) / 1024.0);
        }
    }
    const double rateMbps = hundred.fileBytes / 1e6 / hundred.loadSeconds;
    print.Row("load.rate_mbps", rateMbps, "%.0f", ">=1000", rateMbps >= kLeastRateMbps);
    print.Row("load.100mb_vs_wc", hundred.TimesWc(), "%.2f", "<=3",
              hundred.TimesWc() >= 0 && hundred.TimesWc() <= kMostTimesWc);
    print.Peer("load.100mb_wc_ms", hundred.wcSeconds * 1e3, "%.1f");
    print.Row("load.1gb_vs_wc", gigabyte.TimesWc(), "%.2f", "<=3",
              gigabyte.TimesWc() >= 0 && gigabyte.TimesWc() <= kMostTimesWc);
    print.Peer("load.1gb_wc_ms", gigabyte.wcSeconds * 1e3, "%.1f");
    print.Row("load.100mb_peak_bytes_per_line", hundred.PeakBytesPerLine(), "%.1f", "<=40",
              hundred.PeakBytesPerLine() <= kMostPeakBytesPerLine);
    print.Row("load.short_10m_ms", shortLines.loadSeconds * 1e3, "%.1f", "<=100",
              shortLines.loadSeconds * 1e3 <= kMostShortMs);
    print.Peer("load.short_10m_wc_ms", shortLines.wcSeconds * 1e3, "%.1f");
    print.Row("load.short_10m_peak_bytes_per_line", shortLines.PeakBytesPerLine(), "%.1f", "<=40",
              shortLines.PeakBytesPerLine() <= kMostPeakBytesPerLine);
    return 0;
}
