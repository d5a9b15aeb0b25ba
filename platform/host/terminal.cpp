/*
 * Puts a terminal into raw mode, writes to it, tracks its size and puts its mode back at the end.
 * TermStart fills the shared terminal record, which the signal handlers, the exit handler and the
 * input side then work from. The restored flag lets whichever comes first, TermRestore or a signal
 * handler, do the reset, and the other skips it. TermWrite and TermRestore block the ending
 * signals while they work, so a handler cannot cut into them.
 */
#include "platform/host/terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/host.h"
#include "platform/host/keyboard.h"
#include "platform/host/terminal_state.h"

TerminalState terminal;

namespace {

// What is sent back on the way out.
constexpr char kNormalReset[] =
    "\x1b[0m"       // SGR 0: attributes reset
    "\x1b[?2026l";  // end synchronized update, in case a frame was cut off
constexpr char kSignalReset[] =
    "\x1b[0m"       // SGR 0: attributes reset
    "\x1b[?2026l"   // end synchronized update
    "\x1b[?25h";    // show the cursor: the shell needs it, whatever the program did

constexpr std::size_t kAltStackBytes = 64 * 1024;
alignas(16) char altStack[kAltStackBytes];

// write() until done; for the signal handlers too, so only async-signal-safe calls.
void WriteAll(int fd, const char* bytes, std::size_t byteCount) {
    while (byteCount > 0) {
        const ssize_t written = write(fd, bytes, byteCount);
        if (written > 0) {
            bytes += written;
            byteCount -= static_cast<std::size_t>(written);
        } else if (written < 0 && errno == EAGAIN) {
            // A full non-blocking output gets 100 ms to accept more; after that the rest is
            // dropped, so a stalled terminal cannot hold up the exit for good.
            pollfd out{fd, POLLOUT, 0};
            if (poll(&out, 1, 100) <= 0) return;
        } else if (!(written < 0 && errno == EINTR)) {
            return;  // the terminal is gone: nothing more can be shown
        }
    }
}

// The four fault signals stay out of the set: a fault raised while its signal is blocked would
// kill the process without running the handler.
sigset_t EndingSignalSet() {
    sigset_t set;
    sigemptyset(&set);
    for (int signalNumber : kEndingSignals) {
        if (signalNumber != SIGSEGV && signalNumber != SIGBUS && signalNumber != SIGFPE && signalNumber != SIGILL) {
            sigaddset(&set, signalNumber);
        }
    }
    return set;
}

void OnEndingSignal(int signalNumber) {
    if (!terminal.restored) {
        terminal.restored = 1;
        if (terminal.wroteOutput) WriteAll(terminal.outputFd, kSignalReset, sizeof kSignalReset - 1);
        if (terminal.rawMode) tcsetattr(terminal.inputFd, TCSAFLUSH, &terminal.savedMode);
    }
    // The signal is blocked while its own handler runs, so the raised one stays pending and takes
    // the default action when the handler returns.
    signal(signalNumber, SIG_DFL);
    raise(signalNumber);
}

void OnResize(int) {
    // write() may change errno, and the interrupted code may be about to read it.
    const int savedErrno = errno;
    terminal.resizePending = 1;
    const char byte = 0;
    if (write(terminal.wakePipe[1], &byte, 1) < 0) {
        // The pipe is full: a wake-up is already waiting.
    }
    errno = savedErrno;
}

void RestoreAtExit() { TermRestore(); }

// Leaves rows and columns as they were when the size cannot be read or is reported as zero, so
// callers pass in the fallback.
void ReadSize(TerminalInfo& info) {
    winsize size{};
    if (info.outputIsTerminal && ioctl(terminal.outputFd, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 &&
        size.ws_col > 0) {
        info.rows = size.ws_row;
        info.columns = size.ws_col;
    }
}

void EnterRawMode() {
    if (tcgetattr(terminal.inputFd, &terminal.savedMode) != 0) return;
    termios raw = terminal.savedMode;
    raw.c_iflag &= ~static_cast<tcflag_t>(BRKINT | ICRNL | INLCR | IGNCR | ISTRIP | IXON);
    // Without ISIG, Ctrl-C arrives as byte 3 instead of raising SIGINT; without ICANON, bytes
    // arrive before Enter is pressed.
    raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ICANON | ISIG | IEXTEN);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    // TCSANOW: keys typed before the start stay queued for the program.
    if (tcsetattr(terminal.inputFd, TCSANOW, &raw) == 0) terminal.rawMode = 1;
}

void InstallHandlers() {
    stack_t currentStack{};
    // An alternate stack that is already set up is kept.
    if (sigaltstack(nullptr, &currentStack) == 0 && (currentStack.ss_flags & SS_DISABLE) != 0) {
        stack_t stack{};
        stack.ss_sp = altStack;
        stack.ss_size = sizeof altStack;
        sigaltstack(&stack, nullptr);  // so a handler still runs after a stack overflow
    }
    struct sigaction action {};
    action.sa_handler = OnEndingSignal;
    action.sa_flags = SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (std::size_t i = 0; i < kEndingSignalCount; ++i) {
        sigaction(kEndingSignals[i], &action, &terminal.savedActions[i]);
    }
    // Non-blocking on both ends: the handler cannot stall on a full pipe, and the reader's drain
    // loop stops once it is empty. If no pipe can be made, SIGWINCH keeps its previous action.
    if (pipe2(terminal.wakePipe, O_NONBLOCK | O_CLOEXEC) == 0) {
        struct sigaction resize {};
        resize.sa_handler = OnResize;
        resize.sa_flags = SA_RESTART;
        sigemptyset(&resize.sa_mask);
        sigaction(SIGWINCH, &resize, &terminal.savedResizeAction);
    }
    if (!terminal.atExitRegistered) {
        terminal.atExitRegistered = true;
        std::atexit(RestoreAtExit);
    }
}

void RemoveHandlers() {
    if (terminal.wakePipe[0] >= 0) {
        // The old action returns before the pipe closes, so OnResize cannot write to a closed
        // descriptor.
        sigaction(SIGWINCH, &terminal.savedResizeAction, nullptr);
        close(terminal.wakePipe[0]);
        close(terminal.wakePipe[1]);
        terminal.wakePipe[0] = terminal.wakePipe[1] = -1;
    }
    for (std::size_t i = 0; i < kEndingSignalCount; ++i) sigaction(kEndingSignals[i], &terminal.savedActions[i], nullptr);
}

}  // namespace

