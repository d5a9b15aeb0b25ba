#include "host/input/key_reader.h"

#include <algorithm>

#include "platform/host_seam.h"

namespace {

// Hands a read's result on: true when the caller goes on decoding.
bool Took(KeyReader& reader, int got) {
    if (got == 1) {
        reader.pendingSeen = false;  // what is pending now is a new piece: its wait starts anew
        return true;
    }
    if (got == kKeyInputEnded) {
        reader.ended = true;
        return true;
    }
    return false;
}

}  // namespace

int KeyReaderNext(KeyReader& reader, const KeySource& source, std::uint64_t deadlineUs) {
    KeyDecoder& decoder = reader.decoder;
    for (;;) {
        int key = KeyDecoderNext(decoder, false);
        if (key >= 0) return key;
        // Taken before the source is looked at: whatever came by now is read below.
        const std::uint64_t nowUs = source.nowUs(source.user);
        if (key == kKeyNeedMore) {
            if (!reader.ended) {
                const int got = source.read(source.user, decoder, 0);
                if (Took(reader, got)) continue;
                if (got < 0) return got;
            }
            if (!reader.pendingSeen) {
                reader.pendingSeen = true;
                reader.pendingSinceUs = nowUs;
            }
            const bool answersDue = nowUs < reader.answersDueUntilUs;
            const std::uint64_t waitUs =
                KeyDecoderAwaitsAnswer(decoder, answersDue) ? kAnswerPieceWaitUs : kEscapeWaitUs;
            const std::uint64_t settleUs = reader.pendingSinceUs + waitUs;
            if (reader.ended || nowUs >= settleUs) {
                reader.pendingSeen = false;
                key = KeyDecoderNext(decoder, true);
                if (key >= 0) return key;
                continue;
            }
            if (deadlineUs != kHostForever && nowUs >= deadlineUs) return kHostNoKey;
            const int got = source.read(source.user, decoder, std::min(deadlineUs, settleUs));
            if (!Took(reader, got) && got < 0) return got;
            continue;
        }
        if (reader.ended) return kKeyInputEnded;
        // A deadline already past still takes what is waiting.
        const int got = source.read(source.user, decoder, deadlineUs);
        if (Took(reader, got)) continue;
        if (got < 0) return got;
        if (deadlineUs != kHostForever && source.nowUs(source.user) >= deadlineUs) return kHostNoKey;
    }
}
