// How fast the viewer loads a large info file, and how much memory the document takes.
//
// Writes an info file of typical 60 to 80 character lines (CR LF endings, now and then a tab,
// block and box characters) into a temporary folder, then loads it a few times with DosOpen and
// LoadDocument, each time in a fresh process, and prints the rate and the peak memory of each
// run. Two more sets of runs show where the time goes: the file read through DosReadLine alone
// (the stream's share), and a load into a warm heap (a first document loaded and freed before,
// so that the heap's pages are already mapped and the first-touch page faults are not counted).
//
// Usage: load_bench [megabytes]   (default 100)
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

constexpr int kRunsEach = 5;
constexpr int kTabSize = 5;

// A pool of lines to draw from: words, runs of shading and blocks, box lines, now and then a tab
// (one line in five or so has one).
std::vector<std::string> MakeLinePool(std::mt19937& random) {
    const char* words[] = {"release", "quor", "info", "greets", "the", "a", "of", "and", "demo",
                           "group", "music", "code", "graphics", "party", "board", "node"};
    const unsigned char art[] = {176, 177, 178, 219, 220, 223, 196, 205, 179, 186};
    std::vector<std::string> pool;
    for (int i = 0; i < 4096; ++i) {
        const std::size_t length = 60 + random() % 21;
        std::string line;
        if (random() % 20 == 0) line += '\t';
        while (line.size() < length) {
            if (random() % 4 == 0) {
                line.append(1 + random() % 6, static_cast<char>(art[random() % sizeof art]));
            } else {
                line += words[random() % (sizeof words / sizeof words[0])];
            }
            line += random() % 80 == 0 ? '\t' : ' ';
        }
        line.resize(length);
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

enum class Kind { Stream, Load, WarmLoad };

void FreeDocument() {
    for (TextLine* line = documentHead; line != nullptr;) {
        TextLine* next = line->next;
        MemFree(line->text);
        MemFree(line);
        line = next;
    }
    ResetDocument();
}

// One measurement in this process.
void Measure(const fs::path& path, std::size_t fileBytes, Kind kind) {
    if (kind == Kind::WarmLoad) {
        DosFile* first = DosOpen(path.c_str(), "r");
        if (first == nullptr) return;
        LoadDocument(first, kTabSize);
        DosClose(first);
        FreeDocument();
    }
    const long rssBeforeKb = StatusKb("VmRSS");
    const auto start = std::chrono::steady_clock::now();
    DosFile* file = DosOpen(path.c_str(), "r");
    if (file == nullptr) {
        std::printf("cannot open the info file\n");
        return;
    }
    long lineCount = 0;
    int result = 1;
    if (kind == Kind::Stream) {
        char buffer[kDocumentLineBytes];
        while (DosReadLine(buffer, kDocumentLineBytes, file) != nullptr) ++lineCount;
    } else {
        result = LoadDocument(file, kTabSize);
    }
    DosClose(file);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const long peakKb = StatusKb("VmHWM") - rssBeforeKb;
    for (const TextLine* line = documentHead; line != nullptr; line = line->next) ++lineCount;
    const double megabytes = static_cast<double>(fileBytes) / 1e6;
    const char* names[] = {"stream", "load", "warm"};
    std::printf("  %-6s %8.1f ms  %7.0f MB/s  %8ld lines  peak +%7.1f MB (%.2f x file)%s\n",
                names[static_cast<int>(kind)], seconds * 1e3, megabytes / seconds, lineCount,
                static_cast<double>(peakKb) / 1024.0,
                static_cast<double>(peakKb) * 1024.0 / static_cast<double>(fileBytes),
                result == 1 ? "" : "  (out of memory)");
    // The document is left to the end of the process, as in the viewer.
}

void MeasureInChild(const fs::path& path, std::size_t fileBytes, Kind kind) {
    std::fflush(stdout);
    const pid_t child = fork();
    if (child < 0) {
        std::printf("fork failed\n");
        return;
    }
    if (child == 0) {
        Measure(path, fileBytes, kind);
        std::fflush(stdout);
        _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
}
}  // namespace

int main(int argc, char** argv) {
    const long megabytes = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 100;
    if (megabytes <= 0) {
        std::printf("usage: load_bench [megabytes]\n");
        return 2;
    }
    std::string folderPattern = (fs::temp_directory_path() / "load_bench.XXXXXX").string();
    if (mkdtemp(folderPattern.data()) == nullptr) {
        std::printf("cannot make a temporary folder\n");
        return 1;
    }
    const fs::path folder = folderPattern;
    const fs::path path = folder / "QUOR.NFO";
    const auto fileBytes = static_cast<std::size_t>(megabytes) * 1000 * 1000;
    if (!WriteInfoFile(path, fileBytes)) {
        std::printf("cannot write the info file\n");
        fs::remove_all(folder);
        return 1;
    }
    const std::size_t actualBytes = fs::file_size(path);
    std::printf("info file: %.1f MB of 60-80 character lines, CR LF, tab size %d\n",
                static_cast<double>(actualBytes) / 1e6, kTabSize);
    std::printf("(MB = 10^6 bytes; peak = VmHWM after the run minus VmRSS before it)\n");
    std::printf("stream: DosReadLine alone; load: DosOpen + LoadDocument in a fresh process;\n"
                "warm: the same into a heap that held such a document before (no page faults)\n");
    for (Kind kind : {Kind::Stream, Kind::Load, Kind::WarmLoad}) {
        for (int run = 0; run < kRunsEach; ++run) MeasureInChild(path, actualBytes, kind);
    }
    fs::remove_all(folder);
    return 0;
}
