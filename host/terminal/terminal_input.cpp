// The terminal's input side: bytes read in poll() (never a spin) into the key decoder, the
// answers to the start-up questions taken out of them, and resizes woken through a pipe.
//
// The answers are owed from the moment the questions go out and may come at any time after,
// late or in pieces: the decoder tells them from keys by their form wherever they arrive, so no
// key wait ends on one, and every way out (a signal's too) waits a bounded time for those still
// owed, so none reaches the shell; a terminal that answered nothing at all is not waited for long.
#include "host/terminal/terminal_input.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>

#include "host/shared/escapes.h"
#include "host/input/keys.h"
#include "host/terminal/terminal_clock.h"
#include "host/terminal/terminal_environment.h"
#include "host/terminal/terminal_info.h"
#include "host/terminal/terminal_handler_state.h"
#include "host/terminal/terminal_profile.h"
#include "host/terminal/terminal_wait.h"
#include "host/terminal/terminal_write.h"
#include "platform/host_seam.h"

namespace {

// No byte will come any more. On a terminal (one the program put in raw mode) that is a hang-up:
// a read there gives 0 or EIO only once the terminal is gone.
void InputEnded(TermInput& input, TermHandlerState& handlerState) {
    input.endOfInput = true;
    handlerState.inputEnded = 1;
    input.hungUp = TermRawModeHeld(handlerState);
}

// What the key reader's reads are handed.
struct ReadTarget {
    TermInput& input;
    TermHandlerState& handlerState;
};

std::uint64_t NowUs(void*) { return TermNowUs(); }

KeySourceRead ReadInto(void* user, KeyDecoder& decoder, std::uint64_t untilUs) {
    ReadTarget& target = *static_cast<ReadTarget*>(user);
    // The first round's answers are in: the key wait gives way, so the frame that follows is drawn
    // on the terminal's own path (and the second round asked) at once, not at the next key. Once
    // only: a caller that takes no answers (TermInputTakeAnswers) still gets its keys.
    TermInput& input = target.input;
    if (input.identifying && !input.identifiedWake && decoder.answers.deviceAttributesCount > 0) {
        input.identifiedWake = true;
        return KeySourceRead::woken;
    }
    return TermInputRead(input, target.handlerState, untilUs);
}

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
void ForgetDrainedInput(TermInput& input, TermHandlerState& handlerState) {
    if (!handlerState.answersDrained) return;
    handlerState.answersDrained = 0;
    KeyDecoder& decoder = input.keys.decoder;
    const TerminalAnswers answers = decoder.answers;
    const bool wheelScrolls = decoder.wheelScrolls;
    decoder = KeyDecoder{};
    decoder.input.charset = &input.charset;
    decoder.wheelScrolls = wheelScrolls;
    decoder.answers = answers;
    decoder.answerSeen = true;
    input.keys.pendingSeen = false;
}

// What the answers so far tell. The colours count only from the start-up wait: the restore bytes
// and the first fade are built from them.
void LearnFromAnswers(const TermInput& input, TerminalInfo& info, bool colours) {
    const TerminalAnswers& answers = input.keys.decoder.answers;
    if (answers.cursorKnown && !info.cursorKnown) {
        info.cursorKnown = true;
        info.cursorRow = answers.cursorRow - 1;
        info.cursorColumn = answers.cursorColumn - 1;
    }
    if (answers.synchronizedMode == 1 || answers.synchronizedMode == 2) info.synchronizedUpdate = true;  // set or reset
    if (colours) {
        info.colours = AnsweredColoursOf(answers);
        // Like the colours, the cursor style only from the start: the restore is built with it.
        info.colours.setForm = info.profile.colourSetForm;
        info.colours.mirror = info.profile.mirror;
        info.cursorStyle =
            answers.cursorStyle >= 0 ? TermCursorStyleSetBack(info.profile.family, answers.cursorStyle) : -1;
    }
}

}  // namespace

