// Output to the terminal: every write is bounded, so a terminal that stops taking bytes never holds
// the program (or an ending signal) for long: what does not go out in time is given up, and a frame
// given up part way is marked for a repaint.
#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "host/terminal.h"
#include "host/terminal_state.h"

namespace {

// Where the output's descriptor blocks (our own could not be opened), poll() before each write and
// write no more than a terminal takes at once once it reports room.
constexpr std::size_t kBlockingChunkBytes = 256;

bool writeFdNonBlocking = false;   // writes to terminal.writeFd return EAGAIN rather than block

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

}  // namespace

bool TermWriteBounded(const char* bytes, std::size_t byteCount, int stallMs, bool stopsCut) {
    const int fd = terminal.writeFd;
    if (fd < 0) return false;
    const sig_atomic_t stops = terminal.stopCount;
    std::uint64_t progressUs = TermNowUs();
    while (byteCount > 0) {
        if (stopsCut && terminal.stopCount != stops) return false;
        if (!writeFdNonBlocking && !WaitWritable(fd, progressUs, std::max(stallMs, 1))) return false;
        const std::size_t chunk = writeFdNonBlocking ? byteCount : std::min(byteCount, kBlockingChunkBytes);
        const ssize_t written = write(fd, bytes, chunk);
        if (written > 0) {
            bytes += written;
            byteCount -= static_cast<std::size_t>(written);
            progressUs = TermNowUs();
        } else if (written < 0 && errno == EAGAIN) {
            if (!WaitWritable(fd, progressUs, stallMs)) return false;
        } else if (!(written < 0 && errno == EINTR)) {
            // The terminal is gone: nothing more can be shown. EIO on a terminal is its hang-up.
            if (written < 0 && errno == EIO && terminal.info.outputIsTerminal) terminal.outputGone = 1;
            return false;
        }
    }
    return true;
}

void TermWriteRestore(const char* bytes, std::size_t byteCount, int stallMs) {
    if (TermWriteBounded(bytes, byteCount, stallMs, false) || terminal.outputGone) return;
    // Stalled, maybe part way into the bytes: what waits in the output queue is only ours (the
    // frames and the part of these that got in), so it is dropped and the restore written whole.
    // Once the terminal reads again it gets the restore, its parser reset by the restore's ESC.
    tcflush(terminal.writeFd, TCOFLUSH);
    TermWriteBounded(bytes, byteCount, stallMs, false);
}

// A descriptor of our own on the output's terminal, non-blocking: the output's file description
// may be shared with the shell, so its flags are left as found.
void TermOpenWriteDescriptor(const TerminalInfo& info) {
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

void TermCloseWriteDescriptor() {
    if (terminal.ownWriteFd) close(terminal.writeFd);
    terminal.ownWriteFd = false;
    terminal.writeFd = terminal.outputFd;
    const int flags = terminal.writeFd >= 0 ? fcntl(terminal.writeFd, F_GETFL) : -1;
    writeFdNonBlocking = flags >= 0 && (flags & O_NONBLOCK) != 0;
}

bool TermWrite(const char* bytes, std::size_t byteCount) {
    if (byteCount == 0) return true;
    return TermWriteBounded(bytes, byteCount, kWriteStallMs, true);
}

bool TermWriteFrame(const char* bytes, std::size_t byteCount, unsigned heldStates, unsigned leftStates) {
    // While the frame goes out the terminal may hold what the last frame left, what this one holds
    // until its end, and what it leaves: a handler that runs meanwhile puts back all of them.
    terminal.writingStates = static_cast<sig_atomic_t>(static_cast<unsigned>(terminal.leftStates) | heldStates |
                                                       leftStates);
    // After a frame given up on a stall, a frame goes out only once the terminal takes bytes
    // again: while it does not read, the program goes on (and reads its keys, a quit among them)
    // without waiting for it.
    const sig_atomic_t stops = terminal.stopCount;
    pollfd out{terminal.writeFd, POLLOUT, 0};
    const bool blocked = terminal.outputStalled && byteCount > 0 && poll(&out, 1, 0) == 0;
    const bool whole = !blocked && TermWrite(bytes, byteCount);
    terminal.outputStalled = !whole && terminal.stopCount == stops;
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
