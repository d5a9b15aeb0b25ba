#pragma once
// The command line of a program of the release, read before anything else happens. The programs
// take no arguments; a user of the command line may still ask for --help and --version, which
// are answered GNU style on standard output. Anything else gets a one-line usage on standard
// error. All of it comes before the terminal is touched.
#include <cstdio>
#include <optional>

struct CommandLineText {
    const char* name = "";        // the installed command, as its usage and version lines say it
    const char* about = "";       // what the command does, after the usage line of the help
    const char* exitStatus = "";  // the help's last paragraph, after the options
};

// Without arguments: none, and the program runs. Otherwise the exit code to end with at once:
// 0 after --help or --version (the first of them given decides), 2 after the usage for any other
// argument, 1 when the answer could not be written.
std::optional<int> AnswerCommandLine(int argc, const char* const* argv, const CommandLineText& text,
                                     std::FILE* out = stdout, std::FILE* err = stderr);
