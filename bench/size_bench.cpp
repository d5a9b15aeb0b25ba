// How large the two programs are as installed: each built program copied and stripped, against
// `less`, stripped the same way, in the same run.
//
// Usage: size_bench [--summary] [path of the viewer]   (the intro is taken from the same build tree)
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/bench_args.h"

namespace {
namespace fs = std::filesystem;

constexpr double kMostKb = 150.0;

// A program from PATH, as the shell finds it; empty when there is none.
fs::path FindOnPath(const char* name) {
    const char* path = std::getenv("PATH");
    std::string folders = path != nullptr ? path : "/usr/bin:/bin";
    std::size_t start = 0;
    while (start <= folders.size()) {
        std::size_t end = folders.find(':', start);
        if (end == std::string::npos) end = folders.size();
        const fs::path candidate = fs::path(folders.substr(start, end - start)) / name;
        if (access(candidate.c_str(), X_OK) == 0) return candidate;
        start = end + 1;
    }
    return {};
}

// The size of a stripped copy of program in kB (1024 bytes); below 0 when it failed.
double StrippedKb(const fs::path& program, const fs::path& folder) {
    std::error_code error;
    const fs::path copy = folder / program.filename();
    fs::copy_file(program, copy, fs::copy_options::overwrite_existing, error);
    if (error) return -1.0;
    std::fflush(stdout);
    const pid_t child = fork();
    if (child == 0) {
        execlp("strip", "strip", "--strip-all", copy.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    if (child < 0) return -1.0;
    int status = 0;
    waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1.0;
    const auto bytes = fs::file_size(copy, error);
    return error ? -1.0 : static_cast<double>(bytes) / 1024.0;
}
}  // namespace

int main(int argc, char** argv) {
    const BenchArgs args = ParseBenchArgs(argc, argv, "viewer");
    const fs::path viewer = args.program;
    const fs::path intro = viewer.parent_path() / "intro";
    const fs::path folder = fs::temp_directory_path() / ("quor-size-" + std::to_string(getpid()));
    fs::create_directories(folder);

    const double introKb = StrippedKb(intro, folder);
    const double viewerKb = StrippedKb(viewer, folder);
    const fs::path less = FindOnPath("less");
    const double lessKb = less.empty() ? -1.0 : StrippedKb(less, folder);
    fs::remove_all(folder);

    struct Row {
        const char* name;
        double kb;
    };
    const Row rows[] = {{"size.intro_stripped_kb", introKb}, {"size.viewer_stripped_kb", viewerKb}};
    for (const Row& row : rows) {
        const bool met = row.kb >= 0 && row.kb <= kMostKb;
        if (args.summary) {
            std::printf("%s %.1f <=%.0f %s\n", row.name, row.kb, kMostKb, met ? "met" : "not-met");
        } else {
            std::printf("%-26s %8.1f kB  target <= %.0f kB  %s\n", row.name, row.kb, kMostKb, met ? "met" : "NOT MET");
        }
    }
    // The peer: a figure to compare with, no target of its own.
    if (lessKb >= 0) {
        if (args.summary) {
            std::printf("size.less_stripped_kb %.1f peer peer\n", lessKb);
        } else {
            std::printf("%-26s %8.1f kB  (peer)\n", "size.less_stripped_kb", lessKb);
        }
    }
    return 0;
}
