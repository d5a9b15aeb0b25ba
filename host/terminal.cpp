#include "host/terminal.h"

#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "host/escapes.h"
#include "host/keyboard.h"
#include "host/presenter.h"
#include "host/terminal_state.h"
#include "platform/host_seam.h"

TerminalState terminal;

namespace {

// Signals whose default action ends the process, each given the restore before that action. The
// real-time signals (which end it too) are added by number.
constexpr int kEndingSignals[] = {
    SIGHUP,  SIGINT,  SIGQUIT, SIGILL,  SIGTRAP, SIGABRT,   SIGBUS,  SIGFPE,  SIGUSR1, SIGSEGV,
    SIGUSR2, SIGPIPE, SIGALRM, SIGTERM, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGIO,   SIGSYS,
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
#ifdef SIGPWR
    SIGPWR,
#endif
};
// Raised by a fault in the program itself: handled even where the parent left them ignored, since
// the kernel ends the program on a fault whatever the disposition.
constexpr int kFaultSignals[] = {SIGILL, SIGTRAP, SIGABRT, SIGBUS, SIGFPE, SIGSEGV, SIGSYS};
// Job control: the terminal is restored, then the program stops by the signal's own default action.
constexpr int kStopSignals[] = {SIGTSTP, SIGTTIN, SIGTTOU};

// A signal handler gives the terminal this long to take the restore bytes, then ends regardless;
// the normal restore waits a little longer.
constexpr int kHandlerStallMs = 200;
constexpr int kRestoreStallMs = 300;
// Where the output's descriptor blocks (our own could not be opened), poll() before each write and
// write no more than a terminal takes at once once it reports room.
constexpr std::size_t kBlockingChunkBytes = 256;

constexpr std::size_t kAltStackBytes = 64 * 1024;
alignas(16) char altStack[kAltStackBytes];

unsigned missingDescriptors = 0;   // descriptors 0-2 found closed (bits 1 << descriptor)
bool writeFdNonBlocking = false;   // writes to terminal.writeFd return EAGAIN rather than block
struct sigaction savedResizeAction = {};
struct sigaction savedContinueAction = {};

bool IsFaultSignal(int signalNumber) {
    return std::find(std::begin(kFaultSignals), std::end(kFaultSignals), signalNumber) != std::end(kFaultSignals);
}

bool IsEndingSignal(int signalNumber) {
    if (signalNumber >= SIGRTMIN && signalNumber <= SIGRTMAX) return true;
    return std::find(std::begin(kEndingSignals), std::end(kEndingSignals), signalNumber) != std::end(kEndingSignals);
}

sigset_t EndingSignalSet() {
    sigset_t set;
    sigemptyset(&set);
    for (int signalNumber = 1; signalNumber < NSIG; ++signalNumber) {
        if (IsEndingSignal(signalNumber)) sigaddset(&set, signalNumber);
    }
    return set;
}

// Every signal the terminal layer handles: ending, stop, continue and resize.
sigset_t HandledSignalSet() {
    sigset_t set = EndingSignalSet();
    for (int signalNumber : kStopSignals) sigaddset(&set, signalNumber);
    sigaddset(&set, SIGCONT);
    sigaddset(&set, SIGWINCH);
    return set;
}

// Waits in poll() for the terminal to take bytes; false once stallMs passed since sinceUs (or the
// descriptor is unusable). A signal that interrupts the wait gives true: the caller looks again.
// Async-signal-safe, as everything the handlers call.
bool WaitWritable(int fd, std::uint64_t sinceUs, int stallMs) {
    const std::uint64_t waitedUs = TermNowUs() - sinceUs;
    const std::uint64_t stallUs = static_cast<std::uint64_t>(stallMs) * 1000u;
    if (waitedUs >= stallUs) return false;
    pollfd out{fd, POLLOUT, 0};
    const int ready = poll(&out, 1, static_cast<int>((stallUs - waitedUs + 999) / 1000));
    if (ready < 0) return errno == EINTR;
    return ready > 0 && (out.revents & (POLLERR | POLLNVAL)) == 0;
}

// Writes the bytes, waiting for the terminal while it takes some within stallMs; false when the
// rest was given up (a stall, the terminal gone, or, with stopsCut, a stop meanwhile).
bool WriteBounded(const char* bytes, std::size_t byteCount, int stallMs, bool stopsCut) {
    const int fd = terminal.writeFd;
    if (fd < 0) return false;
    const sig_atomic_t stops = terminal.stopCount;
    std::uint64_t progressUs = TermNowUs();
    while (byteCount > 0) {
        if (stopsCut && terminal.stopCount != stops) return false;
        if (!writeFdNonBlocking && !WaitWritable(fd, progressUs, stallMs)) return false;
        const std::size_t chunk = writeFdNonBlocking ? byteCount : std::min(byteCount, kBlockingChunkBytes);
        const ssize_t written = write(fd, bytes, chunk);
        if (written > 0) {
            bytes += written;
            byteCount -= static_cast<std::size_t>(written);
            progressUs = TermNowUs();
        } else if (written < 0 && errno == EAGAIN) {
            if (!WaitWritable(fd, progressUs, stallMs)) return false;
        } else if (!(written < 0 && errno == EINTR)) {
            return false;  // the terminal is gone: nothing more can be shown
        }
    }
    return true;
}

void Append(RestoreBytes& restore, const char* bytes) {
    const std::size_t length = std::strlen(bytes);
    if (restore.byteCount + length > sizeof restore.bytes) return;
    std::memcpy(restore.bytes + restore.byteCount, bytes, length);
    restore.byteCount += length;
}

// The bytes that undo each combination of terminal states, built before the first change so that a
// signal handler only picks one and writes it.
void BuildRestoreBytes() {
    for (unsigned states = 0; states < kRestoredStateCount; ++states) {
        RestoreBytes& restore = terminal.restoreBytes[states];
        restore = RestoreBytes{};
        if ((states & kTermStateScrollRegion) != 0) {
            // The region back to the whole screen without moving the cursor (DECSTBM homes it).
            Append(restore, esc::kCursorSave);
            Append(restore, esc::kScrollRegionReset);
            Append(restore, esc::kCursorRestore);
        }
        if ((states & kTermStateAttributes) != 0) Append(restore, esc::kAttributesReset);
        if ((states & kTermStateCursorStyle) != 0) Append(restore, esc::kCursorStyleDefault);
        if ((states & kTermStateColours) != 0) {
            // Exactly as answered (nothing is changed where the terminal did not answer all).
            restore.byteCount += AnsweredColourSets(terminal.info.colours, restore.bytes + restore.byteCount);
        }
        if ((states & kTermStateCursorHidden) != 0) Append(restore, esc::kCursorShow);
        if ((states & kTermStateSynchronized) != 0) Append(restore, esc::kSynchronizedEnd);
    }
}

const RestoreBytes& RestoreBytesNow() {
    const unsigned states = static_cast<unsigned>(terminal.leftStates | terminal.cutStates | terminal.writingStates);
    return terminal.restoreBytes[states & (kRestoredStateCount - 1)];
}

// The mode as found, with the input not yet read dropped. TCSANOW: waiting for the output to drain
// could last for ever on a terminal that stopped reading.
void RestoreMode() {
    if (!terminal.rawMode) return;
    tcsetattr(terminal.inputFd, TCSANOW, &terminal.savedMode);
    tcflush(terminal.inputFd, TCIFLUSH);
    terminal.rawMode = 0;
}

// What a signal handler puts back: the terminal states, then the mode. Async-signal-safe.
void RestoreFromHandler() {
    const RestoreBytes& restore = RestoreBytesNow();
    if (restore.byteCount > 0) WriteBounded(restore.bytes, restore.byteCount, kHandlerStallMs, false);
    terminal.leftStates = 0;
    terminal.cutStates = 0;
    terminal.writingStates = 0;
    RestoreMode();
}

void Wake() {
    const char byte = 0;
    if (terminal.wakePipe[1] >= 0 && write(terminal.wakePipe[1], &byte, 1) < 0) {
        // The pipe is full: a wake-up is already waiting.
    }
}

void OnEndingSignal(int signalNumber) {
    if (!terminal.restored) {
        terminal.restored = 1;
        RestoreFromHandler();
    }
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    sigaction(signalNumber, &fallback, nullptr);
    raise(signalNumber);  // held until the handler returns, then the default action ends the program
}

void InstallHandler(int signalNumber, void (*handler)(int), int flags, struct sigaction* saved);

void OnStopSignal(int signalNumber) {
    const int savedErrno = errno;
    if (!terminal.restored) RestoreFromHandler();
    terminal.stopCount = terminal.stopCount + 1;
    // Stop by the signal's own default action, so the shell sees the job stopped as it expects.
    struct sigaction ours {};
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    sigaction(signalNumber, &fallback, &ours);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signalNumber);
    raise(signalNumber);
    sigprocmask(SIG_UNBLOCK, &only, nullptr);  // stopped here until continued (an orphaned job is not)
    sigaction(signalNumber, &ours, nullptr);
    terminal.continuePending = 1;
    terminal.resizePending = 1;  // the size may have changed meanwhile; the wait wakes on it
    Wake();
    errno = savedErrno;
}

