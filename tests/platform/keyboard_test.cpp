#include "platform/host/keyboard.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/host.h"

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
    // Esc: alone (settled by the flush at the end), twice, before a letter typed with Alt.
    {"\x1b", {27}},
    {"\x1b\x1b", {27, 27}},
    {"\x1bx", {27, 'x'}},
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
    {"\x1b(Bx", {'x'}},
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

TEST(KeyDecoder, AFullBufferOfOneEndlessSequenceIsDropped) {
    KeyDecoder decoder;
    const std::uint8_t start[] = {0x1B, '['};
    KeyDecoderFeed(decoder, start, sizeof start);
    const std::uint8_t digit = '1';
    while (KeyDecoderRoom(decoder) > 0) KeyDecoderFeed(decoder, &digit, 1);
    EXPECT_EQ(KeyDecoderNext(decoder, false), kKeyNone);
    EXPECT_EQ(decoder.count, 0u);
}

// The answers to the start-up queries are taken out from among keys typed meanwhile, which stay in order.
TEST(KeyDecoder, TakesRepliesFromAmongTypedKeys) {
    KeyDecoder decoder;
    const std::string bytes = "a\x1b[A\x1b[7;12Rb\x1b[?2026;2$y\x1b[?62;22cc";
    KeyDecoderFeed(decoder, reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());

    InputSequence reply;
    ASSERT_TRUE(KeyDecoderTakeReply(decoder, 'R', reply));
    EXPECT_EQ(reply.paramCount, 2);
    EXPECT_EQ(reply.params[0], 7);
    EXPECT_EQ(reply.params[1], 12);
    ASSERT_TRUE(KeyDecoderTakeReply(decoder, 'y', reply));
    EXPECT_EQ(reply.leader, '?');
    EXPECT_EQ(reply.intermediate, '$');
    EXPECT_EQ(reply.params[0], 2026);
    EXPECT_EQ(reply.params[1], 2);
    ASSERT_TRUE(KeyDecoderTakeReply(decoder, 'c', reply));
    EXPECT_EQ(reply.leader, '?');
    EXPECT_FALSE(KeyDecoderTakeReply(decoder, 'R', reply));

    EXPECT_EQ(DecodeAll(decoder), (std::vector<int>{'a', Ext(72), 'b', 'c'}));
}

TEST(KeyDecoder, AReplyStillArrivingIsNotTaken) {
    KeyDecoder decoder;
    const std::string bytes = "\x1b[12;4";
    KeyDecoderFeed(decoder, reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    InputSequence reply;
    EXPECT_FALSE(KeyDecoderTakeReply(decoder, 'R', reply));
    const std::uint8_t final = 'R';
    KeyDecoderFeed(decoder, &final, 1);
    EXPECT_TRUE(KeyDecoderTakeReply(decoder, 'R', reply));
    EXPECT_EQ(decoder.count, 0u);
}

}  // namespace
