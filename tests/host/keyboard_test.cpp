#include "host/keyboard.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/host_seam.h"

namespace {

constexpr int Ext(int scan) { return kHostExtendedKey + scan; }

struct KeyCase {
    std::string bytes;
    std::vector<int> keys;
};

// What a terminal sends, and the keys the program must see. Every sequence not listed as a key is
// swallowed whole, so the key typed after it still comes through (the trailing 'x').
const KeyCase kKeyCases[] = {
    // Plain bytes and control keys.
    {"a", {'a'}},
    {"Qq", {'Q', 'q'}},
    {"\r", {13}},
    {"\n", {13}},
    {"\x7f", {8}},
    {"\b", {8}},
    {"\x03", {3}},
    {"\t", {9}},
    {std::string(1, '\0'), {Ext(3)}},
    // Esc: alone (settled by the flush at the end), twice, before a control key or UTF-8.
    {"\x1b", {27}},
    {"\x1b\x1b", {27, 27}},
    {"\x1b\r\x1b\x7f", {27, 13, 27, 8}},
    {"\x1b\xc3\xa9", {27, 0x82}},
    // ESC and a printable key: Alt and that key, 0 then its PC scan code, with Shift alike.
    {"\x1bq\x1bQ\x1bx", {Ext(16), Ext(16), Ext(45)}},
    {"\x1bp\x1b" "a\x1bl\x1bz\x1bm", {Ext(25), Ext(30), Ext(38), Ext(44), Ext(50)}},
    {"\x1b" "1\x1b" "9\x1b" "0\x1b-\x1b=\x1b!\x1b)\x1b+", {Ext(120), Ext(128), Ext(129), Ext(130), Ext(131), Ext(120), Ext(129), Ext(131)}},
    {"\x1b{\x1b}\x1b;\x1b'\x1b`\x1b|\x1b,\x1b.\x1b?", {Ext(26), Ext(27), Ext(39), Ext(40), Ext(41), Ext(43), Ext(51), Ext(52), Ext(53)}},
    {"\x1b \x1b\x1bq", {' ', 27, Ext(16)}},  // Alt+Space is the space on the PC
    {"\x1b(Bx", {Ext(128), 'B', 'x'}},
    // The introducers of sequences and strings with nothing after them are Alt keys too.
    {"\x1b[", {Ext(26)}},
    {"\x1bO", {Ext(24)}},
    {"\x1b]", {Ext(27)}},
    {"\x1bP", {Ext(25)}},
    // Cursor keys in CSI and SS3 forms, with and without xterm modifiers.
    {"\x1b[A\x1b[B\x1b[C\x1b[D", {Ext(72), Ext(80), Ext(77), Ext(75)}},
    {"\x1bOA\x1bOB\x1bOC\x1bOD", {Ext(72), Ext(80), Ext(77), Ext(75)}},
    {"\x1b[H\x1b[F\x1bOH\x1bOF", {Ext(71), Ext(79), Ext(71), Ext(79)}},
    {"\x1b[1;5D\x1b[1;5C\x1b[1;5H\x1b[1;5F", {Ext(115), Ext(116), Ext(119), Ext(117)}},
    {"\x1b[1;2A\x1b[1;3B\x1b[1;5A", {Ext(72), Ext(80), Ext(72)}},  // no PC variant: plain key
    // The ~ forms: Home 1 and 7, Insert 2, Delete 3, End 4 and 8, PgUp 5, PgDn 6.
    {"\x1b[1~\x1b[7~\x1b[4~\x1b[8~", {Ext(71), Ext(71), Ext(79), Ext(79)}},
    {"\x1b[2~\x1b[3~\x1b[5~\x1b[6~", {Ext(82), Ext(83), Ext(73), Ext(81)}},
    {"\x1b[5;5~\x1b[6;5~", {Ext(132), Ext(118)}},
    // rxvt: $ Shift, ^ Ctrl, @ Ctrl-Shift; lower-case arrows with Shift (CSI) or Ctrl (SS3).
    {"\x1b[5^\x1b[6^\x1b[7^\x1b[8^", {Ext(132), Ext(118), Ext(119), Ext(117)}},
    {"\x1b[5$\x1b[3$\x1b[5@", {Ext(73), Ext(83), Ext(132)}},
    {"\x1b[a\x1bOd\x1bOc", {Ext(72), Ext(115), Ext(116)}},
    {"\x1b[11^\x1b[23$", {Ext(94), Ext(135)}},
    // Function keys: SS3 F1-F4, the ~ forms, the Linux console, modified forms.
    {"\x1bOP\x1bOQ\x1bOR\x1bOS", {Ext(59), Ext(60), Ext(61), Ext(62)}},
    {"\x1b[11~\x1b[12~\x1b[13~\x1b[14~\x1b[15~", {Ext(59), Ext(60), Ext(61), Ext(62), Ext(63)}},
    {"\x1b[17~\x1b[18~\x1b[19~\x1b[20~\x1b[21~", {Ext(64), Ext(65), Ext(66), Ext(67), Ext(68)}},
    {"\x1b[23~\x1b[24~", {Ext(133), Ext(134)}},
    {"\x1b[[A\x1b[[B\x1b[[C\x1b[[D\x1b[[E", {Ext(59), Ext(60), Ext(61), Ext(62), Ext(63)}},
    {"\x1b[1;2P\x1b[15;5~\x1b[21;3~", {Ext(84), Ext(98), Ext(113)}},
    {"\x1b[23;2~\x1b[24;5~\x1b[24;3~", {Ext(135), Ext(138), Ext(140)}},
    {"\x1bO2P\x1bO5S", {Ext(84), Ext(97)}},
    {"\x1b[Z", {Ext(15)}},
    {"\x1bOM", {13}},
    // Sequences with no PC key, terminal reports and strings: swallowed whole.
    {"\x1b[E\x1bOE\x1b[99~x", {'x'}},
    {"\x1b[?2026;2$yx", {'x'}},
    {"\x1b[?64;1;2;22cx", {'x'}},
    {"\x1b[12;40Rx", {'x'}},
    {"\x1b[Ix\x1b[O", {'x'}},
    {"\x1b[200~x\x1b[201~", {'x'}},
    {"\x1b]11;rgb:0000/0000/0000\x07x", {'x'}},
    {"\x1b]52;c;aGk=\x1b\\x", {'x'}},
    {"\x1bP>|term 1.0\x1b\\x", {'x'}},
    {"\x1b[38:2:1:2:3mx", {'x'}},
    // Strings end at BEL, at ST in both forms, or at a bare ESC, which starts the sequence it opens.
    {"\x1bP1$r0 q\x9cx\x1b]2;t\x1bx\x1b]2;t\x1b\x1b[A", {'x', 'x', Ext(72)}},
    {"\x1b]10;a\x1b]52;c;aGk=\x1b\\x\x1b]10;a\x1b[2J\x1b\\y", {'x', 'y'}},
    {"\x1b_a\x07\x1b^b\x07\x1bXc\x07x", {'x'}},
    {"\x1b]2;\xe2\x9c\x9c\x07x", {'x'}},  // 9Ch inside a UTF-8 character is text, not ST
    {"\x1b\\\x9cx", {'x'}},              // ST with no string before it
    // The 8-bit introducers, where the bytes cannot be UTF-8, and as UTF-8 characters.
    {"\x9b" "A\x8fQ\x9b" "5~\x9d" "2;t\x9cx\x90q\x1b\\y", {Ext(72), Ext(60), Ext(73), 'x', 'y'}},
    {"\xc2\x9b" "B\xc2\x9d" "2;q\x07x", {Ext(80), 'x'}},
    // Mouse reports: X10 (a click at column 49 and row 81 would be Q and q), UTF-8, urxvt, SGR.
    {"\x1b[M QqxX\x1b[M #!y", {'x', 'X', 'y'}},
    {"\x1b[M \xc3\x80\xc2\xa0x\x1b[M\xc2\x80!!y", {'x', 'y'}},
    {"\x1b[32;49;81Mx\x1b[<0;49;81My\x1b[<0;49;81mz", {'x', 'y', 'z'}},
    // A sequence broken off by another one: the broken part is dropped, the next decoded.
    {"\x1b[1;\x1b[A", {Ext(72)}},
    // UTF-8: code page 437 glyphs become their byte; others and broken bytes are dropped.
    {"\xc3\xa9\xc3\x87\xe2\x96\x91\xc2\xa0", {0x82, 0x80, 0xB0, 0xFF}},
    {"\xce\xb2\xce\xbc", {0xE1, 0xE6}},
    {"\xe2\x82\xacx\xf0\x9f\x98\x80y", {'x', 'y'}},
    {"\x80\xc3x\xe0\x80\x80y\xed\xa0\x80z", {'x', 'y', 'z'}},
    {"\xe2\x98\xba", {}},  // the glyph of 01h is not typed as Ctrl-A
    // A sequence left unfinished is dropped when nothing more comes.
    {"\x1b[1;5", {}},
    {"\xe2\x96", {}},
};

std::vector<int> DecodeAll(KeyDecoder& decoder) {
    std::vector<int> keys;
    for (int key = KeyDecoderNext(decoder, false); key >= 0; key = KeyDecoderNext(decoder, false)) {
        keys.push_back(key);
    }
    for (int key = KeyDecoderNext(decoder, true); key >= 0; key = KeyDecoderNext(decoder, true)) {
        keys.push_back(key);
    }
    return keys;
}

std::string Printable(const std::string& bytes) {
    std::string out;
    for (char symbol : bytes) {
        const auto byte = static_cast<unsigned char>(symbol);
        if (byte == 0x1B) {
            out += "ESC";
        } else if (byte < 0x20 || byte >= 0x7F) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "<%02X>", byte);
            out += hex;
        } else {
            out += static_cast<char>(byte);
        }
    }
    return out;
}

