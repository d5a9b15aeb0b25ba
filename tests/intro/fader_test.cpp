#include "intro/fader.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "intro/show.h"
#include "platform/adapter.h"
#include "platform/adapter_testing.h"
#include "platform/console.h"
#include "platform/heap.h"
#include "platform/pacing.h"
#include "support/headless.h"
#include "tests/intro/frames.h"

namespace {
// One fade step in whole numbers: 0 stays, 1-49 lose 1, 50-63 lose 2.
int Darkened(int value) { return value == 0 ? 0 : value < 50 ? value - 1 : value - 2; }

// Palettes one fade shows for a palette whose brightest component is `brightest`.
int StepCountFor(int brightest) {
    if (brightest <= 1) return 1;
    if (brightest < 50) return brightest;
    return brightest % 2 == 0 ? 48 + (brightest - 48) / 2 : 49 + (brightest - 49) / 2;
}

bool IsBlack(const Palette& palette) {
    for (const std::uint8_t component : palette.rgb) {
        if (component != 0) return false;
    }
    return true;
}

void SetDac(const Palette& palette) { std::memcpy(VgaStateForTests().dac, palette.rgb, kPaletteBytes); }

class FaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        PlatStartHeadless();
        IntroReset();
    }
    void TearDown() override { IntroReset(); }
};

TEST_F(FaderTest, EachPaletteIsThePreviousOneStepDarkerOverEverySixBitValue) {
    Palette start;
    for (std::size_t reg = 0; reg < kDacRegisters; ++reg) {
        const int value = static_cast<int>(reg % 64);
        start.rgb[reg * 3] = static_cast<std::uint8_t>(value);
        start.rgb[reg * 3 + 1] = static_cast<std::uint8_t>(63 - value);
        start.rgb[reg * 3 + 2] = static_cast<std::uint8_t>((value * 5) % 64);
    }
    SetDac(start);
    DosFadeOut();

    ASSERT_NE(Fader().fadeTable, nullptr);
    const Palette* table = Fader().fadeTable;
    ASSERT_EQ(Fader().fadeStepCount, 56);
    EXPECT_TRUE(SamePalette(table[0], start));
    for (int k = 1; k <= Fader().fadeStepCount; ++k) {
        for (std::size_t i = 0; i < kPaletteBytes; ++i) {
            ASSERT_EQ(table[k].rgb[i], Darkened(table[k - 1].rgb[i]))
                << "palette " << k << " byte " << i << " from " << int{table[k - 1].rgb[i]};
        }
    }
    EXPECT_TRUE(IsBlack(table[56]));
    EXPECT_FALSE(IsBlack(table[55]));
    // Behind the first all-black palette nothing is computed, and the block was zero-filled.
    for (std::size_t k = 57; k < kFadeTablePalettes; ++k) EXPECT_TRUE(IsBlack(table[k])) << k;
}

TEST_F(FaderTest, StepCountFollowsTheBrightestComponent) {
    for (int brightest = 0; brightest <= 63; ++brightest) {
        PlatStartHeadless({});
        Palette start;
        start.rgb[200 * 3 + 2] = static_cast<std::uint8_t>(brightest);  // a register no text colour uses
        start.rgb[5 * 3] = static_cast<std::uint8_t>(brightest / 2);
        SetDac(start);
        DosFadeOut();
        const int steps = Fader().fadeStepCount;
        EXPECT_EQ(steps, StepCountFor(brightest)) << "brightest component " << brightest;
        // A fade-out ends on the last palette before the first all-black one.
        ASSERT_GE(steps, 1);
        EXPECT_EQ(IsBlack(Fader().fadeTable[steps - 1]), brightest == 0) << brightest;
        EXPECT_TRUE(IsBlack(Fader().fadeTable[steps])) << brightest;
        RestorePalette();
    }
}