void OnContinue(int) {
    const int savedErrno = errno;
    terminal.continuePending = 1;
    terminal.resizePending = 1;
    Wake();
    errno = savedErrno;
}

void OnResize(int) {
    const int savedErrno = errno;
    terminal.resizePending = 1;
    Wake();
    errno = savedErrno;
}

void RestoreAtExit() { TermRestore(); }

void ReadSize(TerminalInfo& info) {
    winsize size{};
    if (info.outputIsTerminal && ioctl(terminal.outputFd, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 &&
        size.ws_col > 0) {
        info.rows = size.ws_row;
        info.columns = size.ws_col;
    }
}

// Reads the mode as it is now (unless it is ours already), then sets raw mode.
void EnterRawMode() {
    if (!terminal.rawMode && tcgetattr(terminal.inputFd, &terminal.savedMode) != 0) return;
    termios raw = terminal.savedMode;
    raw.c_iflag &= ~static_cast<tcflag_t>(BRKINT | ICRNL | INLCR | IGNCR | ISTRIP | IXON);
    raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ICANON | ISIG | IEXTEN);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    // TCSANOW: keys typed before the start stay queued for the program.
    if (tcsetattr(terminal.inputFd, TCSANOW, &raw) == 0) terminal.rawMode = 1;
}

