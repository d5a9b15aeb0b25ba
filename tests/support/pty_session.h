#pragma once
// Runs a real program in a pseudo-terminal, as a user's terminal would: keys in, output bytes out,
// the exit status, and the terminal mode the program leaves behind.
//
// Part of the test kit: no test framework here, so benchmarks and tools use it too.
#include <sys/resource.h>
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
    rusage usage{};          // the program's own CPU time and the like, once it ended
    int stepMs = 20;         // longest wait for output before a read loop looks at its condition
    // Called with each chunk of output as it arrives (a terminal emulator that may answer queries).
    std::function<void(std::string_view)> onOutput;
};

bool PtyStart(PtySession& session, const PtyOptions& options);
void PtySend(PtySession& session, std::string_view bytes);
// Sends bytes as fast as the terminal takes them while reading the output, so a program that
// writes while it reads never blocks both sides. True when every byte went in before the program
// ended or the time ran out.
bool PtySendWhileReading(PtySession& session, std::string_view bytes, int timeoutMs);
// From here on answers the start-up queries in the output, each as it comes, as a terminal that
// knows synchronized updates: the cursor report (top left), the mode 2026 report (known, reset)
// and the device attributes. For runs without a terminal emulator; any onOutput already set
// still gets every chunk.
void PtyAnswerStartupQueries(PtySession& session);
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
// The program's user plus system time in seconds, once it ended.
double PtyCpuSeconds(const PtySession& session);
// The terminal mode now (after the end: as the program left it).
termios PtyMode(const PtySession& session);
// Kills the program if it still runs and closes the terminal.
void PtyClose(PtySession& session);
