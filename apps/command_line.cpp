#include "apps/command_line.h"

#include <cstring>

#ifndef QUOR_VERSION
#error "QUOR_VERSION is set by the build"
#endif

namespace {

void WriteUsage(std::FILE* to, const char* name) { std::fprintf(to, "Usage: %s [--help | --version]\n", name); }

void WriteHelp(std::FILE* out, const CommandLineText& text) {
    WriteUsage(out, text.name);
    std::fprintf(out, "%s\n\n", text.about);
    std::fprintf(out, "      --help     display this help and exit\n");
    std::fprintf(out, "      --version  output version information and exit\n\n");
    std::fprintf(out, "%s\n", text.exitStatus);
}

void WriteVersion(std::FILE* out, const char* name) { std::fprintf(out, "%s (QUOR release) %s\n", name, QUOR_VERSION); }

bool Known(const char* argument) {
    return std::strcmp(argument, "--help") == 0 || std::strcmp(argument, "--version") == 0;
}

}  // namespace

std::optional<int> AnswerCommandLine(int argc, const char* const* argv, const CommandLineText& text, std::FILE* out,
                                     std::FILE* err) {
    if (argc <= 1) return std::nullopt;
    for (int i = 1; i < argc; ++i) {
        // The argument itself is not repeated: it could hold anything, control sequences too.
        if (!Known(argv[i])) {
            WriteUsage(err, text.name);
            return 2;
        }
    }
    if (std::strcmp(argv[1], "--help") == 0) {
        WriteHelp(out, text);
    } else {
        WriteVersion(out, text.name);
    }
    // A full disk or a closed pipe is a failure, not an answer given.
    if (std::fflush(out) != 0 || std::ferror(out) != 0) {
        std::fprintf(err, "%s: write error\n", text.name);
        return 1;
    }
    return 0;
}