void TermUseReadDescriptor(TermInput& input, TermHandlerState& handlerState, int inputFd, int ownFd) {
    input.inputFd = inputFd;
    handlerState.readFd = ownFd >= 0 ? ownFd : inputFd;
}

void TermLeaveReadDescriptor(TermInput& input, TermHandlerState& handlerState) { handlerState.readFd = input.inputFd; }

KeySourceRead TermInputRead(TermInput& input, TermHandlerState& handlerState, std::uint64_t deadlineUs) {
    if (input.endOfInput) return KeySourceRead::ended;
    KeyDecoder& decoder = input.keys.decoder;
    std::uint8_t bytes[256];
    // A full decoder is not read into (a read with no room gives 0, the end of a file): the bytes
    // wait in the kernel until keys are taken out.
    const std::size_t room = std::min(sizeof bytes, KeyDecoderRoom(decoder));
    // The input, the output while a frame's rest is owed, and room for the wake pipe.
    pollfd fds[3] = {{room > 0 ? handlerState.readFd : -1, POLLIN, 0}, {input.owedOutputFd, POLLOUT, 0}, {}};
    std::uint64_t waitUs = 0;
    if (deadlineUs != kHostForever) {
        const std::uint64_t nowUs = TermNowUs();
        waitUs = deadlineUs > nowUs ? deadlineUs - nowUs : 0;
    }
    const int ready = TermWaitForInput(handlerState, fds, 2, deadlineUs == kHostForever ? nullptr : &waitUs);
    if (ready == kTermWaitWoken || (ready > 0 && fds[1].revents != 0)) return KeySourceRead::woken;
    if (ready <= 0 || fds[0].revents == 0) return KeySourceRead::nothing;
    const ssize_t count = read(handlerState.readFd, bytes, room);
    if (count > 0) {
        KeyDecoderFeed(decoder, bytes, static_cast<std::size_t>(count));
        return KeySourceRead::bytes;
    }
    if (count == 0 || (errno != EINTR && errno != EAGAIN)) {
        InputEnded(input, handlerState);
        return KeySourceRead::ended;
    }
    return KeySourceRead::nothing;
}

