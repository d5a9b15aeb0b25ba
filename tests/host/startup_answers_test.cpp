#include "host/input/startup_answers.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "tests/host/key_decoding.h"

namespace {

// With the start-up questions out: what a terminal sends, the keys it gives, and the answers it
// gives. Decoded whole and a byte at a time.
struct AnswerCase {
    std::string bytes;
    Keys keys;
    int cursorRow = 0;  // the cursor report taken, or 0 for none
    int synchronizedMode = -1;
    int colourCount = 0;
};

const AnswerCase kAnswerCases[] = {
    // Owed, CSI 1;1 R is the cursor report; device attributes settle it, so after them it is F3.
    {"\x1b[1;1R", {}, 1},
    {"\x1b[1;2Rq", {Chr('q')}, 1},
    {"x\x1b[5;1Ry\x1b[?2026;2$yz\x1b[?62;22c\x1b[1;1R\x1b[1;2R",
     {Chr('x'), Chr('y'), Chr('z'), Ext(61), Ext(86)},
     5,
     2},
    // A cursor report behind the device attributes is still the report owed; the next is Ctrl-F3.
    {"\x1b[?1;2c\x1b[1;1R\x1b[1;5R", {Ext(96)}, 1},
    // Keys between the pieces of the answers stay keys, in order.
    {"\x1b[Aa\x1b[24;80R\x1b[Bb\x1b[?2026;0$y", {Ext(72), Chr('a'), Ext(80), Chr('b')}, 24, 0},
    // Colour answers, ended by ST or BEL, and an OSC that is no colour answer: never keys.
    {"\x1b]10;rgb:ffff/ffff/ffff\x1b\\\x1b]4;1;rgb:cd00/0000/0000\x07q\x1b]11;rgb:0000/0000/0000\x07",
     {Chr('q')},
     0,
     -1,
     3},
    {"\x1b]52;c;aGk=\x07\x1b]4;x;y\x07w", {Chr('w')}},
    // rxvt-unicode ends each with a bare ESC; 8-bit answers; an ESC-ended answer at the very end.
    {"\x1b]4;0;rgb:0000/0000/0000\x1b\x1b]4;1;rgb:cdcd/0000/0000\x1b\x1b[?1;2cq", {Chr('q')}, 0, -1, 2},
    {"\x9b"
     "3;4R\x9d"
     "11;rgb:0/0/0\x9c\x9b?2026;1$y\x9d"
     "4;2;rgb:1/1/1\x07\x9b?1c",
     {},
     3,
     1,
     2},
    {"\x1b]10;rgb:1/1/1\x1b", {}, 0, -1, 1},
};

void ExpectAnswerCase(const AnswerCase& answerCase, const KeyDecoder& decoder, const Keys& keys) {
    EXPECT_EQ(keys, answerCase.keys);
    EXPECT_EQ(decoder.answers.cursorKnown, answerCase.cursorRow > 0);
    if (answerCase.cursorRow > 0) {
        EXPECT_EQ(decoder.answers.cursorRow, answerCase.cursorRow);
    }
    EXPECT_EQ(decoder.answers.synchronizedMode, answerCase.synchronizedMode);
    EXPECT_EQ(decoder.answers.colourCount, answerCase.colourCount);
}

TEST(StartupAnswers, AreNeverKeys) {
    for (const AnswerCase& answerCase : kAnswerCases) {
        SCOPED_TRACE(Printable(answerCase.bytes));
        KeyDecoder whole = AskedDecoder();
        const Keys wholeKeys = DecodeWhole(whole, answerCase.bytes);
        ExpectAnswerCase(answerCase, whole, wholeKeys);
        KeyDecoder split = AskedDecoder();
        const Keys splitKeys = DecodeSplit(split, answerCase.bytes);
        ExpectAnswerCase(answerCase, split, splitKeys);
    }
}

TEST(StartupAnswers, ColourAnswersAreKeptAsSent) {
    KeyDecoder decoder = AskedDecoder();
    Feed(decoder, "\x1b]10;rgb:ffff/fefe/0000\x1b\\\x1b]4;13;rgb:ff/55/ff\x07");
    EXPECT_EQ(KeyDecoderNext(decoder).kind, KeyStepKind::empty);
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
TEST(StartupAnswers, TheCursorStyleAnswerGivesTheStyle) {
    const std::pair<std::string, int> cases[] = {
        {"\x1bP1$r2 q\x1b\\", 2},      // xterm's steady block
        {"\x1bP1$r1 q\x1b\\", 1},      // kitty's blinking block
        {"\x1bP1$r6 q\x1b", 6},        // ended by a bare ESC
        {"\x1bP0$r4 q\x1b\\", 4},      // the flags swapped
        {"\x1bP0$r\x1b\\", -1},        // not known
        {"\x1bP1$r0;1\"p\x1b\\", -1},  // another setting's report
        {"\x1bP1$r9 q\x1b\\", -1},     // no style there is
    };
    for (const auto& [bytes, style] : cases) {
        SCOPED_TRACE(Printable(bytes));
        KeyDecoder decoder = AskedDecoder();
        decoder.owed.statusReports = 1;
        EXPECT_EQ(DecodeWhole(decoder, bytes + "x"), Keys{Chr('x')});
        EXPECT_EQ(decoder.answers.cursorStyle, style);
        EXPECT_EQ(decoder.owed.statusReports, 0);
    }
}

}  // namespace

// What a terminal tells of itself in the first round (DA2, XTVERSION, then DA1), as real terminals
// answered: kept from the answers before the first DA1 only, never keys, whole or split.
TEST(StartupAnswers, TheFirstRoundTellsTheTerminal) {
    struct Identity {
        std::string bytes;
        std::vector<int> primary;
        std::vector<int> secondary;  // empty with secondaryCount -1: no DA2 came
        std::string version;
    };
    const Identity cases[] = {
        {"\x1b[>41;379;0c\x1bP>|XTerm(379)\x1b\\\x1b[?64;1;2;6;9;15;16;17;18;21;22;28c",
         {64, 1, 2, 6, 9, 15, 16, 17},
         {41, 379, 0},
         "XTerm(379)"},
        {"\x1b[>1;115;0c\x1bP>|Konsole 22.12.3\x1b\\\x1b[?62;1;4c", {62, 1, 4}, {1, 115, 0}, "Konsole 22.12.3"},
        {"\x1b[?6c", {6}, {}, ""},
        // A second round's answers are taken and not kept.
        {"\x1b[?1;2c\x1b[>84;0;0c\x1bP>|tmux 3.3a\x1b\\\x1b[?1;2c", {1, 2}, {}, ""},
        // Only printable text is kept of the version.
        {"\x1bP>|a\x01"
         "b\x1b\\\x1b[?6cq",
         {6},
         {},
         "ab"},
    };
    for (const Identity& identity : cases) {
        SCOPED_TRACE(Printable(identity.bytes));
        for (const bool split : {false, true}) {
            KeyDecoder decoder = AskedDecoder();
            const Keys keys = split ? DecodeSplit(decoder, identity.bytes) : DecodeWhole(decoder, identity.bytes);
            const Keys expectedKeys = identity.bytes.back() == 'q' ? Keys{Chr('q')} : Keys{};
            EXPECT_EQ(keys, expectedKeys);
            const TerminalAnswers& answers = decoder.answers;
            EXPECT_EQ(
                std::vector<int>(answers.primaryAttributes, answers.primaryAttributes + answers.primaryAttributeCount),
                identity.primary);
            EXPECT_EQ(answers.secondaryAttributeCount, identity.secondary.empty() ? -1 : 3);
            EXPECT_EQ(std::vector<int>(answers.secondaryAttributes,
                                       answers.secondaryAttributes + std::max(answers.secondaryAttributeCount, 0)),
                      identity.secondary);
            EXPECT_EQ(std::string(answers.version), identity.version);
        }
    }
}
