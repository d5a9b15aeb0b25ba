#pragma once
// When a sequence begun in the key decoder is settled: the timing of the key input, apart from
// where the bytes come from, so it runs on a virtual clock with scripted bytes as well as on the
// terminal.
//
// A sequence the buffer ends inside (a lone ESC, so far) is settled only once the source holds
// nothing more and the wait has passed since it was first seen so, with nothing after it: bytes
// that came while the program was busy are read before anything is settled, so a key is never cut
// in two however slowly the program takes them. The wait is kEscapeWaitUs, or kAnswerPieceWaitUs
// where the buffer ends inside what may be an owed answer.
#include <cstdint>

#include "host/input/keyboard.h"

// What a source's read gives besides 1 (bytes went into the decoder) and 0 (none came in time);
// any other negative value is handed to the caller as it stands.
constexpr int kKeyInputEnded = -10;  // no byte will come any more

struct KeySource {
    void* user = nullptr;
    std::uint64_t (*nowUs)(void* user) = nullptr;
    // Reads what bytes there are into the decoder (at most KeyDecoderRoom), waiting for some until
    // untilUs (kHostForever: without limit; a time past: no wait). 1, 0, kKeyInputEnded or a value
    // of the source's own.
    int (*read)(void* user, KeyDecoder& decoder, std::uint64_t untilUs) = nullptr;
};

struct KeyReader {
    KeyDecoder decoder;
    bool ended = false;        // the source said no byte will come
    bool pendingSeen = false;  // the buffer was seen ending inside a sequence, nothing after it
    std::uint64_t pendingSinceUs = 0;
    std::uint64_t answersDueUntilUs = 0;  // until then a lone ESC may be the start of an answer
};

// The next key (as KeyDecoderNext gives them), kHostNoKey once deadlineUs has passed (kHostForever:
// no limit; a time past: only what is waiting), kKeyInputEnded once the input ended and every key
// is out, or a source's own value.
int KeyReaderNext(KeyReader& reader, const KeySource& source, std::uint64_t deadlineUs);
