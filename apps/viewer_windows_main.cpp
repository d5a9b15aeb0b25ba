// The viewer program for Windows: shows QUOR.NFO from the current folder, or the file the command
// line names; the exit code is always 1.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <cwchar>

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

// The whole of standard input copied into a file of our own in the user's temporary folder, deleted
// by the system once it is closed (nothing is left behind, however the viewer ends), read before the
// console is touched: while a producer is slow or never ends, the console is as the user left it and
// Ctrl-C ends the viewer as it ends any command. Not tmpfile(): the C library's makes its file in the
// root of the current drive, where a user may not write. Gives the copy's descriptor at its start,
// in binary (the DOS text rules are the loader's, not the C library's), or -1 with errno set.
int CopyStandardInput() {
    wchar_t folder[MAX_PATH + 1];
    const DWORD length = GetTempPathW(MAX_PATH + 1, folder);
    if (length == 0 || length > MAX_PATH) {
        errno = ENOENT;
        return -1;
    }
    int copy = -1;
    // A name is taken only where the system went down under a viewer of the same process id.
    for (unsigned attempt = 0; copy < 0 && attempt < 16; ++attempt) {
        wchar_t path[MAX_PATH + 48];
        std::swprintf(path, sizeof path / sizeof path[0], L"%lsquor-viewer-%lu-%u.tmp", folder,
                      static_cast<unsigned long>(GetCurrentProcessId()), attempt);
        copy = _wopen(path, _O_RDWR | _O_BINARY | _O_CREAT | _O_EXCL | _O_TEMPORARY | _O_SHORT_LIVED | _O_NOINHERIT,
                      _S_IREAD | _S_IWRITE);
        if (copy < 0 && errno != EEXIST) return -1;
    }
    if (copy < 0) return -1;
    _setmode(0, _O_BINARY);  // in text mode the C library would drop the CRs and stop at a Ctrl-Z
    char buffer[64 * 1024];
    for (;;) {
        const int got = _read(0, buffer, sizeof buffer);
        if (got == 0) break;
        if (got < 0 || _write(copy, buffer, static_cast<unsigned>(got)) != got) {
            const int error = errno;
            _close(copy);
            errno = error;
            return -1;
        }
    }
    if (_lseek(copy, 0, SEEK_SET) == 0) return copy;
    const int error = errno;
    _close(copy);
    errno = error;
    return -1;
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
        const int stream = CopyStandardInput();
        if (stream < 0) return Refuse(std::strerror(errno));
        ViewerUseStream(stream, kStandardInputName);
        program.keysFromConsole = true;
    } else if (line.operand != nullptr) {
        ViewerUseFile(line.operand);
    }
    WinStartProgram(program);
    return ViewerMain();
}
