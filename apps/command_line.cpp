/*
 * Turns argv into either an operand to work on or an exit code to stop with, and keeps the name
 * that later messages begin with. ReadCommandLine stores that name first, then scans the arguments
 * from left to right: a help or version request or a wrong option ends the scan on the spot, while
 * a surplus operand is judged after it. The stored name is shared state, so a message written
 * before ReadCommandLine has run starts with a bare colon. The invoked name, quoted arguments and
 * file names go through WriteSafe on their way out.
 */
#include "apps/command_line.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#ifndef QUOR_VERSION
#error "QUOR_VERSION is set by the build"
#endif

namespace {

constexpr int kWrongArgument = 2;

// Borrowed, not copied: it points into argv[0], at text.name or at windowsName, so that storage
// must outlive the last message.
const char* invokedName = "";

#if defined(_WIN32)
// Windows gives the program's path with either slash (and perhaps a drive) and ".exe": the name
// without them is the command the user typed.
char windowsName[256] = {};
const char* NameOfPath(const char* path) {
    const char* name = path;
    for (const char* at = path; *at != '\0'; ++at) {
        if (*at == '\\' || *at == '/' || *at == ':') name = at + 1;
    }
    std::size_t length = std::strlen(name);
    // A path that ends in a separator, or a name too long for the buffer with its terminator, is
    // given back whole.
    if (length == 0 || length >= sizeof windowsName) return path;
    std::memcpy(windowsName, name, length + 1);
    const char* suffix = ".exe";
    // "C:\bin\VIEWER.EXE" becomes "VIEWER": OR with 0x20 lowers the letters for the comparison and
    // leaves the dot as it is. A name that is just ".exe" stays, so the result is not empty.
    if (length > 4 && std::equal(windowsName + length - 4, windowsName + length, suffix,
                                 [](char a, char b) { return (a | 0x20) == b; })) {
        windowsName[length - 4] = '\0';
    }
    return windowsName;
}
#else
const char* NameOfPath(const char* path) {
    const char* slash = std::strrchr(path, '/');
    // "/usr/bin/viewer" gives "viewer"; "bin/" has nothing after its slash and is given whole.
    return slash != nullptr && slash[1] != '\0' ? slash + 1 : path;
}
#endif

void WriteHelp(std::FILE* out, const CommandLineText& text) {
    std::fprintf(out, "Usage: %s [OPTION]...%s%s\n", text.name, text.operands[0] != '\0' ? " " : "", text.operands);
    std::fprintf(out, "%s\n\n", text.about);
    std::fprintf(out, "      --help     display this help and exit\n");
    std::fprintf(out, "      --version  output version information and exit\n\n");
    std::fprintf(out, "%s\n", text.exitStatus);
}

void WriteVersion(std::FILE* out, const char* name) { std::fprintf(out, "%s (QUOR release) %s\n", name, QUOR_VERSION); }

// The answer to --help or --version; a full disk or a closed pipe is a failure, not an answer given.
int Answer(bool help, const CommandLineText& text, std::FILE* out, std::FILE* err) {
    if (help) {
        WriteHelp(out, text);
    } else {
        WriteVersion(out, text.name);
    }
    // Buffered output may fail only when flushed, and ferror also catches a write that failed
    // earlier.
    if (std::fflush(out) != 0 || std::ferror(out) != 0) {
        std::fprintf(err, "%s: write error\n", text.name);
        return 1;
    }
    return 0;
}

// "name: what 'argument'" and the pointer to the help, as GNU programs say it.
int Wrong(std::FILE* err, const char* invokedAs, const char* what, const char* argument, std::size_t length,
          const char* after = "") {
    WriteSafe(err, invokedAs);
    std::fprintf(err, ": %s '", what);
    // The quoted part may end before the argument does, as "--help" in "--help=x", so each byte
    // goes to WriteSafe as a terminated string of its own.
    char shown[2] = {};
    for (std::size_t i = 0; i < length; ++i) {
        shown[0] = argument[i];
        WriteSafe(err, shown);
    }
    std::fprintf(err, "'%s\nTry '", after);
    WriteSafe(err, invokedAs);
    std::fprintf(err, " --help' for more information.\n");
    return kWrongArgument;
}

bool IsOption(const char* argument, const char* name) { return std::strcmp(argument, name) == 0; }

// --help=x or --version=x: the option's name before the '=' is one that takes no argument.
bool KnownWithArgument(const char* argument, std::size_t nameLength) {
    // The length must match too: "--helpme=x" has a name of 8 bytes and is an unrecognized option.
    return (nameLength == 6 && std::strncmp(argument, "--help", 6) == 0) ||
           (nameLength == 9 && std::strncmp(argument, "--version", 9) == 0);
}

}  // namespace

