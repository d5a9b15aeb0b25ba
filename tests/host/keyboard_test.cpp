#include "host/input/keyboard.h"

#include <gtest/gtest.h>

#include <string>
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

}  // namespace