// A descriptor of our own on the output's terminal, non-blocking: the output's file description
// may be shared with the shell, so its flags are left as found.
void OpenWriteDescriptor(const TerminalInfo& info) {
    terminal.writeFd = terminal.outputFd;
    terminal.ownWriteFd = false;
    char name[PATH_MAX];
    struct stat output {};
    struct stat own {};
    if (info.outputIsTerminal && ttyname_r(terminal.outputFd, name, sizeof name) == 0 &&
        fstat(terminal.outputFd, &output) == 0) {
        const int fd = open(name, O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0 && fstat(fd, &own) == 0 && own.st_rdev == output.st_rdev) {
            terminal.writeFd = fd;
            terminal.ownWriteFd = true;
        } else if (fd >= 0) {
            close(fd);
        }
    }
    const int flags = terminal.writeFd >= 0 ? fcntl(terminal.writeFd, F_GETFL) : -1;
    writeFdNonBlocking = flags >= 0 && (flags & O_NONBLOCK) != 0;
}

void CloseWriteDescriptor() {
    if (terminal.ownWriteFd) close(terminal.writeFd);
    terminal.ownWriteFd = false;
    terminal.writeFd = terminal.outputFd;
    const int flags = terminal.writeFd >= 0 ? fcntl(terminal.writeFd, F_GETFL) : -1;
    writeFdNonBlocking = flags >= 0 && (flags & O_NONBLOCK) != 0;
}

