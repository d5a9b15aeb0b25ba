#pragma once
// The key input's way, from the terminal's bytes to the keys, followed top to bottom by
// KeyReaderNext: bytes are read into the decoder's buffer (from a source: the terminal, or scripted
// bytes on a virtual clock); the decoder cuts them into tokens by the grammar and makes each one an
// answer to the start-up questions or a key; where the bytes end inside a token, this reader alone
// decides how long its rest is waited for and when it is settled as it stands.
//
// A token the buffer ends inside (a lone ESC, so far) is settled only once the source holds
// nothing more and the wait has passed since it was first seen so, with nothing after it: bytes
// that came while the program was busy are read before anything is settled, so a key is never cut
// in two however slowly the program takes them. The wait is kEscapeWaitUs, or kAnswerPieceWaitUs
// where the buffer ends inside what may be an owed answer.
#include <cstdint>

#include "host/input/keyboard.h"
#include "platform/host_seam.h"

// How long a lone ESC waits for the rest of a sequence before it counts as the Esc key.
constexpr std::uint64_t kEscapeWaitUs = 15000;
// How long the rest of an owed answer begun in the buffer is waited for: a slow link may split it.
constexpr std::uint64_t kAnswerPieceWaitUs = 500000;

// What a source's read gives.
enum class KeySourceRead : std::uint8_t {
    bytes,    // bytes went into the decoder
    nothing,  // none came in time
    ended,    // no byte will come any more
    woken,    // the wait was cut short for a reason of the source's own (the terminal was resized)
};

struct KeySource {
    void* user = nullptr;
    std::uint64_t (*nowUs)(void* user) = nullptr;
    // Reads what bytes there are into the decoder (at most KeyDecoderRoom), waiting for some until
    // untilUs (kHostForever: without limit; a time past: no wait).
    KeySourceRead (*read)(void* user, KeyDecoder& decoder, std::uint64_t untilUs) = nullptr;
};

struct KeyReader {
    KeyDecoder decoder;
    bool ended = false;        // the source said no byte will come
    bool pendingSeen = false;  // the buffer was seen ending inside a token, nothing after it
    std::uint64_t pendingSinceUs = 0;
    std::uint64_t answersDueUntilUs = 0;  // until then a lone ESC may be the start of an answer
};

// What a read of the keys gives: a key, kHostNoKey once the deadline passed, kHostEndOfInput once
// the input ended and every key is out; or woken, with no key, when the source cut the wait short.
struct KeyRead {
    HostKey key;
    bool woken = false;
};

// The next key, waiting until deadlineUs (kHostForever: no limit; a time past: only what is
// waiting).
KeyRead KeyReaderNext(KeyReader& reader, const KeySource& source, std::uint64_t deadlineUs);
// True where a pending step of the decoder may be the start of an owed answer, whose rest may come
// later than a key's would. A lone ESC counts only while the answers are still due (answersDue:
// soon after the questions), as it is most likely the Esc key.
bool KeyPendingMayBeAnswer(const KeyDecoder& decoder, const KeyStep& pending, bool answersDue);
