// The terminal's input side: bytes read in poll() (never a spin) into the key decoder, the
// answers to the start-up questions taken out of them, and resizes woken through a pipe.
//
// The answers are owed from the moment the questions go out and may come at any time after,
// late or in pieces: the decoder tells them from keys by their form wherever they arrive, so no
// key wait ends on one, and every way out (a signal's too) waits a bounded time for those still
// owed, so none reaches the shell; a terminal that answered nothing at all is not waited for long.
#include <poll.h>
#include <sys/ioctl.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <cerrno>
#include <cstdint>

#include "host/escapes.h"
#include "host/key_reader.h"
#include "host/keyboard.h"
#include "host/terminal.h"
#include "host/terminal_state.h"
#include "platform/host_seam.h"

namespace {

// No byte will come any more. On a terminal (one the program put in raw mode) that is a hang-up:
// a read there gives 0 or EIO only once the terminal is gone.
void InputEnded() {
    terminal.endOfInput = true;
    terminal.hungUp = terminal.rawMode != 0;
}

std::uint64_t NowUs(void*) { return TermNowUs(); }

int ReadInto(void*, KeyDecoder&, std::uint64_t untilUs) { return TermReadInput(untilUs); }

// Follows the input for the end of a device-attributes answer (CSI ? ... c) without the decoder,
// as a signal handler can. Async-signal-safe.
struct AttributesScan {
    enum State { ground, escape, introducer, parameters } state = ground;
    bool done = false;
};

void ScanAttributes(AttributesScan& scan, std::uint8_t byte) {
    using State = AttributesScan::State;
    if (byte == 0x1B) {
        scan.state = State::escape;
    } else if (byte == 0x9B) {
        scan.state = State::introducer;
    } else if (scan.state == State::escape) {
        scan.state = byte == '[' ? State::introducer : State::ground;
    } else if (scan.state == State::introducer) {
        scan.state = byte == '?' ? State::parameters : State::ground;
    } else if (scan.state == State::parameters) {
        if (byte == 'c') scan.done = true;
        if (!((byte >= '0' && byte <= '9') || byte == ';')) scan.state = State::ground;
    }
}

// After a stop signal's handler read the input for the answers, what the decoder held and owed is
// stale: the answers came (or will not), and the input went with the restore.
void ForgetDrainedInput() {
    if (!terminal.answersDrained) return;
    terminal.answersDrained = 0;
    KeyDecoder& decoder = terminal.keys.decoder;
    const TerminalAnswers answers = decoder.answers;
    decoder = KeyDecoder{};
    decoder.answers = answers;
    decoder.answerSeen = true;
    terminal.keys.pendingSeen = false;
}

// What the answers so far tell. The colours count only from the start-up wait: the restore bytes
// and the first fade are built from them.
void LearnFromAnswers(TerminalInfo& info, bool colours) {
    const TerminalAnswers& answers = terminal.keys.decoder.answers;
    if (answers.cursorKnown && !info.cursorKnown) {
        info.cursorKnown = true;
        info.cursorRow = answers.cursorRow - 1;
        info.cursorColumn = answers.cursorColumn - 1;
    }
    if (answers.synchronizedMode == 1 || answers.synchronizedMode == 2) info.synchronizedUpdate = true;  // set or reset
    if (colours) {
        info.colours = AnsweredColoursOf(answers);
        // Like the colours, the cursor style only from the start: the restore is built with it.
        info.cursorStyle =
            answers.cursorStyle >= 0 ? TermCursorStyleSetBack(TermEnvironmentNow(), answers.cursorStyle) : -1;
    }
}

void Append(char* text, std::size_t& length, const char* piece) {
    const std::size_t pieceLength = std::strlen(piece);
    std::memcpy(text + length, piece, pieceLength);
    length += pieceLength;
}

void AppendNumber(char* text, std::size_t& length, int value) {
    const auto result = std::to_chars(text + length, text + length + 12, value);
    length = static_cast<std::size_t>(result.ptr - text);
}

// poll() on the descriptors for at most *waitUs (null: without limit).
int WaitForInput(pollfd* fds, nfds_t fdCount, const std::uint64_t* waitUs) {
#if defined(QUOR_HAVE_PPOLL)
    // ppoll, where there is one, waits to the microsecond: an escape's wait ends on time.
    timespec timeout{};
    if (waitUs != nullptr) {
        timeout.tv_sec = static_cast<time_t>(std::min<std::uint64_t>(*waitUs / 1000000, INT32_MAX));
        timeout.tv_nsec = static_cast<long>(*waitUs % 1000000 * 1000);
    }
    return ppoll(fds, fdCount, waitUs != nullptr ? &timeout : nullptr, nullptr);
#else
    // Whole milliseconds, rounded up, so a wait never ends before its deadline.
    const int timeoutMs =
        waitUs == nullptr ? -1 : static_cast<int>(std::min<std::uint64_t>((*waitUs + 999) / 1000, INT32_MAX));
    return poll(fds, fdCount, timeoutMs);
#endif
}

}  // namespace

