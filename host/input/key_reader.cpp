#include "host/input/key_reader.h"

#include <algorithm>

namespace {

bool Passed(std::uint64_t deadlineUs, std::uint64_t nowUs) { return deadlineUs != kHostForever && nowUs >= deadlineUs; }

// Takes a read's result in; true when the caller goes on decoding.
bool Took(KeyReader& reader, KeySourceRead got) {
    if (got == KeySourceRead::bytes) {
        reader.pendingSeen = false;  // what is pending now is a new piece: its wait starts anew
        return true;
    }
    if (got == KeySourceRead::ended) {
        reader.ended = true;
        return true;
    }
    return false;
}

constexpr KeyRead kWoken{kHostNoKey, true};

}  // namespace

bool KeyPendingMayBeAnswer(const KeyDecoder& decoder, const KeyStep& pending, bool answersDue) {
    if (!AnyAnswerOwed(decoder.owed)) return false;
    if (pending.skipping) return true;  // an answer too long to keep, still coming
    if (pending.loneEscape) return answersDue;
    return AnswerMayOpenWith(pending.opening);
}

KeyRead KeyReaderNext(KeyReader& reader, const KeySource& source, std::uint64_t deadlineUs) {
    KeyDecoder& decoder = reader.decoder;
    for (;;) {
        // 1. The bytes held, a token at a time: each an answer taken aside, or a key handed out.
        const KeyStep step = KeyDecoderNext(decoder);
        if (step.kind == KeyStepKind::key) return {step.key};
        // Taken before the source is looked at: whatever came by now is read below.
        const std::uint64_t nowUs = source.nowUs(source.user);

        // 2. Nothing held: more bytes, waited for up to the deadline (one already past still takes
        // what is waiting).
        if (step.kind == KeyStepKind::empty) {
            if (reader.ended) return {kHostEndOfInput};
            const KeySourceRead got = source.read(source.user, decoder, deadlineUs);
            if (Took(reader, got)) continue;
            if (got == KeySourceRead::woken) return kWoken;
            if (Passed(deadlineUs, source.nowUs(source.user))) return {kHostNoKey};
            continue;
        }

        // 3. The bytes end inside a token: what came meanwhile is read first; then its rest is
        // waited for, and once the wait has passed with nothing after it, it is settled.
        if (!reader.ended) {
            const KeySourceRead got = source.read(source.user, decoder, 0);
            if (Took(reader, got)) continue;
            if (got == KeySourceRead::woken) return kWoken;
        }
        if (!reader.pendingSeen) {
            reader.pendingSeen = true;
            reader.pendingSinceUs = nowUs;
        }
        const bool answersDue = nowUs < reader.answersDueUntilUs;
        const std::uint64_t waitUs =
            KeyPendingMayBeAnswer(decoder, step, answersDue) ? kAnswerPieceWaitUs : kEscapeWaitUs;
        const std::uint64_t settleUs = reader.pendingSinceUs + waitUs;
        if (reader.ended || nowUs >= settleUs) {
            reader.pendingSeen = false;
            const KeyStep settled = KeyDecoderSettle(decoder);
            if (settled.kind == KeyStepKind::key) return {settled.key};
            continue;
        }
        if (Passed(deadlineUs, nowUs)) return {kHostNoKey};
        const KeySourceRead got = source.read(source.user, decoder, std::min(deadlineUs, settleUs));
        if (!Took(reader, got) && got == KeySourceRead::woken) return kWoken;
    }
}
