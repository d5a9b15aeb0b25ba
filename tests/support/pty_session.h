#pragma once
// Runs a real program in a pseudo-terminal, as a user's terminal would: keys in, output bytes out,
// the exit status, and the terminal mode the program leaves behind. In place of a program it can
// run a function of the caller in the child, which reports what it saw through a pipe.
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
    std::string program{};                 // path of the executable
    std::vector<std::string> arguments{};  // its arguments after its name
    std::string workDir{};                 // its current folder
    int columns = 80;
    int rows = 25;
    std::vector<std::string> environment = {"TERM=xterm-256color", "COLORTERM=truecolor"};
    bool stdinFromNull = false;          // standard input not a terminal, at its end from the start
    bool closeInput = false;             // descriptor 0 closed at the start, as `<&-` leaves it
    bool closeOutput = false;            // descriptor 1 closed, as `>&-` leaves it
    bool ignoreHangUp = false;           // SIGHUP ignored, as nohup leaves it
    bool noControllingTerminal = false;  // the terminal is its descriptors only, not its controlling one
    // A job of a shell-like parent: in a process group of its own that owns the terminal, so stop
    // signals really stop it. The session's pid is then the parent, which ends as the job ended.
    bool asJob = false;
    // Changes the terminal's mode before the program starts, as stty would; initialMode is the mode
    // so changed.
    std::function<void(termios& mode)> mode{};
    // Run in the child in place of the program; the child ends with exit code 0 when it returns.
    // It keeps the caller's environment and standard error (so a sanitizer's report reaches the
    // test's log); what it writes to reportFd arrives in the session's reports.
    std::function<void(int reportFd)> childMain{};
};

struct PtySession {
    pid_t pid = -1;         // the child; waited for, its exit status is the session's
    pid_t programPid = -1;  // the program itself: pid, or the job pid started
    int master = -1;
    int slave = -1;         // kept open by the test, so the terminal mode can be read after the end
    termios initialMode{};  // the mode the terminal had before the program started
    std::string output;     // every byte the program wrote so far
    int report = -1;        // read end of the report pipe of a childMain, until its end
    std::string reports;    // what the childMain reported so far
    // False plays a terminal that stopped reading: the read loops then take only the reports.
    bool reading = true;
    bool exited = false;
    int waitStatus = 0;
    rusage usage{};   // the program's own CPU time and the like, once it ended
    int stepMs = 20;  // longest wait for output before a read loop looks at its condition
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
// knows synchronized updates, as xterm 379 answers: the cursor report (the cursor at the given row
// and column, counted from 1), DA2 and XTVERSION, the mode 2026 report (known, reset), the cursor
// style and the device attributes, each in the order asked. For runs without a
// terminal emulator; any onOutput already set still gets every chunk.
void PtyAnswerStartupQueries(PtySession& session, int cursorRow = 1, int cursorColumn = 1);
// True once the output holds the program's first whole frame: up to its end-of-update mark where
// it began one, else up to the cursor hidden at its end (both programs hide it in their first).
bool PtyFirstFrameShown(const PtySession& session);
// Reads output until done() holds, the program ends, or the time runs out; true when done() held.
bool PtyReadUntil(PtySession& session, const std::function<bool()>& done, int timeoutMs);
// Reads output for the given time.
void PtyPump(PtySession& session, int durationMs);
// Waits for the program to end, reading its output meanwhile (unless reading is off); false on a
// timeout.
bool PtyWaitExit(PtySession& session, int timeoutMs);
// Reads output and reports until the reports hold the text; false on a timeout.
bool PtyWaitReport(PtySession& session, std::string_view text, int timeoutMs);
// Closes the terminal's side of the pseudo-terminal, as a terminal window closed: a hang-up.
void PtyHangUp(PtySession& session);
void PtyResize(PtySession& session, int columns, int rows);
// Sends the signal to the program (the job itself when run as one).
void PtySignal(PtySession& session, int signalNumber);
// The exit code, or 128 + signal for a program ended by a signal; -1 while it runs.
int PtyExitCode(const PtySession& session);
// The program's user plus system time in seconds, once it ended.
double PtyCpuSeconds(const PtySession& session);
// The process's state as /proc gives it ('T' stopped, 'S' sleeping, ...); '?' where it cannot be read.
char ProcessState(pid_t pid);
// The terminal mode now (after the end: as the program left it).
termios PtyMode(const PtySession& session);
// Kills the program if it still runs and closes the terminal.
void PtyClose(PtySession& session);
