#pragma once
// The command line of a program of the release, read before anything else happens, in the GNU
// way: --help and --version answered on standard output; a wrong option or operand told on
// standard error with a pointer to --help; "--" ends the options and a lone "-" is an operand
// (standard input). All of it comes before the terminal is touched.
#include <cstdio>
#include <optional>

struct CommandLineText {
    const char* name = "";        // the installed command, as its usage and version lines say it
    const char* operands = "";    // the operands after [OPTION]... in the usage line ("" or "[FILE]")
    int mostOperands = 0;         // how many operands the program takes
    const char* about = "";       // what the command does, after the usage line of the help
    const char* exitStatus = "";  // the help's last paragraph, after the options
};

struct CommandLine {
    // Set when the program is to end at once with it: 0 after --help or --version, 2 after a
    // wrong argument, 1 when the answer could not be written.
    std::optional<int> exitCode;
    const char* operand = nullptr;  // the one operand given, or none
};

// The messages that tell what was wrong name the program as the user ran it, argv[0] without its
// folder ("viewer: invalid option -- 'x'", "Try 'viewer --help' ..."), or text.name without one.
CommandLine ReadCommandLine(int argc, const char* const* argv, const CommandLineText& text, std::FILE* out = stdout,
                            std::FILE* err = stderr);
// That name, for the program's later messages on standard error; empty before the first read.
const char* InvokedName();

// Writes text with every byte that is not printable ASCII as '?': what may be shown of a name or
// an argument that could hold anything, control sequences too.
void WriteSafe(std::FILE* to, const char* text);
// "NAME: what" on standard error, NAME as InvokedName() gives it: a message of the program's own.
void SayOnStandardError(const char* what);
// "NAME: FILE: reason" on standard error: why FILE could not be read whole, in the system's words
// for error; EINVAL is a file that is not a regular one, for which the system has no words.
void SayWhyUnread(const char* file, int error);
