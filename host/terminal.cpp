// Start and restore of the terminal, as mirror images (see terminal.h): the mode, the size, the
// descriptors, and the order in which the other parts of the terminal layer are set up and undone.
#include "host/terminal.h"

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "host/keyboard.h"
#include "host/terminal_state.h"

TerminalState terminal;

namespace {

// The normal restore gives the terminal this long to take the restore bytes.
constexpr int kRestoreStallMs = 300;

unsigned missingDescriptors = 0;   // descriptors 0-2 found closed (bits 1 << descriptor)

// A descriptor of our own on the input's terminal, non-blocking (the input's file description may
// be shared with the shell, so its flags stay as found).
void OpenReadDescriptor(const TerminalInfo& info) {
    terminal.readFd = terminal.inputFd;
    terminal.ownReadFd = false;
    char name[PATH_MAX];
    struct stat input {};
    struct stat own {};
    if (!info.inputIsTerminal || ttyname_r(terminal.inputFd, name, sizeof name) != 0 ||
        fstat(terminal.inputFd, &input) != 0) {
        return;
    }
    const int fd = open(name, O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0 && fstat(fd, &own) == 0 && own.st_rdev == input.st_rdev) {
        terminal.readFd = fd;
        terminal.ownReadFd = true;
    } else if (fd >= 0) {
        close(fd);
    }
}

void CloseReadDescriptor() {
    if (terminal.ownReadFd) close(terminal.readFd);
    terminal.ownReadFd = false;
    terminal.readFd = terminal.inputFd;
}

void ReadSize(TerminalInfo& info) {
    winsize size{};
    if (info.outputIsTerminal && ioctl(terminal.outputFd, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 &&
        size.ws_col > 0) {
        info.rows = size.ws_row;
        info.columns = size.ws_col;
    }
}

}  // namespace

// Reads the mode as it is now (unless it is ours already), then sets raw mode.
void TermEnterRawMode() {
    if (!terminal.rawMode && tcgetattr(terminal.inputFd, &terminal.savedMode) != 0) return;
    termios raw = terminal.savedMode;
    raw.c_iflag &= ~static_cast<tcflag_t>(BRKINT | ICRNL | INLCR | IGNCR | ISTRIP | IXON);
    raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ICANON | ISIG | IEXTEN);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    // TCSANOW: keys typed before the start stay queued for the program.
    if (tcsetattr(terminal.inputFd, TCSANOW, &raw) == 0) terminal.rawMode = 1;
}

// The mode as found, with the input not yet read dropped. TCSANOW: waiting for the output to drain
// could last for ever on a terminal that stopped reading.
void TermRestoreMode() {
    if (!terminal.rawMode) return;
    tcsetattr(terminal.inputFd, TCSANOW, &terminal.savedMode);
    tcflush(terminal.inputFd, TCIFLUSH);
    terminal.rawMode = 0;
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

TerminalInfo TermStart(int inputFd, int outputFd, bool waitForAnswers) {
    TermFillMissingDescriptors();
    terminal.inputFd = inputFd;
    terminal.outputFd = outputFd;
    terminal.keys = KeyReader{};
    terminal.endOfInput = false;
    terminal.leftStates = 0;
    terminal.cutStates = 0;
    terminal.writingStates = 0;
    terminal.frameCut = 0;
    terminal.continuePending = 0;
    terminal.outputGone = 0;
    terminal.outputStalled = false;
    terminal.answersDrained = 0;
    TermBuildRestoreBytes();
    TerminalInfo info;
    info.inputIsTerminal = isatty(inputFd) == 1;
    info.outputIsTerminal = isatty(outputFd) == 1;
    info.inputWasClosed = inputFd >= 0 && inputFd <= 2 && (missingDescriptors & (1u << inputFd)) != 0;
    info.outputWasClosed = outputFd >= 0 && outputFd <= 2 && (missingDescriptors & (1u << outputFd)) != 0;
    const TermEnvironment environment = TermEnvironmentNow();
    info.trueColour = TermTrueColour(environment);
    info.deleteLineMoves = TermDeleteLineKeepsNoHistory(environment);
    info.erasesInBackground = TermErasesInBackground(environment);
    ReadSize(info);
    TermOpenWriteDescriptor(info);
    OpenReadDescriptor(info);

    // Stop signals stay open: in the background, setting the mode stops the program (SIGTTOU) until
    // the shell gives it the terminal, rather than changing the mode under the shell.
    const sigset_t ending = TermEndingSignals();
    sigset_t previous;
    sigprocmask(SIG_BLOCK, &ending, &previous);
    if (info.inputIsTerminal) TermEnterRawMode();
    terminal.restored = 0;
    terminal.started = true;
    TermInstallHandlers();
    sigprocmask(SIG_SETMASK, &previous, nullptr);
    terminal.info = info;
    if (info.inputIsTerminal && info.outputIsTerminal) {
        TermRunQueries(info, waitForAnswers ? kQueryWaitUs : 0);
        // Before the first frame can change the terminal's colours, the restore knows them; no
        // handler reads the table while it is rebuilt.
        const sigset_t handled = TermHandledSignals();
        sigprocmask(SIG_BLOCK, &handled, &previous);
        terminal.info = info;
        TermBuildRestoreBytes();
        sigprocmask(SIG_SETMASK, &previous, nullptr);
    }
    terminal.info = info;
    return info;
}

void TermRestore(const char* closingBytes) {
    if (!terminal.started) return;
    TermDrainAnswers();
    // No handler runs meanwhile; the write below is bounded, so an ending signal waits a moment at most.
    const sigset_t handled = TermHandledSignals();
    sigset_t previous;
    sigprocmask(SIG_BLOCK, &handled, &previous);
    if (!terminal.restored) {
        terminal.restored = 1;
        TermRemoveHandlers();
        const RestoreBytes& restore = TermRestoreBytesNow();
        char bytes[kRestoreBytesMax + kTermClosingBytesMax];
        std::memcpy(bytes, restore.bytes, restore.byteCount);
        const std::size_t closingCount = std::min(std::strlen(closingBytes), sizeof bytes - restore.byteCount);
        std::memcpy(bytes + restore.byteCount, closingBytes, closingCount);
        if (restore.byteCount + closingCount > 0) {
            TermWriteRestore(bytes, restore.byteCount + closingCount, kRestoreStallMs);
        }
        terminal.leftStates = 0;
        terminal.cutStates = 0;
        terminal.writingStates = 0;
        TermRestoreMode();
        TermCloseWriteDescriptor();
        CloseReadDescriptor();
    }
    terminal.started = false;
    sigprocmask(SIG_SETMASK, &previous, nullptr);
}

const TerminalInfo& TermInfo() { return terminal.info; }

bool TermTakeContinue() {
    if (!terminal.continuePending) return false;
    terminal.continuePending = 0;
    if (!terminal.started || terminal.restored) return false;
    if (terminal.info.inputIsTerminal) {
        // In the background, setting the mode raises SIGTTOU: the program stops again until the
        // shell gives it the terminal, then the mode is set.
        const sigset_t ending = TermEndingSignals();
        sigset_t previous;
        sigprocmask(SIG_BLOCK, &ending, &previous);
        TermEnterRawMode();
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