void InstallHandler(int signalNumber, void (*handler)(int), int flags, struct sigaction* saved) {
    struct sigaction action {};
    action.sa_handler = handler;
    action.sa_flags = flags | SA_ONSTACK;
    action.sa_mask = HandledSignalSet();  // no handler runs inside another
    sigaction(signalNumber, &action, saved);
}

// A signal the parent left ignored (nohup: SIGHUP) stays ignored.
bool LeftIgnored(int signalNumber) {
    struct sigaction found {};
    return sigaction(signalNumber, nullptr, &found) == 0 && found.sa_handler == SIG_IGN;
}

void InstallHandlers() {
    stack_t currentStack{};
    if (sigaltstack(nullptr, &currentStack) == 0 && (currentStack.ss_flags & SS_DISABLE) != 0) {
        stack_t stack{};
        stack.ss_sp = altStack;
        stack.ss_size = sizeof altStack;
        sigaltstack(&stack, nullptr);  // so a handler still runs after a stack overflow
    }
    for (int signalNumber = 1; signalNumber < NSIG; ++signalNumber) {
        terminal.handled[signalNumber] = false;
        if (!IsEndingSignal(signalNumber) || (LeftIgnored(signalNumber) && !IsFaultSignal(signalNumber))) continue;
        InstallHandler(signalNumber, OnEndingSignal, 0, &terminal.savedActions[signalNumber]);
        terminal.handled[signalNumber] = true;
    }
    if (pipe2(terminal.wakePipe, O_NONBLOCK | O_CLOEXEC) == 0) {
        InstallHandler(SIGWINCH, OnResize, SA_RESTART, &savedResizeAction);
        InstallHandler(SIGCONT, OnContinue, SA_RESTART, &savedContinueAction);
    }
    for (int signalNumber : kStopSignals) {
        if (LeftIgnored(signalNumber)) continue;
        InstallHandler(signalNumber, OnStopSignal, SA_RESTART, &terminal.savedActions[signalNumber]);
        terminal.handled[signalNumber] = true;
    }
    if (!terminal.atExitRegistered) {
        terminal.atExitRegistered = true;
        std::atexit(RestoreAtExit);
    }
}

void RemoveHandlers() {
    if (terminal.wakePipe[0] >= 0) {
        sigaction(SIGWINCH, &savedResizeAction, nullptr);
        sigaction(SIGCONT, &savedContinueAction, nullptr);
        close(terminal.wakePipe[0]);
        close(terminal.wakePipe[1]);
        terminal.wakePipe[0] = terminal.wakePipe[1] = -1;
    }
    for (int signalNumber = 1; signalNumber < NSIG; ++signalNumber) {
        if (!terminal.handled[signalNumber]) continue;
        sigaction(signalNumber, &terminal.savedActions[signalNumber], nullptr);
        terminal.handled[signalNumber] = false;
    }
}

bool Set(const char* value) { return value != nullptr && value[0] != '\0'; }

bool Is(const char* value, const char* text) { return value != nullptr && std::strcmp(value, text) == 0; }

bool StartsWith(const char* value, const char* prefix) {
    return value != nullptr && std::strncmp(value, prefix, std::strlen(prefix)) == 0;
}

bool EndsWith(const char* value, const char* suffix) {
    if (value == nullptr) return false;
    const std::size_t length = std::strlen(value);
    const std::size_t suffixLength = std::strlen(suffix);
    return length >= suffixLength && std::strcmp(value + length - suffixLength, suffix) == 0;
}

}  // namespace

