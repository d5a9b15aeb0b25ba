// Output to the terminal: every write is bounded, so a terminal that stops taking bytes never holds
// the program (or an ending signal) for long: what does not go out in time is given up, and a frame
// given up part way is marked for a repaint.
#include "host/terminal/terminal_write.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "host/terminal/terminal_clock.h"
#include "host/terminal/terminal_info.h"
#include "host/terminal/terminal_handler_state.h"

namespace {

// Where the output's descriptor blocks (our own could not be opened), poll() before each write and
// write no more than a terminal takes at once once it reports room.
constexpr std::size_t kBlockingChunkBytes = 256;

// Waits in poll() for the terminal to take bytes; false once stallMs passed since sinceUs (or the
// descriptor is unusable). A signal that interrupts the wait gives true: the caller looks again. So
// does an error or a hang-up of the output: the write then tells which it is (the reader of a pipe
// gone, a terminal hung up). Async-signal-safe, as everything the handlers call.
bool WaitWritable(int fd, std::uint64_t sinceUs, int stallMs) {
    const std::uint64_t waitedUs = TermNowUs() - sinceUs;
    const std::uint64_t stallUs = static_cast<std::uint64_t>(stallMs) * 1000u;
    if (waitedUs >= stallUs) return false;
    pollfd out{fd, POLLOUT, 0};
    const int ready = poll(&out, 1, static_cast<int>((stallUs - waitedUs + 999) / 1000));
    if (ready < 0) return errno == EINTR;
    return ready > 0 && (out.revents & POLLNVAL) == 0;
}

bool NonBlocking(int fd) {
    const int flags = fd >= 0 ? fcntl(fd, F_GETFL) : -1;
    return flags >= 0 && (flags & O_NONBLOCK) != 0;
}

}  // namespace

bool TermWriteBounded(TermHandlerState& handlerState, const char* bytes, std::size_t byteCount, int stallMs,
                      bool stopsCut) {
    const int fd = handlerState.writeFd;
    if (!handlerState.descriptorsSet || fd < 0) return false;
    const bool writeFdNonBlocking = handlerState.writeFdNonBlocking;
    const sig_atomic_t stops = handlerState.stopCount;
    std::uint64_t progressUs = TermNowUs();
    while (byteCount > 0) {
        if (stopsCut && handlerState.stopCount != stops) return false;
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
            // The terminal is gone: nothing more can be shown. EIO on a terminal is its hang-up;
            // EPIPE, where SIGPIPE does not end the program first, a pipe whose reader is gone.
            if (written < 0 && ((errno == EIO && handlerState.outputIsTerminal) || errno == EPIPE)) {
                handlerState.outputGone = 1;
            }
            return false;
        }
    }
    return true;
}

void TermWriteRestore(TermHandlerState& handlerState, const char* bytes, std::size_t byteCount, int stallMs) {
    if (TermWriteBounded(handlerState, bytes, byteCount, stallMs, false) || handlerState.outputGone) return;
    // Stalled, maybe part way into the bytes: what waits in the output queue is only ours (the
    // frames and the part of these that got in), so it is dropped and the restore written whole.
    // Once the terminal reads again it gets the restore, its parser reset by the restore's ESC.
    tcflush(handlerState.writeFd, TCOFLUSH);
    TermWriteBounded(handlerState, bytes, byteCount, stallMs, false);
}

void TermUseWriteDescriptor(TermOutput& output, TermHandlerState& handlerState, int outputFd, int ownFd) {
    output.outputFd = outputFd;
    handlerState.writeFd = ownFd >= 0 ? ownFd : outputFd;
    handlerState.writeFdNonBlocking = NonBlocking(handlerState.writeFd);
}

void TermLeaveWriteDescriptor(TermOutput& output, TermHandlerState& handlerState) {
    handlerState.writeFd = output.outputFd;
    handlerState.writeFdNonBlocking = NonBlocking(handlerState.writeFd);
}

bool TermWriteFrameTo(TermOutput& output, TermHandlerState& handlerState, const char* bytes, std::size_t byteCount,
                      unsigned heldStates, unsigned leftStates) {
    // While the frame goes out the terminal may hold what the last frame left, what this one holds
    // until its end, and what it leaves: a handler that runs meanwhile puts back all of them.
    handlerState.writingStates =
        static_cast<sig_atomic_t>(static_cast<unsigned>(handlerState.leftStates) | heldStates | leftStates);
    // After a frame given up on a stall, a frame goes out only once the terminal takes bytes
    // again: while it does not read, the program goes on (and reads its keys, a quit among them)
    // without waiting for it.
    const sig_atomic_t stops = handlerState.stopCount;
    pollfd out{handlerState.writeFd, POLLOUT, 0};
    const bool blocked = output.stalled && byteCount > 0 && poll(&out, 1, 0) == 0;
    const bool whole =
        !blocked && (byteCount == 0 || TermWriteBounded(handlerState, bytes, byteCount, kWriteStallMs, true));
    output.stalled = !whole && handlerState.stopCount == stops;
    if (whole) {
        handlerState.leftStates = static_cast<sig_atomic_t>(leftStates);
    } else {
        handlerState.cutStates = handlerState.cutStates | handlerState.writingStates;
        output.frameCut = true;
    }
    handlerState.writingStates = 0;
    return whole;
}
