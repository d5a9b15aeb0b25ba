/*
 * Turns a bench's command line into a BenchArgs, either with the program to run or, for a bench
 * without one, refusing other arguments.
 */
#include "support/bench_args.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

// The first argument without a leading dash is the path; later ones and unknown options are
// ignored.
BenchArgs ParseBenchArgs(int argc, char** argv, const char* programName) {
    namespace fs = std::filesystem;
    BenchArgs args;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--summary") == 0) {
            args.summary = true;
        } else if (args.program.empty() && argv[i][0] != '-') {
            // Made absolute so that it still holds when the program is started in another folder.
            args.program = fs::absolute(argv[i]).string();
        }
    }
    if (args.program.empty()) {
        // The bench's own path from /proc, which holds wherever it was started from.
        std::error_code error;
        fs::path self = fs::read_symlink("/proc/self/exe", error);
        if (error) self = fs::absolute(argv[0]);
        // Two levels up from the executable, then down: /b/bench/x with "viewer" gives
        // /b/apps/viewer.
        args.program = (self.parent_path().parent_path() / "apps" / programName).lexically_normal().string();
    }
    return args;
}

BenchArgs ParseBenchArgs(int argc, char** argv) {
    BenchArgs args;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--summary") != 0) {
            std::fprintf(stderr, "usage: %s [--summary]\n", std::filesystem::path(argv[0]).filename().c_str());
            std::exit(2);
        }
        args.summary = true;
    }
    return args;
}
