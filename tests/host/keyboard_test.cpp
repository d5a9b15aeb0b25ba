#include "host/input/keyboard.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "tests/host/key_decoding.h"

namespace {

TEST(KeyDecoder, WaitsForTheRestOfASequenceUntilSettled) {
    KeyDecoder decoder;
    Feed(decoder, "\x1b");
    EXPECT_EQ(KeyDecoderNext(decoder).kind, KeyStepKind::pending);
    Feed(decoder, "[B");
    EXPECT_EQ(KeyDecoderNext(decoder).key, Ext(80));
    EXPECT_EQ(KeyDecoderNext(decoder).kind, KeyStepKind::empty);
    // A lone ESC settled is the Esc key; ESC and an introducer the Alt key of it; the rest dropped.
    Feed(decoder, "\x1b");
    EXPECT_TRUE(KeyDecoderNext(decoder).loneEscape);
    EXPECT_EQ(KeyDecoderSettle(decoder).key, Chr(27));
    Feed(decoder, "\x1b[");
    const KeyStep opened = KeyDecoderNext(decoder);
    EXPECT_EQ(opened.kind, KeyStepKind::pending);
    EXPECT_EQ(opened.opening, '[');
    EXPECT_EQ(KeyDecoderSettle(decoder).key, HostExtended(26, kHostAlt));
    Feed(decoder, "\x1b[1;");
    EXPECT_EQ(KeyDecoderNext(decoder).kind, KeyStepKind::pending);
    EXPECT_EQ(KeyDecoderSettle(decoder).kind, KeyStepKind::empty);
    EXPECT_EQ(decoder.input.count, 0u);
}

// The answers to the start-up queries are taken out from among keys typed meanwhile, which stay in order.
TEST(KeyDecoder, TakesAnswersFromAmongTypedKeys) {
    KeyDecoder decoder = AskedDecoder();
    Feed(decoder, "a\x1b[A\x1b[7;12Rb\x1b]11;rgb:0/0/0\x07\x1b[?2026;2$y\x1b[?62;22cc\x1b[1;2");
    KeyDecoderTakeAnswers(decoder);
    EXPECT_TRUE(decoder.answerSeen);
    EXPECT_TRUE(decoder.answers.cursorKnown);
    EXPECT_EQ(decoder.answers.cursorRow, 7);
    EXPECT_EQ(decoder.answers.cursorColumn, 12);
    EXPECT_EQ(decoder.answers.synchronizedMode, 2);
    EXPECT_EQ(decoder.answers.colourCount, 1);
    EXPECT_TRUE(decoder.answers.deviceAttributesSeen);
    EXPECT_EQ(decoder.owed.deviceAttributes, 0);
    // The keys, and a key still arriving (nothing is owed now, so it is Shift-F3 once complete).
    Feed(decoder, "R");
    EXPECT_EQ(DecodeAll(decoder), (Keys{Chr('a'), Ext(72), Chr('b'), Chr('c'), Ext(86)}));
}

// Where the program turned mouse reports on, a turn of the wheel in any report form is three Up or
// Down keys among the keys typed around it; every other report, and every report where it did not
// (the intro), is no key.
TEST(KeyDecoder, AWheelTurnIsThreeLinesWhereTheProgramScrollsWithIt) {
    const Keys down(kWheelLines, Ext(80));
    const Keys up(kWheelLines, Ext(72));
    auto with = [](Keys keys, const Keys& more) {
        keys.insert(keys.end(), more.begin(), more.end());
        return keys;
    };
    const std::pair<std::string, Keys> cases[] = {
        {"\x1b[<65;10;5M", down},                        // SGR (1006)
        {"\x1b[<64;10;5M", up},                          // SGR, up
        {"\x1b[<80;1;1M\x1b[<69;1;1M", with(up, down)},  // with Ctrl, with Shift
        {"\x1b[M`!!\x1b[Ma!!", with(up, down)},          // X10 (1000 alone)
        {"\x1b[Ma\xc2\xa1!", down},                      // UTF-8 (1005): a column past 95 as a character
        {"\x1b[97;1;1M", down},                          // urxvt (1015)
        {"a\x1b[<65;3;3Mb", with(with({Chr('a')}, down), {Chr('b')})},
        // Clicks, releases, drags, the wheel's sideways turns: no key.
        {"\x1b[<0;1;1M\x1b[<0;1;1m\x1b[<32;2;2M\x1b[<65;1;1m\x1b[<66;1;1M\x1b[<67;1;1M\x1b[M !!x", {Chr('x')}},
    };
    for (const auto& [bytes, keys] : cases) {
        SCOPED_TRACE(Printable(bytes));
        KeyDecoder scrolling;
        scrolling.wheelScrolls = true;
        EXPECT_EQ(DecodeWhole(scrolling, bytes), keys);
        KeyDecoder split;
        split.wheelScrolls = true;
        EXPECT_EQ(DecodeSplit(split, bytes), keys);
        KeyDecoder intro;
        Keys typed;
        for (const HostKey& key : keys) {
            if (key.kind == HostKeyKind::character) typed.push_back(key);
        }
        EXPECT_EQ(DecodeWhole(intro, bytes), typed);
    }
}

}  // namespace