TermEnvironment TermEnvironmentNow() {
    TermEnvironment environment;
    environment.term = std::getenv("TERM");
    environment.colorTerm = std::getenv("COLORTERM");
    environment.screenSession = std::getenv("STY");
    environment.tmux = std::getenv("TMUX");
    environment.termProgram = std::getenv("TERM_PROGRAM");
    environment.vteVersion = std::getenv("VTE_VERSION");
    environment.kittyWindow = std::getenv("KITTY_WINDOW_ID");
    environment.alacrittyWindow = std::getenv("ALACRITTY_WINDOW_ID");
    return environment;
}

bool TermTrueColour(const TermEnvironment& environment) {
    // GNU screen shows no 24-bit colour and passes on the outer terminal's COLORTERM: inside it
    // (STY, or a screen TERM that tmux did not set), the 256-colour form.
    if (Set(environment.screenSession)) return false;
    if (StartsWith(environment.term, "screen") && !Set(environment.tmux)) return false;
    if (Set(environment.tmux)) return true;  // tmux turns 24-bit colour into what its terminal shows
    if (Is(environment.colorTerm, "truecolor") || Is(environment.colorTerm, "24bit")) return true;
    if (Set(environment.vteVersion) && std::atoi(environment.vteVersion) >= 3600) return true;  // VTE 0.36
    if (Is(environment.term, "xterm-kitty") || Set(environment.kittyWindow)) return true;
    if (StartsWith(environment.term, "alacritty") || Set(environment.alacrittyWindow)) return true;
    if (Is(environment.termProgram, "WezTerm") || StartsWith(environment.term, "wezterm")) return true;
    return EndsWith(environment.term, "-direct");  // terminfo's name for 24-bit terminals
}

bool TermPlacesCursor(const TermEnvironment& environment) {
    return Set(environment.term) && !Is(environment.term, "dumb");
}

unsigned TermFillMissingDescriptors() {
    unsigned missing = 0;
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        // The lowest free descriptor is the one missing: 0 to fd - 1 are open by now.
        const int opened = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        if (opened >= 0 && opened != fd) {
            dup2(opened, fd);
            close(opened);
        }
        missing |= 1u << fd;
    }
    missingDescriptors |= missing;
    return missing;
}

TerminalInfo TermStart(int inputFd, int outputFd) {
    TermFillMissingDescriptors();
    terminal.inputFd = inputFd;
    terminal.outputFd = outputFd;
    terminal.decoder = KeyDecoder{};
    terminal.endOfInput = false;
    terminal.leftStates = 0;
    terminal.cutStates = 0;
    terminal.writingStates = 0;
    terminal.frameCut = 0;
    terminal.continuePending = 0;
    BuildRestoreBytes();
    TerminalInfo info;
    info.inputIsTerminal = isatty(inputFd) == 1;
    info.outputIsTerminal = isatty(outputFd) == 1;
    info.inputWasClosed = inputFd >= 0 && inputFd <= 2 && (missingDescriptors & (1u << inputFd)) != 0;
    info.outputWasClosed = outputFd >= 0 && outputFd <= 2 && (missingDescriptors & (1u << outputFd)) != 0;
    info.trueColour = TermTrueColour(TermEnvironmentNow());
    ReadSize(info);
    OpenWriteDescriptor(info);

    // Stop signals stay open: in the background, setting the mode stops the program (SIGTTOU) until
    // the shell gives it the terminal, rather than changing the mode under the shell.
    const sigset_t ending = EndingSignalSet();
    sigset_t previous;
    sigprocmask(SIG_BLOCK, &ending, &previous);
    if (info.inputIsTerminal) EnterRawMode();
    terminal.restored = 0;
    terminal.started = true;
    InstallHandlers();
    sigprocmask(SIG_SETMASK, &previous, nullptr);
    terminal.info = info;
    if (info.inputIsTerminal && info.outputIsTerminal) {
        TermRunQueries(info);
        // Before the first frame can change the terminal's colours, the restore knows them; no
        // handler reads the table while it is rebuilt.
        const sigset_t handled = HandledSignalSet();
        sigprocmask(SIG_BLOCK, &handled, &previous);
        terminal.info = info;
        BuildRestoreBytes();
        sigprocmask(SIG_SETMASK, &previous, nullptr);
    }
    terminal.info = info;
    return info;
}