int TermReadInput(std::uint64_t deadlineUs) {
    if (terminal.endOfInput) return kKeyInputEnded;
    KeyDecoder& decoder = terminal.keys.decoder;
    std::uint8_t bytes[256];
    // A full decoder is not read into (a read with no room gives 0, the end of a file): the bytes
    // wait in the kernel until keys are taken out.
    const std::size_t room = std::min(sizeof bytes, KeyDecoderRoom(decoder));
    pollfd fds[2] = {{room > 0 ? terminal.readFd : -1, POLLIN, 0}, {terminal.wakePipe[0], POLLIN, 0}};
    const nfds_t fdCount = terminal.wakePipe[0] >= 0 ? 2 : 1;
    std::uint64_t waitUs = 0;
    if (deadlineUs != kHostForever) {
        const std::uint64_t nowUs = TermNowUs();
        waitUs = deadlineUs > nowUs ? deadlineUs - nowUs : 0;
    }
    if (WaitForInput(fds, fdCount, deadlineUs == kHostForever ? nullptr : &waitUs) <= 0) return 0;
    if (fdCount == 2 && (fds[1].revents & POLLIN) != 0) {
        char drain[64];
        while (read(terminal.wakePipe[0], drain, sizeof drain) > 0) {
        }
        if (terminal.resizePending) return kTermResized;
    }
    if (fds[0].revents == 0) return 0;
    const ssize_t count = read(terminal.readFd, bytes, room);
    if (count > 0) {
        KeyDecoderFeed(decoder, bytes, static_cast<std::size_t>(count));
        return 1;
    }
    if (count == 0 || (errno != EINTR && errno != EAGAIN)) {
        InputEnded();
        return kKeyInputEnded;
    }
    return 0;
}

// Asks where the cursor is, whether synchronized updates are known and the terminal's own colours
// (default foreground and background, the 16 ANSI colours), then device attributes, which every
// terminal answers: that answer, or the time running out, ends the wait. Answers that come later
// are still owed, and recognised whenever they come (the cursor and synchronized updates are still
// learnt from them; colours that come late are not used).
void TermRunQueries(TerminalInfo& info, std::uint64_t waitUs) {
    char questions[256];
    std::size_t length = 0;
    Append(questions, length, esc::kQueryCursorPosition);
    Append(questions, length, esc::kQuerySynchronized);
    for (const char* colour : {esc::kOscDefaultForeground, esc::kOscDefaultBackground}) {
        Append(questions, length, colour);
        Append(questions, length, esc::kOscQuery);
        Append(questions, length, esc::kStringTerminator);
    }
    // One OSC 4 for each colour: every terminal that answers one knows that form.
    for (int index = 0; index < 16; ++index) {
        Append(questions, length, esc::kOscPaletteColour);
        AppendNumber(questions, length, index);
        Append(questions, length, ";");
        Append(questions, length, esc::kOscQuery);
        Append(questions, length, esc::kStringTerminator);
    }
    const TermEnvironment environment = TermEnvironmentNow();
    const bool askStyle = TermHasCursorStyles(environment);
    if (askStyle) Append(questions, length, esc::kQueryCursorStyle);
    Append(questions, length, esc::kQueryDeviceAttributes);  // last: its answer settles the rest

    KeyDecoder& decoder = terminal.keys.decoder;
    decoder.owed.cursorReports += 1;
    decoder.owed.modeReports += 1;
    decoder.owed.colourReports += kAnsweredColourCount;
    if (askStyle) decoder.owed.statusReports += 1;
    decoder.owed.deviceAttributes += 1;
    // The time is set first: a signal's handler that runs while they go out waits from it.
    terminal.questionsSentUs = TermNowUs();
    terminal.keys.answersDueUntilUs = terminal.questionsSentUs + kAnswerDrainUs;
    TermWrite(questions, length);

    const std::uint64_t deadlineUs = terminal.questionsSentUs + waitUs;
    do {
        TermReadInput(deadlineUs);
        KeyDecoderTakeAnswers(decoder);
    } while (!decoder.answers.deviceAttributesSeen && !terminal.endOfInput && TermNowUs() < deadlineUs);
    LearnFromAnswers(info, true);
}

