#include "host/input/key_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "platform/host_seam.h"
#include "support/terminal_answers.h"
#include "tests/host/key_decoding.h"

namespace {

// A terminal on a virtual clock: pieces of bytes that arrive at their times, read at most
// readLimit bytes at a time (and never more than the decoder has room for).
struct Piece {
    std::uint64_t atUs = 0;
    std::string bytes;
};

struct VirtualTerminal {
    std::vector<Piece> pieces;
    std::size_t piece = 0;  // the next byte to read: pieces[piece].bytes[offset]
    std::size_t offset = 0;
    std::uint64_t nowUs = 0;
    std::size_t readLimit = 256;

    bool AllRead() const { return piece == pieces.size(); }
    bool Arrived() const { return !AllRead() && pieces[piece].atUs <= nowUs; }
};

std::uint64_t VirtualNow(void* user) { return static_cast<VirtualTerminal*>(user)->nowUs; }

KeySourceRead VirtualRead(void* user, KeyDecoder& decoder, std::uint64_t untilUs) {
    VirtualTerminal& terminal = *static_cast<VirtualTerminal*>(user);
    if (!terminal.Arrived()) {
        const std::uint64_t nextUs =
            terminal.AllRead() ? untilUs : std::min(untilUs, terminal.pieces[terminal.piece].atUs);
        terminal.nowUs = std::max(terminal.nowUs, nextUs);
        if (!terminal.Arrived()) return KeySourceRead::nothing;
    }
    std::string bytes;
    const std::size_t limit = std::min(terminal.readLimit, KeyDecoderRoom(decoder));
    while (bytes.size() < limit && terminal.Arrived()) {
        const std::string& from = terminal.pieces[terminal.piece].bytes;
        const std::size_t take = std::min(limit - bytes.size(), from.size() - terminal.offset);
        bytes.append(from, terminal.offset, take);
        terminal.offset += take;
        if (terminal.offset == from.size()) {
            ++terminal.piece;
            terminal.offset = 0;
        }
    }
    KeyDecoderFeed(decoder, reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    return KeySourceRead::bytes;
}

// The program: takes keys until the terminal has sent everything and nothing more comes, spending
// busyUs() of the virtual clock on each key. One that polls looks for a key without waiting and
// is busy between its looks too.
template <typename Busy>
Keys ReadKeys(VirtualTerminal& terminal, KeyReader& reader, Busy busyUs, bool polls = false) {
    const KeySource source{&terminal, VirtualNow, VirtualRead};
    Keys keys;
    int idleLooks = 0;
    for (;;) {
        const bool look = polls && idleLooks < 100;
        const HostKey key = KeyReaderNext(reader, source, terminal.nowUs + (look ? 0 : 1000000)).key;
        if (HostIsKey(key)) {
            keys.push_back(key);
            idleLooks = 0;
            terminal.nowUs += static_cast<std::uint64_t>(busyUs());
        } else if (look) {
            ++idleLooks;
            terminal.nowUs += static_cast<std::uint64_t>(busyUs());
        } else if (terminal.AllRead()) {
            return keys;
        }
    }
}

KeyReader OwingReader(bool owed) {
    KeyReader reader;
    if (owed) reader.decoder.owed = {1, 1, 18, 1};
    reader.answersDueUntilUs = owed ? 2500000 : 0;
    return reader;
}

Keys KeysInOnePiece(const std::string& bytes, bool owed) {
    VirtualTerminal terminal;
    terminal.pieces = {{0, bytes}};
    KeyReader reader = OwingReader(owed);
    return ReadKeys(terminal, reader, [] { return 0; });
}

// What terminals send: keys in their forms, answers as real terminals gave them, strings long
// and short, mouse reports, lone ESCs and the odd broken byte.
std::vector<std::string> Vocabulary() {
    std::vector<std::string> words = {
        "q",
        "x",
        "\r",
        "\x7f",
        "\x1b",
        "\x1b\x1b",
        "\x1bq",
        "\x1bOQ",
        "\x1b[1;2Q",
        "\x1b[C",
        "\x1b[B",
        "\x1b[6~",
        "\x1b[1;5H",
        "\x1b[[A",
        "\x9b"
        "A",
        "\x8fQ",
        "\xc3\xa9",
        "\xe2\x96\x91",
        "\x80",
        "\xe2\x96",
        "\x1b[1;1R",
        "\x1b[?2026;2$y",
        "\x1b[?62;22c",
        "\x1b]11;rgb:0/0/0\x1b",
        "\x1b]4;1;rgb:cd/0/0\x07",
        "\x9d"
        "10;rgb:1/1/1\x9c",
        "\x1bP1$r2 q\x1b\\",
        "\x1b]52;c;" + std::string(700, 'q') + "\x07",
        "\x1b]10;" + std::string(3000, 'q') + "\x1b",
        "\x1b[" + std::string(900, '1') + "~",
        "\x1b[M QQ",
        "\x1b[M \xc3\x80q",
        "\x1b[<0;49;81M",
        "\x1b[32;81;81M",
        "\x1b\\",
    };
    for (const RecordedAnswers& answers : kRecordedAnswers) words.push_back(answers.bytes);
    return words;
}

// The keys of a byte stream do not depend on how it arrives: in one piece, or cut anywhere with
// gaps shorter than the Esc wait, read in pieces of any size, by a program that takes each key
// slowly (longer than the Esc wait) or at once, or looks for keys now and then without waiting.
TEST(KeyReader, AnyStreamGivesTheSameKeysHoweverItArrives) {
    const std::vector<std::string> words = Vocabulary();
    std::mt19937 random(20261222);
    for (int stream = 0; stream < 300; ++stream) {
        std::string bytes;
        const int wordCount = 1 + static_cast<int>(random() % 30);
        for (int word = 0; word < wordCount; ++word) {
            if (random() % 8 == 0) {
                bytes += static_cast<char>(random() % 256);
            } else {
                bytes += words[random() % words.size()];
            }
        }
        const bool owed = stream % 2 == 0;
        const Keys expected = KeysInOnePiece(bytes, owed);
        for (int variant = 0; variant < 4; ++variant) {
            VirtualTerminal terminal;
            terminal.readLimit = variant == 0 ? 1 : 1 + random() % 256;
            std::uint64_t atUs = 0;
            for (std::size_t at = 0; at < bytes.size();) {
                const std::size_t length = std::min<std::size_t>(bytes.size() - at, 1 + random() % 40);
                terminal.pieces.push_back({atUs, bytes.substr(at, length)});
                at += length;
                atUs += random() % kEscapeWaitUs;
            }
            KeyReader reader = OwingReader(owed);
            const std::uint64_t busyUs = variant == 1 ? 0 : 40000;
            const Keys keys = ReadKeys(
                terminal, reader, [&] { return random() % (busyUs + 1); }, variant == 2);
            ASSERT_EQ(keys, expected) << "stream " << stream << ", variant " << variant;
        }
    }
}

// The case behind the rule: 100 Right keys in one write, read 256 bytes at a time, so that one key
// is cut between two reads, while the program spends longer than the Esc wait on each key. Behind
// them F2, cut after its ESC O: Q would quit the viewer.
TEST(KeyReader, AKeyCutBetweenReadsIsNotSettledWhileItsRestWaits) {
    std::string bytes;
    for (int key = 0; key < 100; ++key) bytes += "\x1b[C";
    bytes += "\x1bOQ";
    VirtualTerminal terminal;
    terminal.pieces = {{0, bytes}};
    KeyReader reader = OwingReader(false);
    Keys expected(100, Ext(77));
    expected.push_back(Ext(60));
    EXPECT_EQ(ReadKeys(terminal, reader, [] { return 20000; }), expected);
}

// Each real terminal's answers, cut at every point with a gap far longer than the Esc wait (a
// slow link), are never keys: the key typed behind them is the only one, and every colour the
// terminal answered is taken.
TEST(KeyReader, RecordedAnswersCutAnywhereAreNeverKeys) {
    for (const RecordedAnswers& answers : kRecordedAnswers) {
        SCOPED_TRACE(answers.terminal);
        const KeyReader whole = [&] {
            VirtualTerminal terminal;
            terminal.pieces = {{0, answers.bytes}};
            KeyReader reader = OwingReader(true);
            EXPECT_TRUE(ReadKeys(terminal, reader, [] { return 0; }).empty());
            return reader;
        }();
        EXPECT_TRUE(whole.decoder.answers.cursorKnown);
        EXPECT_TRUE(whole.decoder.answers.deviceAttributesSeen);
        EXPECT_GE(whole.decoder.answers.colourCount, 16);
        for (std::size_t cut = 1; cut < answers.bytes.size(); ++cut) {
            VirtualTerminal terminal;
            terminal.pieces = {{0, answers.bytes.substr(0, cut)}, {100000, answers.bytes.substr(cut) + "q"}};
            KeyReader reader = OwingReader(true);
            ASSERT_EQ(ReadKeys(terminal, reader, [] { return 30000; }), Keys{Chr('q')}) << "cut at " << cut;
            EXPECT_EQ(reader.decoder.answers.colourCount, whole.decoder.answers.colourCount);
        }
    }
}

// A lone ESC with nothing after it is the Esc key once the wait has passed since it was seen;
// the end of the input settles it at once.
TEST(KeyReader, ALoneEscIsSettledAfterItsWaitOrAtTheEnd) {
    VirtualTerminal terminal;
    terminal.pieces = {{0, "\x1b"}, {kEscapeWaitUs * 3, "a"}};
    KeyReader reader = OwingReader(false);
    const KeySource source{&terminal, VirtualNow, VirtualRead};
    EXPECT_EQ(KeyReaderNext(reader, source, kHostForever).key, Chr(27));
    EXPECT_EQ(terminal.nowUs, kEscapeWaitUs);
    EXPECT_EQ(KeyReaderNext(reader, source, kHostForever).key, Chr('a'));

    KeyReader ended = OwingReader(false);
    const std::uint8_t escape = 0x1B;
    KeyDecoderFeed(ended.decoder, &escape, 1);
    const KeySource endedSource{&terminal, VirtualNow,
                                [](void*, KeyDecoder&, std::uint64_t) { return KeySourceRead::ended; }};
    EXPECT_EQ(KeyReaderNext(ended, endedSource, 0).key, Chr(27));
    EXPECT_EQ(KeyReaderNext(ended, endedSource, 0).key, kHostEndOfInput);
}

// The rest of an owed answer may come late; a lone ESC (once the answers are no longer due), or
// any sequence when nothing is owed, is settled as quickly as ever.
TEST(KeyReader, OnlyAnOwedAnswerBegunIsAwaitedLonger) {
    struct Pending {
        std::string bytes;
        bool owed;
        bool due;
        bool awaited;
    };
    const Pending cases[] = {
        {"\x1b[5;", true, false, true},
        {"\x1b[?62;", true, false, true},
        {"\x1b]10;rgb:ff", true, false, true},
        {"\x1b[", true, false, true},
        {"\x1b", true, true, true},
        {"\x1b", true, false, false},
        {"\x1bO", true, true, false},
        {"\x1b[5;", false, true, false},
        {"\x1b", false, true, false},
        {"x", true, true, false},
        {"\x1b[5;1R", true, true, false},
        {"\xc2\x9b"
         "5;",
         true, false, true},
        {"\x90"
         "1$r",
         true, false, true},
    };
    for (const Pending& pending : cases) {
        SCOPED_TRACE(Printable(pending.bytes) + (pending.due ? " due" : ""));
        KeyDecoder decoder = pending.owed ? AskedDecoder() : KeyDecoder{};
        Feed(decoder, pending.bytes);
        const KeyStep step = KeyDecoderNext(decoder);
        EXPECT_EQ(step.kind == KeyStepKind::pending && KeyPendingMayBeAnswer(decoder, step, pending.due),
                  pending.awaited);
    }
}

}  // namespace
