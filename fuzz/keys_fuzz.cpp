// The key input on a virtual clock, from the decoder's bytes to the keys the reader hands out.
//  - Any bytes give the same keys (and the same answers taken) whether they come in one piece or
//    split at any points, with any delay between the pieces below the Esc wait and the program
//    busy for any time between two keys.
//  - Keys typed among the start-up answers, in every form terminals send them (7- and 8-bit
//    introducers; BEL, ST, 8-bit ST or rxvt's bare ESC after a string; the cursor report while one
//    is owed), give exactly the keys they give alone: no answer ever comes out as a key.
//  - The decoder never holds more than its buffer, and always has room while bytes wait for it.
//
// The input: an options byte, a count and that many bytes that cut the stream into pieces (length
// and delay), a count and that many program busy times and read deadlines, then the stream: any bytes, or with
// option bit 0 one byte for each key or answer of the tables below.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "host/input/key_reader.h"
#include "host/input/keyboard.h"
#include "platform/host_seam.h"

namespace {

void Check(bool holds, int line = __builtin_LINE()) {
    if (holds) return;
    std::fprintf(stderr, "%s:%d: the property does not hold\n", __FILE_NAME__, line);
    std::abort();
}

struct Piece {
    std::uint64_t atUs = 0;  // when the terminal sends it
    std::string bytes;
};

// The terminal's side: pieces that arrive at their times into what the kernel holds.
struct Source {
    std::vector<Piece> pieces;
    std::size_t next = 0;
    std::string held;  // arrived, not read yet
    std::uint64_t nowUs = 0;
};

std::uint64_t SourceNow(void* user) { return static_cast<Source*>(user)->nowUs; }

KeySourceRead SourceRead(void* user, KeyDecoder& decoder, std::uint64_t untilUs) {
    Source& source = *static_cast<Source*>(user);
    auto arrive = [&source] {
        while (source.next < source.pieces.size() && source.pieces[source.next].atUs <= source.nowUs) {
            source.held += source.pieces[source.next++].bytes;
        }
    };
    arrive();
    if (source.held.empty()) {
        if (source.next == source.pieces.size()) return KeySourceRead::ended;
        const std::uint64_t atUs = source.pieces[source.next].atUs;
        if (untilUs != kHostForever && atUs > untilUs) {
            source.nowUs = std::max(source.nowUs, untilUs);
            return KeySourceRead::nothing;
        }
        source.nowUs = std::max(source.nowUs, atUs);
        arrive();
    }
    const std::size_t room = KeyDecoderRoom(decoder);
    Check(room > 0);  // bytes wait: a full buffer would never take them
    const std::size_t count = std::min(room, source.held.size());
    KeyDecoderFeed(decoder, reinterpret_cast<const std::uint8_t*>(source.held.data()), count);
    source.held.erase(0, count);
    Check(decoder.input.count <= kKeyInputBytes);
    return KeySourceRead::bytes;
}

struct Outcome {
    std::vector<HostKey> keys;
    TerminalAnswers answers;
};

// Every key until the input ends. After each key, and after each read that gave none by its
// deadline, the program is busy for the next of busyUs; deadlinesUs are the waits it reads with
// in turn (0: without limit).
Outcome ReadAll(Source& source, const OwedAnswers& owed, std::uint64_t answersDueUntilUs,
                const std::vector<std::uint64_t>& busyUs, const std::vector<std::uint64_t>& deadlinesUs) {
    KeyReader reader;
    reader.decoder.owed = owed;
    reader.answersDueUntilUs = answersDueUntilUs;
    const KeySource keySource{&source, SourceNow, SourceRead};
    Outcome outcome;
    std::size_t bytes = 0;
    for (const Piece& piece : source.pieces) bytes += piece.bytes.size();
    std::size_t reads = 0;
    for (;; ++reads) {
        const std::uint64_t waitUs = deadlinesUs.empty() ? 0 : deadlinesUs[reads % deadlinesUs.size()];
        const HostKey key = KeyReaderNext(reader, keySource, waitUs == 0 ? kHostForever : source.nowUs + waitUs).key;
        if (key == kHostEndOfInput) break;
        if (key != kHostNoKey) {
            Check(HostIsKey(key));
            outcome.keys.push_back(key);
            Check(outcome.keys.size() <= bytes);  // every key takes a byte at least
        }
        Check(reads < 4 * bytes + 64);  // and a read without a key waits for bytes that come
        if (!busyUs.empty()) source.nowUs += busyUs[reads % busyUs.size()];
    }
    Check(source.held.empty() && source.next == source.pieces.size());
    outcome.answers = reader.decoder.answers;
    return outcome;
}

bool SameAnswers(const TerminalAnswers& a, const TerminalAnswers& b) {
    if (a.cursorKnown != b.cursorKnown || a.cursorRow != b.cursorRow || a.cursorColumn != b.cursorColumn ||
        a.synchronizedMode != b.synchronizedMode || a.deviceAttributesSeen != b.deviceAttributesSeen ||
        a.colourCount != b.colourCount) {
        return false;
    }
    for (int i = 0; i < std::min(a.colourCount, kColourAnswerSlots); ++i) {
        if (a.colours[i].command != b.colours[i].command || a.colours[i].index != b.colours[i].index ||
            std::string(a.colours[i].value) != b.colours[i].value) {
            return false;
        }
    }
    return true;
}

// Keys as terminals send them. No lone Esc, no Alt of an introducer and none of the bytes that
// follow ESC in one (backslash, [, O, ], P, X, ^, _): next to an answer that ends in a bare ESC,
// those are another sequence on any terminal.
const char* const kKeys[] = {
    "a",
    "Q",
    "q",
    "7",
    " ",
    "\r",
    "\x7f",
    "\x08",
    "\x03",
    "\x01",
    "\t",
    "~",
    "\x1b[A",
    "\x1b[B",
    "\x1b[C",
    "\x1b[D",
    "\x1b[H",
    "\x1b[F",
    "\x1bOA",
    "\x1bOD",
    "\x1bOH",
    "\x1bOF",
    "\x1b[1~",
    "\x1b[4~",
    "\x1b[5~",
    "\x1b[6~",
    "\x1b[7~",
    "\x1b[8~",
    "\x1b[2~",
    "\x1b[3~",
    "\x1b[1;5A",
    "\x1b[1;3B",
    "\x1b[1;2C",
    "\x1b[5;5~",
    "\x1b[6;2~",
    "\x1b[5$",
    "\x1b[6^",
    "\x1b[a",
    "\x1bOb",
    "\x1b[[A",
    "\x1b[[E",
    "\x1bOP",
    "\x1bOQ",
    "\x1b[15~",
    "\x1b[24~",
    "\x1bq",
    "\x1bx",
    "\x1b[Z",
    "\xc3\xa9",
    "\xc3\x9c",
    "\xe2\x82\xac",
    "\xf0\x9f\x98\x80",
    "\x1b[I",
    "\x1b[O",
    "\x1b[200~",
    "\x1b[201~",
    "\x1b[M !!",
    "\x1b[<0;10;5M",
    "\x1b[<0;10;5m",
    "\x1b[32;10;5M",
};

// The start-up answers in the forms terminals send them. Each "%" is the string's terminator.
const char* const kAnswers[] = {
    "\x1b[?2026;2$y",
    "\x1b[?2026;0$y",
    "\x1b[?2026;1$y",
    "\x9b?2026;2$y",
    "\x1b[?62;22c",
    "\x1b[?1;2c",
    "\x1b[?65;1;9;22c",
    "\x9b?64;1c",
    "\x1b]10;rgb:ffff/ffff/ffff%",
    "\x1b]11;rgb:0000/0000/0000%",
    "\x1b]4;1;rgb:cdcd/0000/0000%",
    "\x1b]4;15;rgb:ff/ff/ff%",
    "\x9d"
    "10;rgb:aaaa/bbbb/cccc%",
    "\x1b]11;#000000%",
    "\x1b]4;3;rgbi:1/0.5/0%",
    "\x1bP1$r2 q\x1b\\",
    "\x1bP0$r\x1b\\",
    "\x90"
    "1$r0 q\x9c",
};
const char* const kTerminators[] = {"\x07", "\x1b\\", "\x9c", "\x1b"};

// The stream of keys with, where asked, the answers among them; the cursor reports it holds.
std::string KeysAndAnswers(const std::uint8_t* data, std::size_t size, bool withAnswers, int& cursorReports) {
    std::string stream;
    cursorReports = 0;
    constexpr std::size_t kKeyCount = sizeof kKeys / sizeof kKeys[0];
    constexpr std::size_t kAnswerCount = sizeof kAnswers / sizeof kAnswers[0];
    for (std::size_t i = 0; i < size; ++i) {
        const std::uint8_t byte = data[i];
        if (byte < 0xA0) {
            stream += kKeys[byte % kKeyCount];
            continue;
        }
        if (!withAnswers) continue;
        if (byte >= 0xF0) {
            stream += "\x1b[" + std::to_string(1 + byte % 7) + ";" + std::to_string(1 + byte % 13) + "R";
            ++cursorReports;
            continue;
        }
        std::string answer = kAnswers[byte % kAnswerCount];
        const std::size_t mark = answer.find('%');
        if (mark != std::string::npos) answer.replace(mark, 1, kTerminators[(byte >> 4) % 4]);
        stream += answer;
    }
    return stream;
}

std::vector<Piece> Split(const std::string& stream, const std::uint8_t* cuts, std::size_t cutCount) {
    std::vector<Piece> pieces;
    std::size_t at = 0;
    std::uint64_t nowUs = 0;
    for (std::size_t i = 0; i < cutCount && at < stream.size(); ++i) {
        const std::size_t length = std::min<std::size_t>(1 + (cuts[i] & 0x1F), stream.size() - at);
        nowUs += (cuts[i] >> 5) * (kEscapeWaitUs - 1) / 7;  // 0 up to a microsecond short of the wait
        pieces.push_back(Piece{nowUs, stream.substr(at, length)});
        at += length;
    }
    if (at < stream.size()) pieces.push_back(Piece{nowUs, stream.substr(at)});
    return pieces;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::size_t at = 0;
    auto next = [&] { return at < size ? data[at++] : std::uint8_t{0}; };
    const std::uint8_t options = next();
    const std::size_t cutCount = std::min<std::size_t>(next(), size - at);
    const std::uint8_t* cuts = data + at;
    at += cutCount;
    const std::size_t busyCount = std::min<std::size_t>(next() % 16, size - at);
    std::vector<std::uint64_t> busyUs;
    std::vector<std::uint64_t> deadlinesUs;
    for (std::size_t i = 0; i < busyCount; ++i) {
        const std::uint8_t busy = next();
        busyUs.push_back(static_cast<std::uint64_t>(busy & 0x0F) * ((busy & 0x10) != 0 ? 60000 : 1000));  // up to 0.9 s
        deadlinesUs.push_back(static_cast<std::uint64_t>(busy >> 5) * 3000);                              // 0: no limit
    }
    const std::uint8_t* streamData = data + at;
    const std::size_t streamSize = size - at;

    const bool keysAndAnswers = (options & 1) != 0;
    OwedAnswers owed;
    owed.cursorReports = (options >> 1) & 3;
    owed.modeReports = (options >> 3) & 1;
    owed.colourReports = (options >> 4) & 1 ? 18 : 0;
    owed.deviceAttributes = (options >> 5) & 1;
    const std::uint64_t answersDueUntilUs = (options & 0x40) != 0 ? 2500000 : 0;

    std::string stream(reinterpret_cast<const char*>(streamData), streamSize);
    std::string keysAlone;
    if (keysAndAnswers) {
        int reports = 0;
        stream = KeysAndAnswers(streamData, streamSize, true, reports);
        owed.cursorReports = reports;  // each report is owed, as after the questions
        keysAlone = KeysAndAnswers(streamData, streamSize, false, reports);
    }

    Source whole;
    if (!stream.empty()) whole.pieces.push_back(Piece{0, stream});
    const Outcome expected = ReadAll(whole, owed, answersDueUntilUs, {}, {});

    Source split;
    split.pieces = Split(stream, cuts, cutCount);
    const Outcome got = ReadAll(split, owed, answersDueUntilUs, busyUs, deadlinesUs);
    if (got.keys != expected.keys && std::getenv("QUOR_FUZZ_DEBUG") != nullptr) {
        for (const Outcome* outcome : {&expected, &got}) {
            for (const HostKey& key : outcome->keys) {
                std::fprintf(stderr, "%d:%x ", static_cast<int>(key.kind), static_cast<unsigned>(key.code));
            }
            std::fprintf(stderr, "\n");
        }
        for (const Piece& piece : split.pieces) {
            std::fprintf(stderr, "at %llu:", static_cast<unsigned long long>(piece.atUs));
            for (const char byte : piece.bytes) std::fprintf(stderr, " %02x", static_cast<unsigned char>(byte));
            std::fprintf(stderr, "\n");
        }
    }
    Check(got.keys == expected.keys);
    Check(SameAnswers(got.answers, expected.answers));

    if (keysAndAnswers) {
        Source alone;
        if (!keysAlone.empty()) alone.pieces.push_back(Piece{0, keysAlone});
        Check(ReadAll(alone, OwedAnswers{}, 0, {}, {}).keys == expected.keys);
    }
    return 0;
}
