#pragma once
// Runs a real program in a pseudo-terminal, as a user's terminal would: keys in, output bytes out,
// the exit status, and the terminal mode the program leaves behind.
#include <sys/types.h>
#include <termios.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

struct PtyOptions {
    std::string program;                   // path of the executable
    std::string workDir;                   // its current folder
    int columns = 80;
    int rows = 25;
    std::vector<std::string> environment = {"TERM=xterm-256color", "COLORTERM=truecolor"};
    bool stdinFromNull = false;            // standard input not a terminal, at its end from the start
};

struct PtySession {
    pid_t pid = -1;
    int master = -1;
    int slave = -1;          // kept open by the test, so the terminal mode can be read after the end
    termios initialMode{};   // the mode the terminal had before the program started
    std::string output;      // every byte the program wrote so far
    bool exited = false;
    int waitStatus = 0;
    // Called with each chunk of output as it arrives (a terminal emulator that may answer queries).
    std::function<void(std::string_view)> onOutput;
};

bool PtyStart(PtySession& session, const PtyOptions& options);
void PtySend(PtySession& session, std::string_view bytes);
// Reads output until done() holds, the program ends, or the time runs out; true when done() held.
bool PtyReadUntil(PtySession& session, const std::function<bool()>& done, int timeoutMs);
// Reads output for the given time.
void PtyPump(PtySession& session, int durationMs);
// Waits for the program to end, reading its output meanwhile; false on a timeout.
bool PtyWaitExit(PtySession& session, int timeoutMs);
void PtyResize(PtySession& session, int columns, int rows);
void PtySignal(PtySession& session, int signalNumber);
// The exit code, or 128 + signal for a program ended by a signal; -1 while it runs.
int PtyExitCode(const PtySession& session);
// The terminal mode now (after the end: as the program left it).
termios PtyMode(const PtySession& session);
// Kills the program if it still runs and closes the terminal.
void PtyClose(PtySession& session);