void WriteSafe(std::FILE* to, const char* text) {
    for (const char* byte = text; *byte != '\0'; ++byte) {
        const auto value = static_cast<unsigned char>(*byte);
        std::fputc(value >= 0x20 && value < 0x7F ? value : '?', to);
    }
}

const char* InvokedName() { return invokedName; }

void SayOnStandardError(const char* what) {
    WriteSafe(stderr, InvokedName());
    std::fprintf(stderr, ": %s\n", what);
}

void SayWhyUnread(const char* file, int error) {
    WriteSafe(stderr, InvokedName());
    std::fputs(": ", stderr);
    WriteSafe(stderr, file);
    std::fprintf(stderr, ": %s\n", error == EINVAL ? "Not a regular file" : std::strerror(error));
}

CommandLine ReadCommandLine(int argc, const char* const* argv, const CommandLineText& text, std::FILE* out,
                            std::FILE* err) {
    invokedName = text.name;
    if (argc > 0 && argv[0] != nullptr && argv[0][0] != '\0') {
        invokedName = NameOfPath(argv[0]);
    }
    const char* invokedAs = invokedName;
    CommandLine line;
    const char* firstOperand = nullptr;
    const char* extraOperand = nullptr;
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        const char* argument = argv[i];
        // An empty argument is an operand, like a lone "-"; after "--" so is everything, a second
        // "--" included.
        const bool option = !optionsEnded && argument[0] == '-' && argument[1] != '\0';
        if (!option) {
            if (firstOperand == nullptr) {
                firstOperand = argument;
            } else if (extraOperand == nullptr) {
                extraOperand = argument;
            }
            continue;
        }
        if (IsOption(argument, "--")) {
            optionsEnded = true;
        } else if (IsOption(argument, "--help") || IsOption(argument, "--version")) {
            // Operands seen so far are not judged here: "a b --help" still gets the help and exit
            // code 0.
            line.exitCode = Answer(IsOption(argument, "--help"), text, out, err);
            return line;
        } else if (argument[1] == '-') {
            const char* equals = std::strchr(argument, '=');
            const std::size_t nameLength = equals != nullptr ? static_cast<std::size_t>(equals - argument) : 0;
            line.exitCode = KnownWithArgument(argument, nameLength)
                                ? Wrong(err, invokedAs, "option", argument, nameLength, " doesn't allow an argument")
                                : Wrong(err, invokedAs, "unrecognized option", argument, std::strlen(argument));
            return line;
        } else {
            // Only the first letter is quoted: "-xy" is reported as 'x'.
            line.exitCode = Wrong(err, invokedAs, "invalid option --", argument + 1, 1);  // no short options
            return line;
        }
    }
    // With 0 the first operand is already too many; with any other value the second is, so "a b c"
    // reports 'b'.
    const char* beyond = text.mostOperands == 0 ? firstOperand : extraOperand;
    if (beyond != nullptr) {
        line.exitCode = Wrong(err, invokedAs, "extra operand", beyond, std::strlen(beyond));
        return line;
    }
    line.operand = firstOperand;
    return line;
}