TerminalInfo TermStart(int inputFd, int outputFd) {
    terminal.inputFd = inputFd;
    terminal.outputFd = outputFd;
    terminal.decoder = KeyDecoder{};
    terminal.endOfInput = false;
    TerminalInfo info;
    info.inputIsTerminal = isatty(inputFd) == 1;
    info.outputIsTerminal = isatty(outputFd) == 1;
    const char* colourTerm = std::getenv("COLORTERM");
    info.trueColour = colourTerm != nullptr &&
                      (std::strcmp(colourTerm, "truecolor") == 0 || std::strcmp(colourTerm, "24bit") == 0);
    ReadSize(info);

    if (info.inputIsTerminal) EnterRawMode();
    // Cleared before the handlers go in, since OnEndingSignal does nothing while it is set.
    terminal.restored = 0;
    terminal.started = true;
    InstallHandlers();
    // Comes after raw mode, so the answers are neither echoed nor held back until a line end.
    if (info.inputIsTerminal && info.outputIsTerminal) TermRunQueries(info);
    terminal.info = info;
    return info;
}

void TermRestore() {
    if (!terminal.started) return;
    // Runs before the signals are blocked, so an ending signal can still break off the wait.
    TermDrainAnswers();
    const sigset_t ending = EndingSignalSet();
    sigset_t previous;
    sigprocmask(SIG_BLOCK, &ending, &previous);
    if (!terminal.restored) {
        terminal.restored = 1;
        RemoveHandlers();
        if (terminal.wroteOutput) WriteAll(terminal.outputFd, kNormalReset, sizeof kNormalReset - 1);
        if (terminal.rawMode) {
            tcsetattr(terminal.inputFd, TCSAFLUSH, &terminal.savedMode);
            terminal.rawMode = 0;
        }
    }
    terminal.started = false;
    // A signal held back meanwhile is delivered here and meets the action found at the start, as
    // RemoveHandlers has already run.
    sigprocmask(SIG_SETMASK, &previous, nullptr);
}

void TermWrite(const char* bytes, std::size_t byteCount) {
    if (byteCount == 0 || terminal.outputFd < 0) return;
    const sigset_t ending = EndingSignalSet();
    sigset_t previous;
    sigprocmask(SIG_BLOCK, &ending, &previous);
    // Set before the first byte, so even a partial write gets its attributes reset.
    terminal.wroteOutput = 1;
    WriteAll(terminal.outputFd, bytes, byteCount);
    sigprocmask(SIG_SETMASK, &previous, nullptr);
}

bool TermTakeResize(int& rows, int& columns) {
    if (!terminal.resizePending) return false;
    // Cleared before the size is read: a resize arriving in between sets it again and is reported
    // by the next call.
    terminal.resizePending = 0;
    TerminalInfo info = terminal.info;
    ReadSize(info);
    terminal.info.rows = info.rows;
    terminal.info.columns = info.columns;
    rows = info.rows;
    columns = info.columns;
    return true;
}

std::uint64_t TermNowUs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::uint64_t>(now.tv_sec) * 1000000u + static_cast<std::uint64_t>(now.tv_nsec) / 1000u;
}

void TermSleepUntilUs(std::uint64_t deadlineUs) {
    if (deadlineUs == kHostForever) deadlineUs = UINT64_MAX / 2;
    timespec until{};
    until.tv_sec = static_cast<time_t>(deadlineUs / 1000000);
    until.tv_nsec = static_cast<long>(deadlineUs % 1000000 * 1000);
    // The deadline is absolute, so sleeping again after a signal does not lengthen the wait.
    // 2500000 us becomes 2 s and 500000000 ns.
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
    }
}