// Each case is decoded from one read and from reads of one byte each: a sequence split across reads
// must give the same keys as one read in whole.
TEST(KeyDecoder, EverySequenceGivesItsKeys) {
    for (const KeyCase& keyCase : kKeyCases) {
        const std::string& bytes = keyCase.bytes;
        SCOPED_TRACE(Printable(bytes));

        KeyDecoder whole;
        KeyDecoderFeed(whole, reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
        EXPECT_EQ(DecodeAll(whole), keyCase.keys);

        KeyDecoder split;
        std::vector<int> keys;
        for (char symbol : bytes) {
        const auto byte = static_cast<unsigned char>(symbol);
            KeyDecoderFeed(split, &byte, 1);
            for (int key = KeyDecoderNext(split, false); key >= 0; key = KeyDecoderNext(split, false)) {
                keys.push_back(key);
            }
        }
        for (int key = KeyDecoderNext(split, true); key >= 0; key = KeyDecoderNext(split, true)) {
            keys.push_back(key);
        }
        EXPECT_EQ(keys, keyCase.keys);
    }
}

TEST(KeyDecoder, WaitsForTheRestOfASequenceUntilFlushed) {
    KeyDecoder decoder;
    const std::uint8_t escape = 0x1B;
    KeyDecoderFeed(decoder, &escape, 1);
    EXPECT_EQ(KeyDecoderNext(decoder, false), kKeyNeedMore);
    const std::uint8_t rest[] = {'[', 'B'};
    KeyDecoderFeed(decoder, rest, sizeof rest);
    EXPECT_EQ(KeyDecoderNext(decoder, false), Ext(80));
    EXPECT_EQ(KeyDecoderNext(decoder, false), kKeyNone);
}

// Feeds the bytes as a reader does, no more than there is room for, taking the keys out between.
std::vector<int> DecodeThroughRoom(KeyDecoder& decoder, const std::string& bytes) {
    std::vector<int> keys;
    std::size_t at = 0;
    while (at < bytes.size()) {
        const std::size_t piece = std::min(bytes.size() - at, KeyDecoderRoom(decoder));
        KeyDecoderFeed(decoder, reinterpret_cast<const std::uint8_t*>(bytes.data()) + at, piece);
        at += piece;
        for (int key = KeyDecoderNext(decoder, false); key >= 0; key = KeyDecoderNext(decoder, false)) keys.push_back(key);
    }
    for (int key = KeyDecoderNext(decoder, true); key >= 0; key = KeyDecoderNext(decoder, true)) keys.push_back(key);
    return keys;
}

// Strings and sequences far longer than the buffer are skipped whole, whatever is inside them and
// however they end: only the keys around them come out.
TEST(KeyDecoder, ALongStringOrSequenceIsSkippedWhole) {
    const std::string body(10000, 'q');
    const std::string utf8Body = "\xe2\x9c\x9c" + body;  // 9Ch continuing a character is no ST
    const std::string cases[] = {
        "\x1b]10;" + body + "\x07",
        "\x1b]10;" + utf8Body + "\x1b\\",
        "\x9d" "10;" + body + "\x9c",
        "\x1bP1$r" + body + "\x1b\\",
        "\x1b]10;" + body + "\x1b",  // ended by a bare ESC before the next key
        "\x1b[" + std::string(10000, '1') + "~",
    };
    for (const std::string& sequence : cases) {
        SCOPED_TRACE(Printable(sequence.substr(0, 8)) + "... " + Printable(sequence.substr(sequence.size() - 2)));
        for (const std::string& after : {std::string("x"), std::string("\x1b[A")}) {
            KeyDecoder decoder = KeyDecoder{};
            decoder.owed = {1, 1, 3, 1};
            const std::vector<int> expected = {'a', after == "x" ? 'x' : Ext(72)};
            EXPECT_EQ(DecodeThroughRoom(decoder, "a" + sequence + after), expected);
            EXPECT_EQ(decoder.answers.colourCount, 0);
        }
    }
}

// With the start-up questions out: what a terminal sends, the keys it gives, and the answers it
// gives. Decoded whole and a byte at a time, as the table above.
struct AnswerCase {
    std::string bytes;
    std::vector<int> keys;
    int cursorRow = 0;         // the cursor report taken, or 0 for none
    int synchronizedMode = -1;
    int colourCount = 0;
};

const AnswerCase kAnswerCases[] = {
    // Owed, CSI 1;1 R is the cursor report; device attributes settle it, so after them it is F3.
    {"\x1b[1;1R", {}, 1},
    {"\x1b[1;2Rq", {'q'}, 1},
    {"x\x1b[5;1Ry\x1b[?2026;2$yz\x1b[?62;22c\x1b[1;1R\x1b[1;2R", {'x', 'y', 'z', Ext(61), Ext(86)}, 5, 2},
    // A cursor report behind the device attributes is still the report owed; the next is Ctrl-F3.
    {"\x1b[?1;2c\x1b[1;1R\x1b[1;5R", {Ext(96)}, 1},
    // Keys between the pieces of the answers stay keys, in order.
    {"\x1b[Aa\x1b[24;80R\x1b[Bb\x1b[?2026;0$y", {Ext(72), 'a', Ext(80), 'b'}, 24, 0},
    // Colour answers, ended by ST or BEL, and an OSC that is no colour answer: never keys.
    {"\x1b]10;rgb:ffff/ffff/ffff\x1b\\\x1b]4;1;rgb:cd00/0000/0000\x07q\x1b]11;rgb:0000/0000/0000\x07",
     {'q'}, 0, -1, 3},
    {"\x1b]52;c;aGk=\x07\x1b]4;x;y\x07w", {'w'}},
    // rxvt-unicode ends each with a bare ESC; 8-bit answers; an ESC-ended answer at the very end.
    {"\x1b]4;0;rgb:0000/0000/0000\x1b\x1b]4;1;rgb:cdcd/0000/0000\x1b\x1b[?1;2cq", {'q'}, 0, -1, 2},
    {"\x9b" "3;4R\x9d" "11;rgb:0/0/0\x9c\x9b?2026;1$y\x9d" "4;2;rgb:1/1/1\x07\x9b?1c", {}, 3, 1, 2},
    {"\x1b]10;rgb:1/1/1\x1b", {}, 0, -1, 1},
};

void ExpectAnswerCase(const AnswerCase& answerCase, const KeyDecoder& decoder, const std::vector<int>& keys) {
    EXPECT_EQ(keys, answerCase.keys);
    EXPECT_EQ(decoder.answers.cursorKnown, answerCase.cursorRow > 0);
    if (answerCase.cursorRow > 0) {
        EXPECT_EQ(decoder.answers.cursorRow, answerCase.cursorRow);
    }
    EXPECT_EQ(decoder.answers.synchronizedMode, answerCase.synchronizedMode);
    EXPECT_EQ(decoder.answers.colourCount, answerCase.colourCount);
}

KeyDecoder AskedDecoder() {
    KeyDecoder decoder;
    decoder.owed = {1, 1, 3, 1};
    return decoder;
}

// A skipped string whose bare ESC ends one read, and a read as large as the room that opens a
// sequence with its first byte and holds keys up to its last: the ESC goes back ahead of them and
// no key of the read is lost.
TEST(KeyDecoder, AKeyBehindTheEscThatEndsASkippedStringKeepsItsRoom) {
    KeyDecoder decoder = AskedDecoder();
    const std::string string = "\x1b]10;" + std::string(2000, 'q') + "\x1b";
    for (std::size_t at = 0; at < string.size();) {
        const std::size_t piece = std::min(string.size() - at, KeyDecoderRoom(decoder));
        KeyDecoderFeed(decoder, reinterpret_cast<const std::uint8_t*>(string.data()) + at, piece);
        at += piece;
        ASSERT_EQ(KeyDecoderNext(decoder, false), kKeyNeedMore);
    }
    const std::size_t room = KeyDecoderRoom(decoder);
    const std::string read = "[A" + std::string(room - 2, 'x');
    KeyDecoderFeed(decoder, reinterpret_cast<const std::uint8_t*>(read.data()), read.size());
    std::vector<int> keys;
    for (int key = KeyDecoderNext(decoder, true); key >= 0; key = KeyDecoderNext(decoder, true)) keys.push_back(key);
    std::vector<int> expected(room - 2, 'x');
    expected.insert(expected.begin(), Ext(72));
    EXPECT_EQ(keys, expected);
}

TEST(KeyDecoder, AnswersAreNeverKeys) {
    for (const AnswerCase& answerCase : kAnswerCases) {
        SCOPED_TRACE(Printable(answerCase.bytes));
        KeyDecoder whole = AskedDecoder();
        KeyDecoderFeed(whole, reinterpret_cast<const std::uint8_t*>(answerCase.bytes.data()), answerCase.bytes.size());
        const std::vector<int> wholeKeys = DecodeAll(whole);
        ExpectAnswerCase(answerCase, whole, wholeKeys);

        KeyDecoder split = AskedDecoder();
        std::vector<int> keys;
        for (char symbol : answerCase.bytes) {
            const auto byte = static_cast<unsigned char>(symbol);
            KeyDecoderFeed(split, &byte, 1);
            for (int key = KeyDecoderNext(split, false); key >= 0; key = KeyDecoderNext(split, false)) keys.push_back(key);
        }
        for (int key = KeyDecoderNext(split, true); key >= 0; key = KeyDecoderNext(split, true)) keys.push_back(key);
        ExpectAnswerCase(answerCase, split, keys);
    }
}

TEST(KeyDecoder, ColourAnswersAreKeptAsSent) {
    KeyDecoder decoder = AskedDecoder();
    const std::string bytes = "\x1b]10;rgb:ffff/fefe/0000\x1b\\\x1b]4;13;rgb:ff/55/ff\x07";
    KeyDecoderFeed(decoder, reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    EXPECT_EQ(KeyDecoderNext(decoder, false), kKeyNone);
    ASSERT_EQ(decoder.answers.colourCount, 2);
    EXPECT_EQ(decoder.answers.colours[0].command, 10);
    EXPECT_EQ(decoder.answers.colours[0].index, -1);
    EXPECT_STREQ(decoder.answers.colours[0].value, "rgb:ffff/fefe/0000");
    EXPECT_EQ(decoder.answers.colours[1].command, 4);
    EXPECT_EQ(decoder.answers.colours[1].index, 13);
    EXPECT_STREQ(decoder.answers.colours[1].value, "rgb:ff/55/ff");
    EXPECT_EQ(decoder.owed.colourReports, 1);
}

// The status report of the cursor style gives the style (either flag, as older terminals swap them);
// one of another setting, or "not known", gives none; none of them is a key.
TEST(KeyDecoder, TheCursorStyleAnswerGivesTheStyle) {
    const std::pair<std::string, int> cases[] = {
        {"\x1bP1$r2 q\x1b\\", 2},       // xterm's steady block
        {"\x1bP1$r1 q\x1b\\", 1},       // kitty's blinking block
        {"\x1bP1$r6 q\x1b", 6},         // ended by a bare ESC
        {"\x1bP0$r4 q\x1b\\", 4},       // the flags swapped
        {"\x1bP0$r\x1b\\", -1},         // not known
        {"\x1bP1$r0;1\"p\x1b\\", -1},   // another setting's report
        {"\x1bP1$r9 q\x1b\\", -1},      // no style there is
    };
    for (const auto& [bytes, style] : cases) {
        SCOPED_TRACE(Printable(bytes));
        KeyDecoder decoder = AskedDecoder();
        decoder.owed.statusReports = 1;
        const std::string typed = bytes + "x";
        KeyDecoderFeed(decoder, reinterpret_cast<const std::uint8_t*>(typed.data()), typed.size());
        EXPECT_EQ(DecodeAll(decoder), std::vector<int>{'x'});
        EXPECT_EQ(decoder.answers.cursorStyle, style);
        EXPECT_EQ(decoder.owed.statusReports, 0);
    }
}

// The answers to the start-up queries are taken out from among keys typed meanwhile, which stay in order.
TEST(KeyDecoder, TakesAnswersFromAmongTypedKeys) {
    KeyDecoder decoder = AskedDecoder();
    const std::string bytes = "a\x1b[A\x1b[7;12Rb\x1b]11;rgb:0/0/0\x07\x1b[?2026;2$y\x1b[?62;22cc\x1b[1;2";
    KeyDecoderFeed(decoder, reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    KeyDecoderTakeAnswers(decoder);
    EXPECT_TRUE(decoder.answers.cursorKnown);
    EXPECT_EQ(decoder.answers.cursorRow, 7);
    EXPECT_EQ(decoder.answers.cursorColumn, 12);
    EXPECT_EQ(decoder.answers.synchronizedMode, 2);
    EXPECT_EQ(decoder.answers.colourCount, 1);
    EXPECT_TRUE(decoder.answers.deviceAttributesSeen);
    EXPECT_EQ(decoder.owed.deviceAttributes, 0);
    // The keys, and a key still arriving (nothing is owed now, so it is Shift-F3 once complete).
    const std::uint8_t final = 'R';
    KeyDecoderFeed(decoder, &final, 1);
    EXPECT_EQ(DecodeAll(decoder), (std::vector<int>{'a', Ext(72), 'b', 'c', Ext(86)}));
}

// The rest of an owed answer may come late; a lone ESC (once the answers are no longer due), or
// any sequence when nothing is owed, is settled as quickly as ever.
TEST(KeyDecoder, OnlyAnOwedAnswerBegunIsWaitedForLonger) {
    struct Pending {
        std::string bytes;
        bool owed;
        bool due;
        bool awaited;
    };
    const Pending cases[] = {
        {"\x1b[5;", true, false, true},   {"\x1b[?62;", true, false, true}, {"\x1b]10;rgb:ff", true, false, true},
        {"\x1b[", true, false, true},     {"\x1b", true, true, true},       {"\x1b", true, false, false},
        {"\x1bO", true, true, false},     {"\x1b[5;", false, true, false},  {"\x1b", false, true, false},
        {"x", true, true, false},         {"\x1b[5;1R", true, true, false},
    };
    for (const Pending& pending : cases) {
        SCOPED_TRACE(Printable(pending.bytes) + (pending.due ? " due" : ""));
        KeyDecoder decoder = pending.owed ? AskedDecoder() : KeyDecoder{};
        KeyDecoderFeed(decoder, reinterpret_cast<const std::uint8_t*>(pending.bytes.data()), pending.bytes.size());
        EXPECT_EQ(KeyDecoderAwaitsAnswer(decoder, pending.due), pending.awaited);
    }
}

}  // namespace