TEST_F(FaderTest, DosFadeOutFadesOutClearsInTheDarkAndFadesBackIn) {
    const Palette start = CurrentDac();
    constexpr std::uint16_t kFilled = 0x1E58;
    for (int offset = 0; offset < 80 * 25 * 2; offset += 2) VgaStoreWord(kColourTextSegment, offset, kFilled);
    struct Watch {
        FrameLog log;
        std::vector<bool> cleared;  // per frame: the screen has been cleared
    };
    Watch watch;
    HeadlessHost().onPresentUser = &watch;
    HeadlessHost().onPresent = [](void* user) {
        auto& seen = *static_cast<Watch*>(user);
        RecordFrame(&seen.log);
        seen.cleared.push_back(VgaLoadWord(kColourTextSegment, 2 * (12 * 80 + 40)) != kFilled);
    };
    const FrameLog& log = watch.log;
    EXPECT_EQ(DosFadeOut(), 0);

    // The palette is saved before anything else, then the cursor goes; the table is read once.
    const std::vector<BiosRequest>& requests = VgaState().biosLog;
    ASSERT_GE(requests.size(), 3U);
    EXPECT_EQ(requests[0].ax, 0x1017);
    EXPECT_EQ(requests[1].ax, 0x0100);
    EXPECT_EQ(requests[1].cx, 0x2000);
    EXPECT_EQ(CountRequests(0x1017), 2U);
    EXPECT_EQ(CountRequests(0x1012), 112U);
    for (const BiosRequest& request : requests) {
        if (request.ax == 0x1012 || request.ax == 0x1017) {
            EXPECT_EQ(request.bx, 0);
            EXPECT_EQ(request.cx, 256);
        }
    }

    const std::vector<Frame> shown = FramesAfterDacWrites(log);
    ASSERT_EQ(shown.size(), 112U);
    std::vector<int> expected;
    for (int k = 0; k < 56; ++k) expected.push_back(k);
    for (int k = 55; k >= 0; --k) expected.push_back(k);
    EXPECT_EQ(TableIndices(log, shown, 63), expected);

    // One palette per frame, each written inside the retrace pulse, with no frame skipped.
    for (std::size_t i = 0; i < shown.size(); ++i) {
        EXPECT_LT(shown[i].atUs % kFramePeriodUs, kRetracePulseUs) << i;
        if (i > 0) {
            EXPECT_EQ(shown[i].atUs / kFramePeriodUs, shown[i - 1].atUs / kFramePeriodUs + 1) << i;
        }
    }

    // The screen was cleared while the darkest palette was shown.
    std::size_t firstCleared = log.frames.size();
    for (std::size_t i = 0; i < watch.cleared.size() && firstCleared == log.frames.size(); ++i) {
        if (watch.cleared[i]) firstCleared = i;
    }
    ASSERT_LT(firstCleared, log.frames.size());
    EXPECT_EQ(log.frames[firstCleared].dacWrites, 56U);
    EXPECT_TRUE(SamePalette(log.frames[firstCleared].dac, Fader().fadeTable[55]));
    EXPECT_EQ(VgaLoadWord(kColourTextSegment, 0), 0x0720);  // blank in the console's attribute

    EXPECT_TRUE(SamePalette(CurrentDac(), start));
    EXPECT_EQ(VgaState().cursorShape, 0x2000);
    EXPECT_NE(Fader().fadeTable, nullptr);  // kept for the show's own fades
}

TEST_F(FaderTest, EveryDirectionButFadeOutFadesIn) {
    struct Case {
        std::int16_t direction;
        bool forwards;
    };
    const Case cases[] = {{FadeOut, true}, {FadeIn, false}, {2, false}, {-1, false}};
    for (const Case& c : cases) {
        PlatStartHeadless({});
        DosFadeOut();
        FrameLog log;
        RecordFrames(log);
        PlayFade(c.direction);
        const std::vector<Frame> shown = FramesAfterDacWrites(log);
        std::vector<int> expected;
        for (int k = 0; k < 56; ++k) expected.push_back(c.forwards ? k : 55 - k);
        EXPECT_EQ(TableIndices(log, shown, 63), expected) << "direction " << c.direction;
        RestorePalette();
    }
}