void TermRestore(const char* closingBytes) {
    if (!terminal.started) return;
    TermDrainAnswers();
    // No handler runs meanwhile; the write below is bounded, so an ending signal waits a moment at most.
    const sigset_t handled = HandledSignalSet();
    sigset_t previous;
    sigprocmask(SIG_BLOCK, &handled, &previous);
    if (!terminal.restored) {
        terminal.restored = 1;
        RemoveHandlers();
        const RestoreBytes& restore = RestoreBytesNow();
        char bytes[kRestoreBytesMax + 16];
        std::memcpy(bytes, restore.bytes, restore.byteCount);
        const std::size_t closingCount = std::min(std::strlen(closingBytes), sizeof bytes - restore.byteCount);
        std::memcpy(bytes + restore.byteCount, closingBytes, closingCount);
        if (restore.byteCount + closingCount > 0) {
            WriteBounded(bytes, restore.byteCount + closingCount, kRestoreStallMs, false);
        }
        terminal.leftStates = 0;
        terminal.cutStates = 0;
        terminal.writingStates = 0;
        RestoreMode();
        CloseWriteDescriptor();
    }
    terminal.started = false;
    sigprocmask(SIG_SETMASK, &previous, nullptr);
}

const TerminalInfo& TermInfo() { return terminal.info; }

bool TermWrite(const char* bytes, std::size_t byteCount) {
    if (byteCount == 0) return true;
    return WriteBounded(bytes, byteCount, kWriteStallMs, true);
}

bool TermWriteFrame(const char* bytes, std::size_t byteCount, unsigned heldStates, unsigned leftStates) {
    // While the frame goes out the terminal may hold what the last frame left, what this one holds
    // until its end, and what it leaves: a handler that runs meanwhile puts back all of them.
    terminal.writingStates = static_cast<sig_atomic_t>(static_cast<unsigned>(terminal.leftStates) | heldStates |
                                                       leftStates);
    const bool whole = TermWrite(bytes, byteCount);
    if (whole) {
        terminal.leftStates = static_cast<sig_atomic_t>(leftStates);
    } else {
        terminal.cutStates = terminal.cutStates | terminal.writingStates;
        terminal.frameCut = 1;
    }
    terminal.writingStates = 0;
    return whole;
}

bool TermTakeFrameCut() {
    if (!terminal.frameCut) return false;
    terminal.frameCut = 0;
    return true;
}

bool TermTakeContinue() {
    if (!terminal.continuePending) return false;
    terminal.continuePending = 0;
    if (!terminal.started || terminal.restored) return false;
    if (terminal.info.inputIsTerminal) {
        // In the background, setting the mode raises SIGTTOU: the program stops again until the
        // shell gives it the terminal, then the mode is set.
        const sigset_t ending = EndingSignalSet();
        sigset_t previous;
        sigprocmask(SIG_BLOCK, &ending, &previous);
        EnterRawMode();
        sigprocmask(SIG_SETMASK, &previous, nullptr);
    }
    return true;
}

bool TermTakeResize(int& rows, int& columns) {
    if (!terminal.resizePending) return false;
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
    // A time already past costs no sleep: the kernel would still park the thread for its timer
    // slack, about 50 us, which a wait for every key of a paste adds up.
    if (deadlineUs <= TermNowUs()) return;
    if (deadlineUs == kHostForever) deadlineUs = UINT64_MAX / 2;
    timespec until{};
    until.tv_sec = static_cast<time_t>(deadlineUs / 1000000);
    until.tv_nsec = static_cast<long>(deadlineUs % 1000000 * 1000);
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
    }
}
