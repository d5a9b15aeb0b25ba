// The viewer program: shows QUOR.NFO from the current directory, or the file the command line
// names; the exit code is always 1.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "apps/terminal_host.h"
#include "apps/command_line.h"
#include "viewer/app.h"

namespace {
constexpr CommandLineText kCommandLine = {
    "quor-viewer",
    "[FILE]",
    1,
    "Show an info file under a one-row status bar: QUOR.NFO, the QUOR release's\n"
    "info file, from the current folder, or FILE (quor-release shows the installed\n"
    "QUOR.NFO from any folder). With FILE -, read standard input; the keys still\n"
    "come from the terminal.\n"
    "\n"
    "Keys: the arrow keys, Page Up, Page Down, Home and End scroll; Q or q quits\n"
    "and leaves a cleared screen.",
    "Exit status: 1 whatever happened, after Q as after the report that the file\n"
    "cannot be read, as the original DOS program ended: it tells nothing. Why the\n"
    "file could not be read is told on standard error once the terminal is given\n"
    "back. 2 for a wrong argument.",
};

constexpr const char* kStandardInputName = "(standard input)";

// "viewer: NAME: reason" after the terminal is given back, when the file could not be read whole.
void SayWhy() {
    const ViewerState& state = AppState();
    if (state.failure == 0) return;
    SayWhyUnread(state.name, state.failure);
}

// The whole of standard input copied into a file of our own (unlinked, so nothing is left behind),
// read before the terminal is touched: while a producer is slow or never ends, the terminal is as
// the user left it and Ctrl-C ends the viewer as it ends any command. Gives the copy's descriptor
// at its start, or -1 with errno set.
int CopyStandardInput() {
    std::FILE* copy = std::tmpfile();
    if (copy == nullptr) return -1;
    char buffer[64 * 1024];
    for (;;) {
        const ssize_t got = read(STDIN_FILENO, buffer, sizeof buffer);
        if (got == 0) break;
        if (got < 0 && errno == EINTR) continue;
        if (got < 0 || std::fwrite(buffer, 1, static_cast<std::size_t>(got), copy) != static_cast<std::size_t>(got)) {
            const int error = errno;
            std::fclose(copy);
            errno = error;
            return -1;
        }
    }
    const int stream = std::fflush(copy) == 0 ? fcntl(fileno(copy), F_DUPFD_CLOEXEC, 3) : -1;
    const int error = errno;
    std::fclose(copy);
    if (stream >= 0 && lseek(stream, 0, SEEK_SET) == 0) return stream;
    if (stream >= 0) close(stream);
    errno = error;
    return -1;
}

// A message of the viewer's own before the terminal is touched; the exit code 1 as ever.
int Refuse(const char* why) {
    SayOnStandardError(why);
    return 1;
}
}  // namespace

int main(int argc, char** argv) {
    const CommandLine line = ReadCommandLine(argc, argv, kCommandLine);
    if (line.exitCode) return *line.exitCode;
    int keyboard = STDIN_FILENO;
    if (line.operand != nullptr && std::strcmp(line.operand, "-") == 0) {
        // The file comes on standard input, so the keys come from the terminal itself.
        if (isatty(STDIN_FILENO) == 1) return Refuse("standard input is a terminal; pipe a file into it, or name one");
        keyboard = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (keyboard < 0) return Refuse("no terminal to read the keys from (/dev/tty)");
        const int stream = CopyStandardInput();
        if (stream < 0) return Refuse(std::strerror(errno));
        ViewerUseStream(stream, kStandardInputName);
    } else if (line.operand != nullptr) {
        ViewerUseFile(line.operand);
    }
    PlatSetFarewell(SayWhy);
    PlatScrollWithWheel();
    PlatStartProgram(false, keyboard);  // the first screen needs nothing the terminal answers
    return ViewerMain();
}