TEST_F(FaderTest, TheTableIsBuiltOnceAndRestoreBringsBackTheStartPalette) {
    Palette start = CurrentDac();
    start.rgb[7 * 3] = 50;  // a palette of our own, so the restore is told apart from a mode set
    SetDac(start);
    DosFadeOut();

    // A change to the DAC after the build is not picked up by later fades.
    Palette other;
    std::memset(other.rgb, 33, kPaletteBytes);
    SetDac(other);
    PlayFade(FadeOut);
    EXPECT_TRUE(SamePalette(CurrentDac(), Fader().fadeTable[55]));
    PlayFade(FadeIn);
    EXPECT_TRUE(SamePalette(CurrentDac(), start));
    EXPECT_EQ(CountRequests(0x1017), 2U);

    SetDac(other);
    RestorePalette();
    EXPECT_TRUE(SamePalette(CurrentDac(), start));
    EXPECT_EQ(Fader().fadeTable, nullptr);
    PlayFade(FadeOut);  // no table any more: nothing to show, nothing written
    EXPECT_TRUE(SamePalette(CurrentDac(), start));
}

// Out of memory: the child checks the screen from an exit handler, since the program ends inside
// DosFadeOut, and reports what it found on its standard error.
constexpr std::uint16_t kBackdrop = MakeWord(0x17, '.');
constexpr int kCursorColumn = 5;  // console positions of the cursor at start, from 1
constexpr int kCursorRow = 7;
const char kMessage[] = "ERROR: Out of memory in DosFadeOut().\n";

void ReportScreenAtExit() {
    std::string problems;
    const std::size_t messageLength = std::strlen(kMessage) - 1;
    for (int row = 1; row <= 25; ++row) {
        for (int column = 1; column <= 80; ++column) {
            const std::uint16_t cell = VgaLoadWord(kColourTextSegment, ((row - 1) * 80 + column - 1) * 2);
            std::uint16_t expected = kBackdrop;
            const auto offset = static_cast<std::size_t>(column - kCursorColumn);
            if (row == kCursorRow && column >= kCursorColumn && offset < messageLength) {
                expected = MakeWord(0x17, static_cast<std::uint8_t>(kMessage[offset]));
            }
            if (cell != expected && problems.size() < 200) {
                problems += "cell " + std::to_string(column) + "," + std::to_string(row) + "; ";
            }
        }
    }
    if (CountRequests(0x1012) != 0) problems += "the DAC was written; ";
    if (VgaState().cursorShape != 0x2000) problems += "cursor not hidden; ";
    std::fprintf(stderr, "%s\n", problems.empty() ? "only the message" : problems.c_str());
}

bool RefuseEveryRequest(std::size_t, void*) { return true; }

TEST(FaderDeathTest, OutOfMemoryWritesOnlyTheMessageAndExitsWithCodeOne) {
    EXPECT_EXIT(
        {
            PlatStartHeadless({ScriptedKey{0, HostCharacter('x')}});
            for (int offset = 0; offset < 80 * 25 * 2; offset += 2) {
                VgaStoreWord(kColourTextSegment, offset, kBackdrop);
            }
            VgaStateForTests().cursorColumn = kCursorColumn - 1;
            VgaStateForTests().cursorRow = kCursorRow - 1;
            ConInit();
            MemSetFailureHook(RefuseEveryRequest, nullptr);
            std::atexit(ReportScreenAtExit);
            RunIntro();
            std::fprintf(stderr, "the show went on\n");
            std::_Exit(3);
        },
        ::testing::ExitedWithCode(1), "^only the message\n$");
}
}  // namespace
