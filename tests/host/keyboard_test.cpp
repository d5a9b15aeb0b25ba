#include "host/input/keyboard.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/host/key_decoding.h"

namespace {

TEST(KeyDecoder, WaitsForTheRestOfASequenceUntilFlushed) {
    KeyDecoder decoder;
    Feed(decoder, "\x1b");
    EXPECT_EQ(KeyDecoderNext(decoder, false), kKeyNeedMore);
    Feed(decoder, "[B");
    EXPECT_EQ(KeyDecoderNext(decoder, false), Ext(80));
    EXPECT_EQ(KeyDecoderNext(decoder, false), kKeyNone);
    // A lone ESC flushed is the Esc key; ESC and an introducer the Alt key of it; the rest dropped.
    Feed(decoder, "\x1b");
    EXPECT_EQ(KeyDecoderNext(decoder, true), 27);
    Feed(decoder, "\x1b[");
    EXPECT_EQ(KeyDecoderNext(decoder, false), kKeyNeedMore);
    EXPECT_EQ(KeyDecoderNext(decoder, true), Ext(26));
    Feed(decoder, "\x1b[1;");
    EXPECT_EQ(KeyDecoderNext(decoder, true), kKeyNone);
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
    EXPECT_EQ(DecodeAll(decoder), (std::vector<int>{'a', Ext(72), 'b', 'c', Ext(86)}));
}

}  // namespace