bool TermTakeAnswersSoFar() {
    KeyDecoder& decoder = terminal.keys.decoder;
    const bool owed = decoder.owed.cursorReports > 0 || decoder.owed.modeReports > 0 || decoder.owed.deviceAttributes > 0;
    if (owed && !terminal.endOfInput) {
        while (TermReadInput(0) == 1) terminal.keys.pendingSeen = false;  // new bytes: a pending key waits anew
        KeyDecoderTakeAnswers(decoder);
    }
    // Also what the key reads took in meanwhile.
    const bool synchronizedBefore = terminal.info.synchronizedUpdate;
    LearnFromAnswers(terminal.info, false);
    return terminal.info.synchronizedUpdate && !synchronizedBefore;
}

void TermDrainAnswers() {
    KeyDecoder& decoder = terminal.keys.decoder;
    if (terminal.restored || !terminal.rawMode) return;
    ForgetDrainedInput();
    for (;;) {
        // Keys typed now would be dropped by the restore anyway; answers are taken as they come.
        while (KeyDecoderNext(decoder, false) >= 0) {
        }
        // A terminal that has begun to answer gives its device attributes too; one that answered
        // nothing at all likely never will.
        const bool begun = decoder.answerSeen || KeyDecoderAwaitsAnswer(decoder, true);
        const std::uint64_t deadlineUs = terminal.questionsSentUs + (begun ? kAnswerDrainUs : kSilentDrainUs);
        if (decoder.owed.deviceAttributes == 0 || terminal.endOfInput || TermNowUs() >= deadlineUs) return;
        TermReadInput(deadlineUs);
    }
}

void TermDrainAnswersInHandler() {
    const KeyDecoder& decoder = terminal.keys.decoder;
    if (!terminal.rawMode || decoder.owed.deviceAttributes == 0 || terminal.endOfInput) return;
    // The bytes the decoder holds may be the start of the answer.
    AttributesScan scan;
    const std::size_t held = std::min(decoder.input.count, kKeyInputBytes);
    for (std::size_t i = 0; i < held; ++i) ScanAttributes(scan, decoder.input.bytes[i]);
    bool begun = decoder.answerSeen || held > 0;
    bool tookBytes = false;
    while (!scan.done) {
        const std::uint64_t deadlineUs = terminal.questionsSentUs + (begun ? kAnswerDrainUs : kSilentDrainUs);
        const std::uint64_t nowUs = TermNowUs();
        if (nowUs >= deadlineUs) break;
        pollfd in{terminal.readFd, POLLIN, 0};
        const int ready = poll(&in, 1, static_cast<int>((deadlineUs - nowUs) / 1000 + 1));
        if (ready < 0 && errno != EINTR) break;
        if (ready <= 0) continue;
        std::uint8_t bytes[256];
        const ssize_t count = read(terminal.readFd, bytes, sizeof bytes);
        if (count < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (count <= 0) break;  // the end of the input, or a hang-up
        tookBytes = true;
        begun = true;
        for (ssize_t i = 0; i < count; ++i) ScanAttributes(scan, bytes[i]);
    }
    if (tookBytes) terminal.answersDrained = 1;
}

bool TermHungUp() {
    if (terminal.outputGone) {  // whatever the input is, nothing can be shown any more
        terminal.endOfInput = true;
        terminal.hungUp = true;
    }
    if (!terminal.hungUp && terminal.rawMode && terminal.readFd >= 0) {
        // Only a terminal hangs up; a pipe's end is the end of the input, read as such.
        pollfd in{terminal.readFd, 0, 0};
        if (poll(&in, 1, 0) == 1 && (in.revents & POLLHUP) != 0) InputEnded();
    }
    return terminal.hungUp;
}

int TermReadKey(std::uint64_t deadlineUs) {
    ForgetDrainedInput();
    const KeySource source{nullptr, NowUs, ReadInto};
    const int key = KeyReaderNext(terminal.keys, source, deadlineUs);
    if (key == kKeyInputEnded) return terminal.hungUp ? kHostHangUp : kHostEndOfInput;
    return key;
}