namespace {

// Writes a round of questions, DA1 last (every terminal answers it, so its answer settles the
// round), counting their answers as owed. The time is set first: a signal's handler that runs
// while they go out waits from it.
void AskRound(TermInput& input, TermHandlerState& handlerState, const char* questions, std::size_t length) {
    handlerState.questionsSentUs = TermNowUs();
    input.keys.answersDueUntilUs = handlerState.questionsSentUs + kAnswerDrainUs;
    TermWriteBounded(handlerState, questions, length, kWriteStallMs, true);
}

// The first round: where the cursor is, and what the terminal is (DA2, XTVERSION), which every
// terminal tried takes silently.
void AskFirstRound(TermInput& input, TermHandlerState& handlerState) {
    ByteBuilder<64> questions;
    AppendText(questions, esc::kQueryCursorPosition);
    AppendText(questions, esc::kQuerySecondaryAttributes);
    AppendText(questions, esc::kQueryVersion);
    AppendText(questions, esc::kQueryDeviceAttributes);
    KeyDecoder& decoder = input.keys.decoder;
    handlerState.decoder = &decoder;
    decoder.owed.cursorReports += 1;
    decoder.owed.deviceAttributes += 1;
    input.identifying = true;
    AskRound(input, handlerState, questions.bytes, questions.count);
}

// The second round, of what the profile says the terminal takes: synchronized updates, and, in
// the start-up wait (where they are of use), its own colours and its cursor style. False where
// there is nothing to ask.
bool AskSecondRound(TermInput& input, TermHandlerState& handlerState, const TermProfile& profile, bool startUp) {
    const bool colours = startUp && profile.asksColours;
    const bool style = startUp && profile.asksCursorStyle;
    if (!profile.asksSynchronized && !colours && !style) return false;
    ByteBuilder<320> questions;
    KeyDecoder& decoder = input.keys.decoder;
    if (profile.asksSynchronized) {
        AppendText(questions, esc::kQuerySynchronized);
        decoder.owed.modeReports += 1;
    }
    if (colours) {
        for (const char* colour : {esc::kOscDefaultForeground, esc::kOscDefaultBackground}) {
            AppendText(questions, colour);
            AppendText(questions, esc::kOscQuery);
            AppendText(questions, esc::kStringTerminator);
        }
        // One OSC 4 for each colour: every terminal that answers one knows that form.
        for (int index = 0; index < 16; ++index) {
            AppendText(questions, esc::kOscPaletteColour);
            AppendNumber(questions, index);
            AppendText(questions, ";");
            AppendText(questions, esc::kOscQuery);
            AppendText(questions, esc::kStringTerminator);
        }
        decoder.owed.colourReports += kAnsweredColourCount;
    }
    if (style) {
        AppendText(questions, esc::kQueryCursorStyle);
        decoder.owed.statusReports += 1;
    }
    AppendText(questions, esc::kQueryDeviceAttributes);
    decoder.owed.deviceAttributes += 1;
    AskRound(input, handlerState, questions.bytes, questions.count);
    return true;
}

// Once the first round's DA1 came: the profile from the answers, and the second round asked.
// True when that happened now.
bool Identify(TermInput& input, TermHandlerState& handlerState, TerminalInfo& info, bool startUp) {
    const TerminalAnswers& answers = input.keys.decoder.answers;
    if (!input.identifying || answers.deviceAttributesCount == 0) return false;
    input.identifying = false;
    info.profile = TermProfileOf(&answers, TermEnvironmentNow(), input.virtualConsole);
    if (!input.endOfInput) AskSecondRound(input, handlerState, info.profile, startUp);
    return true;
}

// Reads until the round's DA1 (the count-th) came, the input ended or the deadline passed.
void AwaitRound(TermInput& input, TermHandlerState& handlerState, int count, std::uint64_t deadlineUs) {
    KeyDecoder& decoder = input.keys.decoder;
    KeyDecoderTakeAnswers(decoder);
    while (decoder.answers.deviceAttributesCount < count && !input.endOfInput && TermNowUs() < deadlineUs) {
        TermInputRead(input, handlerState, deadlineUs);
        KeyDecoderTakeAnswers(decoder);
    }
}

}  // namespace

// Asks the first round, and, once the terminal is known by it, the second; answers that come
// later are still owed, and recognised whenever they come (the cursor and synchronized updates are
// still learnt from them; colours and the cursor style that come late are not used).
void TermInputAsk(TermInput& input, TermHandlerState& handlerState, TerminalInfo& info, std::uint64_t waitUs) {
    AskFirstRound(input, handlerState);
    if (waitUs > 0) {
        AwaitRound(input, handlerState, 1, handlerState.questionsSentUs + waitUs);
        if (Identify(input, handlerState, info, true)) {
            AwaitRound(input, handlerState, 2, handlerState.questionsSentUs + waitUs);
        }
    }
    LearnFromAnswers(input, info, true);
}

unsigned TermInputTakeAnswers(TermInput& input, TermHandlerState& handlerState, TerminalInfo& info) {
    KeyDecoder& decoder = input.keys.decoder;
    const bool owed =
        decoder.owed.cursorReports > 0 || decoder.owed.modeReports > 0 || decoder.owed.deviceAttributes > 0;
    if (owed && !input.endOfInput) {
        // New bytes: a pending key waits anew.
        while (TermInputRead(input, handlerState, 0) == KeySourceRead::bytes) input.keys.pendingSeen = false;
        KeyDecoderTakeAnswers(decoder);
    }
    unsigned news = Identify(input, handlerState, info, false) ? unsigned{kTermNewsProfile} : 0u;
    // Also what the key reads took in meanwhile.
    const bool synchronizedBefore = info.synchronizedUpdate;
    LearnFromAnswers(input, info, false);
    if (info.synchronizedUpdate && !synchronizedBefore) news |= kTermNewsSynchronized;
    return news;
}

