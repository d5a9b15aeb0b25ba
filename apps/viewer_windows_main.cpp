// The viewer program for Windows: shows QUOR.NFO from the current folder, or the file the command
// line names; the exit code is always 1.
#include <fcntl.h>
#include <io.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "apps/command_line.h"
#include "apps/windows_host.h"
#include "viewer/app.h"

namespace {
constexpr CommandLineText kCommandLine = {
    "viewer",
    "[FILE]",
    1,
    "Show an info file under a one-row status bar: QUOR.NFO, the QUOR release's\n"
    "info file, from the current folder, or FILE. With FILE -, read standard input;\n"
    "the keys still come from the console.\n"
    "\n"
    "Keys: the arrow keys, Page Up, Page Down, Home and End scroll, as does the\n"
    "mouse wheel; Q or q quits and leaves a cleared screen.",
    "Exit status: 1 whatever happened, after Q as after the report that the file\n"
    "cannot be read, as the original DOS program ended: it tells nothing. Why the\n"
    "file could not be read is told on standard error once the console is given\n"
    "back. 2 for a wrong argument.",
};

constexpr const char* kStandardInputName = "(standard input)";

// "viewer: NAME: reason" after the console is given back, when the file could not be read whole.
void SayWhy() {
    const ViewerState& state = AppState();
    if (state.failure == 0) return;
    SayWhyUnread(state.name, state.failure);
}

int Refuse(const char* why) {
    SayOnStandardError(why);
    return 1;
}
}  // namespace

int main(int argc, char** argv) {
    const CommandLine line = ReadCommandLine(argc, argv, kCommandLine);
    if (line.exitCode) return *line.exitCode;
    WinProgram program;
    program.wheel = true;
    program.farewell = SayWhy;
    if (line.operand != nullptr && std::strcmp(line.operand, "-") == 0) {
        // The file comes on standard input, so the keys come from the console itself.
        if (_isatty(0) != 0) return Refuse("standard input is the console; pipe a file into it, or name one");
        const int stream = _dup(0);
        if (stream < 0) return Refuse(std::strerror(errno));
        _setmode(stream, _O_BINARY);  // the DOS text rules are the loader's, not the C library's
        ViewerUseStream(stream, kStandardInputName);
        program.keysFromConsole = true;
    } else if (line.operand != nullptr) {
        ViewerUseFile(line.operand);
    }
    WinStartProgram(program);
    return ViewerMain();
}
