// Output to the terminal: every write is bounded, so a terminal that stops taking bytes never holds
// the program (or an ending signal) for long. The rest of a frame that does not go out in time is
// kept and sent once the terminal reads again; a frame given up part way (the terminal gone, a
// stop, no room to keep its rest) is marked for a repaint.
#include "host/terminal/terminal_write.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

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
                      bool stopsCut, std::size_t* taken) {
    const int fd = handlerState.writeFd;
    if (taken != nullptr) *taken = 0;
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
            if (taken != nullptr) *taken += static_cast<std::size_t>(written);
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

namespace {

// A frame's bytes written, or kept where the terminal did not take them in time: false when the rest
// is given up.
bool WriteOrKeep(TermOutput& output, TermHandlerState& handlerState, const char* bytes, std::size_t byteCount) {
    const sig_atomic_t stops = handlerState.stopCount;
    if (output.owedCount == 0) {
        std::size_t taken = 0;
        if (TermWriteBounded(handlerState, bytes, byteCount, kWriteStallMs, true, &taken)) return true;
        if (handlerState.outputGone || handlerState.stopCount != stops) return false;
        bytes += taken;
        byteCount -= taken;
        output.owedStops = stops;
    }
    // Behind what is owed already (a frame in pieces).
    if (byteCount > sizeof output.owed - output.owedCount) return false;
    std::memcpy(output.owed + output.owedCount, bytes, byteCount);
    output.owedCount += byteCount;
    return true;
}

void GiveUpOwed(TermOutput& output) {
    output.owedCount = 0;
    output.frameCut = true;
}

}  // namespace

bool TermWriteFrameTo(TermOutput& output, TermHandlerState& handlerState, const char* bytes, std::size_t byteCount,
                      unsigned heldStates, unsigned leftStates) {
    // While the frame goes out the terminal may hold what the last frame left, what this one holds
    // until its end, and what it leaves: a handler that runs meanwhile puts back all of them. While
    // its rest is owed, so it may still.
    handlerState.writingStates =
        static_cast<sig_atomic_t>(static_cast<unsigned>(handlerState.leftStates) | heldStates | leftStates);
    TermOutputCatchUp(output, handlerState);
    const bool kept = byteCount == 0 || WriteOrKeep(output, handlerState, bytes, byteCount);
    if (!kept) GiveUpOwed(output);
    if (kept && output.owedCount == 0) {
        handlerState.leftStates = static_cast<sig_atomic_t>(leftStates);
    } else {
        handlerState.cutStates = handlerState.cutStates | handlerState.writingStates;
        output.owedLeftStates = leftStates;
    }
    handlerState.writingStates = 0;
    return kept;
}

bool TermOutputCatchUp(TermOutput& output, TermHandlerState& handlerState) {
    if (output.owedCount == 0) return true;
    if (handlerState.stopCount != output.owedStops) {
        GiveUpOwed(output);
        return true;
    }
    // As much as goes in now: no wait, and no byte written past what the terminal reports room for.
    std::size_t taken = 0;
    pollfd out{handlerState.writeFd, POLLOUT, 0};
    if (poll(&out, 1, 0) == 1) TermWriteBounded(handlerState, output.owed, output.owedCount, 0, true, &taken);
    if (handlerState.outputGone) {
        GiveUpOwed(output);
        return true;
    }
    output.owedCount -= taken;
    std::memmove(output.owed, output.owed + taken, output.owedCount);
    if (output.owedCount > 0) return false;
    handlerState.leftStates = static_cast<sig_atomic_t>(output.owedLeftStates);
    return true;
}