void TermInputDrainAnswers(TermInput& input, TermHandlerState& handlerState) {
    KeyDecoder& decoder = input.keys.decoder;
    if (!handlerState.live || !TermRawModeHeld(handlerState)) return;
    ForgetDrainedInput(input, handlerState);
    for (;;) {
        // Keys typed now would be dropped by the restore anyway; answers are taken as they come.
        KeyStep step = KeyDecoderNext(decoder);
        while (step.kind == KeyStepKind::key) step = KeyDecoderNext(decoder);
        // A terminal that has begun to answer gives its device attributes too; one that answered
        // nothing at all likely never will.
        const bool begun =
            decoder.answerSeen || (step.kind == KeyStepKind::pending && KeyPendingMayBeAnswer(decoder, step, true));
        const std::uint64_t deadlineUs = handlerState.questionsSentUs + (begun ? kAnswerDrainUs : kSilentDrainUs);
        if (decoder.owed.deviceAttributes == 0 || input.endOfInput || TermNowUs() >= deadlineUs) return;
        TermInputRead(input, handlerState, deadlineUs);
    }
}

void TermDrainAnswersInHandler(TermHandlerState& handlerState) {
    if (handlerState.decoder == nullptr) return;  // nothing was asked
    const KeyDecoder& decoder = *handlerState.decoder;
    const bool raw = TermRawModeHeld(handlerState);
    if (!raw || decoder.owed.deviceAttributes == 0 || handlerState.inputEnded) return;
    // The bytes the decoder holds may be the start of the answer.
    AttributesScan scan;
    const std::size_t held = std::min(decoder.input.count, kKeyInputBytes);
    for (std::size_t i = 0; i < held; ++i) ScanAttributes(scan, decoder.input.bytes[i]);
    bool begun = decoder.answerSeen || held > 0;
    bool tookBytes = false;
    while (!scan.done) {
        const std::uint64_t deadlineUs = handlerState.questionsSentUs + (begun ? kAnswerDrainUs : kSilentDrainUs);
        const std::uint64_t nowUs = TermNowUs();
        if (nowUs >= deadlineUs) break;
        pollfd in{handlerState.readFd, POLLIN, 0};
        const int ready = poll(&in, 1, static_cast<int>((deadlineUs - nowUs) / 1000 + 1));
        if (ready < 0 && errno != EINTR) break;
        if (ready <= 0) continue;
        std::uint8_t bytes[256];
        const ssize_t count = read(handlerState.readFd, bytes, sizeof bytes);
        if (count < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (count <= 0) break;  // the end of the input, or a hang-up
        tookBytes = true;
        begun = true;
        for (ssize_t i = 0; i < count; ++i) ScanAttributes(scan, bytes[i]);
    }
    if (tookBytes) handlerState.answersDrained = 1;
}

bool TermInputHungUp(TermInput& input, TermHandlerState& handlerState) {
    if (handlerState.outputGone) {  // whatever the input is, nothing can be shown any more
        input.endOfInput = true;
        handlerState.inputEnded = 1;
        input.hungUp = true;
    }
    const bool raw = TermRawModeHeld(handlerState);
    if (!input.hungUp && raw && handlerState.descriptorsSet && handlerState.readFd >= 0) {
        // Only a terminal hangs up; a pipe's end is the end of the input, read as such.
        pollfd in{handlerState.readFd, 0, 0};
        if (poll(&in, 1, 0) == 1 && (in.revents & POLLHUP) != 0) InputEnded(input, handlerState);
    }
    return input.hungUp;
}

KeyRead TermInputReadKey(TermInput& input, TermHandlerState& handlerState, std::uint64_t deadlineUs) {
    ForgetDrainedInput(input, handlerState);
    ReadTarget target{input, handlerState};
    const KeySource source{&target, NowUs, ReadInto};
    KeyRead read = KeyReaderNext(input.keys, source, deadlineUs);
    if (read.key.kind == HostKeyKind::endOfInput && input.hungUp) read.key = kHostHangUp;
    return read;
}
