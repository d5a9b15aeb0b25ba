// The terminal's own colours: the answers read, darkened in proportion, and set; and the presenter
// that has them follow the DAC until the first clear of the terminal.
#include "host/shared/terminal_colours.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "host/input/startup_answers.h"
#include "host/presenter/presenter.h"
#include "host/presenter/presenter_mirror.h"
#include "platform/adapter.h"
#include "platform/adapter_testing.h"

namespace {

TEST(TerminalColours, AnswersInTheRgbFormAreRead) {
    struct ParseCase {
        const char* text;
        bool parsed;
        std::uint16_t red;
        std::uint8_t redDigits;
    };
    const ParseCase cases[] = {
        {"rgb:ffff/8080/0000", true, 0xFFFF, 4},
        {"rgb:FF/80/00", true, 0xFF, 2},
        {"rgb:f/8/0", true, 0xF, 1},
        {"rgb:abc/def/012", true, 0xABC, 3},
        {"rgb:1/22/333", true, 0x1, 1},
        {"rgb:fffff/0/0", false, 0, 0},  // more than 4 digits
        {"rgb:ff/ff", false, 0, 0},
        {"rgb:ff/ff/ff/ff", false, 0, 0},
        {"rgb:ff//ff", false, 0, 0},
        {"rgb:gg/00/00", false, 0, 0},
        {"rgba:ffff/ffff/ffff/ffff", false, 0, 0},
        {"#ffffff", false, 0, 0},
        {"", false, 0, 0},
    };
    for (const ParseCase& parseCase : cases) {
        SCOPED_TRACE(parseCase.text);
        AnsweredColour colour;
        ASSERT_EQ(ParseAnsweredColour(parseCase.text, colour), parseCase.parsed);
        if (!parseCase.parsed) continue;
        EXPECT_STREQ(colour.text, parseCase.text);
        EXPECT_EQ(colour.component[0], parseCase.red);
        EXPECT_EQ(colour.digits[0], parseCase.redDigits);
    }
}

TerminalAnswers AllAnswered() {
    TerminalAnswers answers;
    auto add = [&](int command, int index, const char* value) {
        ColourAnswer& answer = answers.colours[answers.colourCount++];
        answer.command = command;
        answer.index = index;
        std::strcpy(answer.value, value);
    };
    add(11, -1, "rgb:ffff/ffff/ffff");
    add(10, -1, "rgb:0000/0000/0000");
    for (int index = 15; index >= 0; --index) add(4, index, index == 9 ? "rgb:ff/00/00" : "rgb:1234/5678/9abc");
    return answers;
}

// All 18 in any order are used; a missing or unreadable one means none is.
TEST(TerminalColours, OnlyAFullSetOfAnswersIsUsed) {
    const AnsweredColours all = AnsweredColoursOf(AllAnswered());
    ASSERT_TRUE(all.known);
    EXPECT_STREQ(all.colours[0].text, "rgb:0000/0000/0000");
    EXPECT_STREQ(all.colours[1].text, "rgb:ffff/ffff/ffff");
    EXPECT_STREQ(all.colours[2 + 9].text, "rgb:ff/00/00");

    TerminalAnswers missing = AllAnswered();
    missing.colourCount -= 1;
    EXPECT_FALSE(AnsweredColoursOf(missing).known);

    TerminalAnswers unreadable = AllAnswered();
    std::strcpy(unreadable.colours[5].value, "cmy:0/0/0");
    EXPECT_FALSE(AnsweredColoursOf(unreadable).known);

    TerminalAnswers outOfRange = AllAnswered();
    outOfRange.colours[17].index = 16;  // not one of the 16: colour 0 is then missing
    EXPECT_FALSE(AnsweredColoursOf(outOfRange).known);

    EXPECT_FALSE(AnsweredColoursOf(TerminalAnswers{}).known);
}

// Every level from the start's down to 0, for components of each digit count: in proportion,
// rounded down, never brighter at a lower level, black at 0, the answer itself at the start.
TEST(TerminalColours, DarkeningIsProportionalAndMonotonic) {
    constexpr std::uint32_t kStartLevels = 1491;  // the standard palette's 16 text colours
    for (const char* text : {"rgb:ffff/8000/0001", "rgb:ff/80/01", "rgb:fff/800/001", "rgb:f/8/1"}) {
        SCOPED_TRACE(text);
        AnsweredColour colour;
        ASSERT_TRUE(ParseAnsweredColour(text, colour));
        char darker[kColourTextMax + 1];
        DarkenedColourText(colour, kStartLevels, kStartLevels, darker);
        EXPECT_STREQ(darker, text);
        AnsweredColour previous = colour;
        for (std::uint32_t levels = kStartLevels; levels-- > 0;) {
            DarkenedColourText(colour, levels, kStartLevels, darker);
            AnsweredColour now;
            ASSERT_TRUE(ParseAnsweredColour(darker, now)) << darker;
            for (int part = 0; part < 3; ++part) {
                EXPECT_EQ(now.digits[part], colour.digits[part]);
                EXPECT_EQ(now.component[part], colour.component[part] * levels / kStartLevels);
                EXPECT_LE(now.component[part], previous.component[part]);
            }
            previous = now;
        }
        EXPECT_EQ(previous.component[0] + previous.component[1] + previous.component[2], 0);
    }
    AnsweredColour white;
    ASSERT_TRUE(ParseAnsweredColour("rgb:ffff/ffff/ffff", white));
    char text[kColourTextMax + 1];
    DarkenedColourText(white, 2000, 1000, text);  // brighter than at start: the answer, no more
    EXPECT_STREQ(text, "rgb:ffff/ffff/ffff");
}

TEST(TerminalColours, EachSlotIsSetByItsOwnOsc) {
    const std::pair<int, std::string> cases[] = {
        {0, "\x1b]10;rgb:1/2/3\x1b\\"},   {1, "\x1b]11;rgb:1/2/3\x1b\\"},    {2, "\x1b]4;0;rgb:1/2/3\x1b\\"},
        {11, "\x1b]4;9;rgb:1/2/3\x1b\\"}, {17, "\x1b]4;15;rgb:1/2/3\x1b\\"},
    };
    for (const auto& [slot, expected] : cases) {
        const ColourSetBytes set = ColourSet(slot, "rgb:1/2/3");
        EXPECT_EQ(std::string(set.bytes, set.count), expected);
    }
    const ColourSetBytes longest = ColourSet(17, "rgb:ffff/ffff/ffff");
    EXPECT_EQ(longest.count, kColourSetBytesMax);
    EXPECT_FALSE(longest.refused);

    const ColourSetsBytes sets = AnsweredColourSets(AnsweredColoursOf(AllAnswered()));
    const std::string all(sets.bytes, sets.count);
    EXPECT_EQ(all.find("\x1b]10;rgb:0000/0000/0000\x1b\\\x1b]11;rgb:ffff/ffff/ffff\x1b\\\x1b]4;0;"), 0u);
    EXPECT_NE(all.find("\x1b]4;9;rgb:ff/00/00\x1b\\\x1b]4;10;"), std::string::npos);
    EXPECT_EQ(AnsweredColourSets(AnsweredColours{}).count, 0u);
}

// --- The presenter with the terminal's colours ----------------------------------------------------

int Count(const std::string& text, const std::string& piece) {
    int count = 0;
    for (std::size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) ++count;
    return count;
}

class MirrorTest : public ::testing::Test {
protected:
    void Start(bool answered = true, bool konsole = false) {
        VgaReset();
        PresenterSetup setup;
        setup.output = {this, &MirrorTest::Write};
        setup.clock = {this, [](void* user) { return static_cast<MirrorTest*>(user)->nowUs; }};
        if (answered) setup.terminalColours = AnsweredColoursOf(AllAnswered());
        if (konsole) {
            setup.terminalColours.setForm = ColourSetForm::hash;
            setup.terminalColours.mirror = ColourMirrorForm::defaultsPaced;
        }
        PresenterStart(setup);
    }
    std::string Present() {
        frame.clear();
        PresenterPresent();
        return frame;
    }
    static void Write(void* user, const char* bytes, std::size_t byteCount) {
        static_cast<MirrorTest*>(user)->frame.append(bytes, byteCount);
    }
    // One step of a fade: every DAC level down by one.
    static void DarkenDac() {
        for (auto& rgb : VgaStateForTests().dac) {
            for (std::uint8_t& level : rgb) level = static_cast<std::uint8_t>(level > 0 ? level - 1 : 0);
        }
    }
    static void ClearScreen() {
        for (int cell = 0; cell < 80 * 25; ++cell) VgaStoreWord(VgaTextSegment(), cell * 2, 0x0720);
    }
    std::string frame;
    std::uint64_t nowUs = 1000000;
};

TEST_F(MirrorTest, DacStepsSetTheColoursUntilTheClearSetsThemBack) {
    Start();
    EXPECT_EQ(Count(Present(), "\x1b]"), 0) << "the DAC as at start";
    for (int step = 1; step <= 3; ++step) {
        DarkenDac();
        const std::string bytes = Present();
        EXPECT_EQ(Count(bytes, "\x1b]"), 18);
        EXPECT_EQ(Count(bytes, "\x1b]4;"), 16);
        EXPECT_EQ(Count(bytes, "\x1b]11;rgb:ffff/ffff/ffff"), 0);
        EXPECT_NE(PresenterLeftStates() & kTermStateColours, 0u);
    }
    // The same DAC again (the cursor moved): nothing to set.
    VgaStateForTests().cursorRow = 3;
    EXPECT_EQ(Count(Present(), "\x1b]"), 0);

    DarkenDac();
    ClearScreen();
    const std::string clear = Present();
    const ColourSetsBytes sets = AnsweredColourSets(AnsweredColoursOf(AllAnswered()));
    const std::string answered(sets.bytes, sets.count);
    const std::size_t at = clear.find(answered);
    ASSERT_NE(at, std::string::npos);
    EXPECT_EQ(Count(clear, "\x1b]"), 18);
    EXPECT_GE(Count(clear.substr(0, at), " "), 80 * 25) << "set back behind the clear's blanks";
    EXPECT_EQ(PresenterLeftStates() & kTermStateColours, 0u);

    DarkenDac();  // the fade-in and every fade after: the cells' own colours only
    EXPECT_EQ(Count(Present(), "\x1b]"), 0);
}

// A program that clears the terminal first sends no colour at all; a terminal that did not
// answer is sent none either.
TEST_F(MirrorTest, NoColourIsSetBeforeAFirstClearNorWithoutAnswers) {
    Start();
    ClearScreen();
    EXPECT_EQ(Count(Present(), "\x1b]"), 0);
    DarkenDac();
    EXPECT_EQ(Count(Present(), "\x1b]"), 0);

    Start(false);
    DarkenDac();
    EXPECT_EQ(Count(Present(), "\x1b]"), 0);
    EXPECT_EQ(PresenterLeftStates() & kTermStateColours, 0u);
}

// After a frame was lost (or the program was stopped, the terminal restored meanwhile), the
// colours are set again for the DAC as it is, with no step of its own.
TEST_F(MirrorTest, ALostFrameSetsTheColoursAgain) {
    Start();
    DarkenDac();
    const std::string step = Present();
    PresenterInvalidate();
    const std::string again = Present();
    EXPECT_EQ(Count(again, "\x1b]"), 18);
    const auto sets = [](const std::string& bytes) { return bytes.substr(0, bytes.rfind("\x1b\\")); };
    EXPECT_EQ(sets(step), sets(again));
}

// Konsole: the default colours alone, in the # form, at most one set of them a pace, the latest step
// sent once the pace has passed (a frame runs for it though nothing else changed); the clear's set
// back waits for the pace too, behind the clear's black.
TEST_F(MirrorTest, KonsoleGetsPacedSetsOfItsDefaultColoursInTheHashForm) {
    Start(true, true);
    EXPECT_EQ(Count(Present(), "\x1b]"), 0) << "the DAC as at start";
    DarkenDac();
    const std::string first = Present();
    EXPECT_EQ(Count(first, "\x1b]"), 2);
    EXPECT_EQ(first.find("\x1b]10;#000000\x1b\\\x1b]11;#f"), first.find("\x1b]"));
    nowUs += 20000;
    DarkenDac();
    EXPECT_EQ(Count(Present(), "\x1b]"), 0) << "too soon after the last";
    nowUs += kMirrorPaceUs;
    const std::string late = Present();  // nothing changed but the time
    EXPECT_EQ(Count(late, "\x1b]"), 2);
    EXPECT_EQ(Count(Present(), "\x1b]"), 0);

    ClearScreen();
    nowUs += 1000;
    EXPECT_EQ(Count(Present(), "\x1b]"), 0) << "the set back waits for the pace";
    EXPECT_NE(PresenterLeftStates() & kTermStateColours, 0u);
    nowUs += kMirrorPaceUs;
    EXPECT_NE(Present().find("\x1b]10;#000000\x1b\\\x1b]11;#ffffff\x1b\\"), std::string::npos);
    EXPECT_EQ(PresenterLeftStates() & kTermStateColours, 0u);
}

TEST(TerminalColours, TheHashFormIsTheSameColourInEightBits) {
    AnsweredColour colour;
    ASSERT_TRUE(ParseAnsweredColour("rgb:fcfc/2323/0a0a", colour));
    char text[kColourTextMax + 1];
    DarkenedColourText(colour, 1, 1, text, ColourSetForm::hash);
    EXPECT_STREQ(text, "#fc230a");
    DarkenedColourText(colour, 1, 2, text, ColourSetForm::hash);
    EXPECT_STREQ(text, "#7e1105");
    ASSERT_TRUE(ParseAnsweredColour("rgb:f/80/123", colour));
    DarkenedColourText(colour, 1, 1, text, ColourSetForm::hash);
    EXPECT_STREQ(text, "#ff8012");
    AnsweredColours colours = AnsweredColoursOf(AllAnswered());
    colours.setForm = ColourSetForm::hash;
    colours.mirror = ColourMirrorForm::defaultsPaced;
    const ColourSetsBytes sets = AnsweredColourSets(colours);
    EXPECT_EQ(std::string(sets.bytes, sets.count), "\x1b]10;#000000\x1b\\\x1b]11;#ffffff\x1b\\");
}

}  // namespace
