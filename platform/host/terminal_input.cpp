// The terminal's input side: bytes read in poll() (never a spin) into the key decoder, the
// answers to the start-up questions taken out of them, and resizes woken through a pipe.
#include <poll.h>
#include <sys/ioctl.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/host.h"
#include "platform/host/keyboard.h"
#include "platform/host/terminal.h"
#include "platform/host/terminal_state.h"

int TermReadInput(std::uint64_t deadlineUs) {
    pollfd fds[2] = {{terminal.inputFd, POLLIN, 0}, {terminal.wakePipe[0], POLLIN, 0}};
    const nfds_t fdCount = terminal.wakePipe[0] >= 0 ? 2 : 1;
    timespec timeout{};
    timespec* timeoutPointer = nullptr;
    if (deadlineUs != kHostForever) {
        const std::uint64_t nowUs = TermNowUs();
        const std::uint64_t waitUs = deadlineUs > nowUs ? deadlineUs - nowUs : 0;
        timeout.tv_sec = static_cast<time_t>(waitUs / 1000000);
        timeout.tv_nsec = static_cast<long>(waitUs % 1000000 * 1000);
        timeoutPointer = &timeout;
    }
    if (ppoll(fds, fdCount, timeoutPointer, nullptr) <= 0) return 0;
    if (fdCount == 2 && (fds[1].revents & POLLIN) != 0) {
        char drain[64];
        while (read(terminal.wakePipe[0], drain, sizeof drain) > 0) {
        }
        if (terminal.resizePending) return kTermResized;
    }
    if (fds[0].revents == 0) return 0;
    std::uint8_t bytes[256];
    const std::size_t room = std::min(sizeof bytes, KeyDecoderRoom(terminal.decoder));
    const ssize_t count = read(terminal.inputFd, bytes, room);
    if (count > 0) {
        KeyDecoderFeed(terminal.decoder, bytes, static_cast<std::size_t>(count));
        terminal.lastInputUs = TermNowUs();
    } else if (count == 0 || (errno != EINTR && errno != EAGAIN)) {
        terminal.endOfInput = true;  // end of file, or a hang-up (EIO)
    }
    return 0;
}

// Asks where the cursor is and whether synchronized updates are known, then device attributes,
// which every terminal answers: that answer, or the time running out, ends the wait.
void TermRunQueries(TerminalInfo& info) {
    const char queries[] =
        "\x1b[6n"        // CPR: report the cursor position
        "\x1b[?2026$p"   // DECRQM: report whether mode 2026 (synchronized update) is known
        "\x1b[c";        // DA1: primary device attributes
    TermWrite(queries, sizeof queries - 1);
    const std::uint64_t deadlineUs = TermNowUs() + kQueryWaitUs;
    bool answered = false;
    while (!answered && !terminal.endOfInput && TermNowUs() < deadlineUs) {
        TermReadInput(deadlineUs);
        InputSequence reply;
        if (KeyDecoderTakeReply(terminal.decoder, 'R', reply) && reply.paramCount == 2 && reply.params[0] >= 1 &&
            reply.params[1] >= 1) {
            info.cursorKnown = true;
            info.cursorRow = reply.params[0] - 1;
            info.cursorColumn = reply.params[1] - 1;
        }
        if (KeyDecoderTakeReply(terminal.decoder, 'y', reply) && reply.leader == '?' && reply.paramCount == 2 &&
            reply.params[0] == 2026) {
            info.synchronizedUpdate = reply.params[1] == 1 || reply.params[1] == 2;  // set or reset
        }
        if (KeyDecoderTakeReply(terminal.decoder, 'c', reply) && reply.leader == '?') answered = true;
    }
}

int TermReadKey(std::uint64_t deadlineUs) {
    for (;;) {
        int key = KeyDecoderNext(terminal.decoder, false);
        if (key >= 0) return key;
        // A sequence begun but not finished (a lone ESC, so far) is settled once nothing more came
        // within kEscapeWaitUs of its last byte.
        const bool sequencePending = key == kKeyNeedMore;
        const std::uint64_t escapeDeadlineUs = terminal.lastInputUs + kEscapeWaitUs;
        const std::uint64_t nowUs = TermNowUs();
        if (sequencePending && (terminal.endOfInput || nowUs >= escapeDeadlineUs)) {
            key = KeyDecoderNext(terminal.decoder, true);
            if (key >= 0) return key;
            continue;
        }
        if (terminal.endOfInput) return kHostEndOfInput;
        if (deadlineUs != kHostForever && nowUs >= deadlineUs) return kHostNoKey;
        const std::uint64_t waitUntilUs = sequencePending ? std::min(deadlineUs, escapeDeadlineUs) : deadlineUs;
        if (TermReadInput(waitUntilUs) == kTermResized) return kTermResized;
    }
}
