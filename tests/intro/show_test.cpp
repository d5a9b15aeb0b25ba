#include "intro/show.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "intro/fader.h"
#include "intro/logos.h"
#include "platform/adapter.h"
#include "platform/console.h"
#include "platform/host_seam.h"
#include "platform/pacing.h"
#include "support/headless.h"
#include "tests/intro/frames.h"

namespace {
constexpr std::int16_t kRepeatCounts[] = {40, 33, 27, 22, 18, 15, 12, 10, 8, 6, 5, 4, 3, 2, 1};
constexpr std::uint64_t kSecondUs = 1000000;

std::uint16_t Cell(int column, int row) {  // console positions, from 1
    return VgaLoadWord(kColourTextSegment, ((row - 1) * 80 + (column - 1)) * 2);
}

std::string Text(int column, int row, std::size_t count) {
    std::string text;
    for (std::size_t i = 0; i < count; ++i) {
        text += static_cast<char>(LowByte(Cell(column + static_cast<int>(i), row)));
    }
    return text;
}

// The attribute of a run of cells, or -1 if they differ.
int UniformAttribute(int column, int row, std::size_t count) {
    const int first = HighByte(Cell(column, row));
    for (std::size_t i = 1; i < count; ++i) {
        if (HighByte(Cell(column + static_cast<int>(i), row)) != first) return -1;
    }
    return first;
}

bool IsGoto(const BiosRequest& request, int column) {  // a cursor move to a column, from 1
    return request.ax == 0x0200 && LowByte(request.dx) == column - 1;
}

std::vector<std::uint16_t> CursorShapesSet() {
    std::vector<std::uint16_t> shapes;
    for (const BiosRequest& request : VgaState().biosLog) {
        if (request.ax == 0x0100) shapes.push_back(request.cx);
    }
    return shapes;
}

class ShowTest : public ::testing::Test {
protected:
    void SetUp() override { IntroReset(); }
    void TearDown() override { IntroReset(); }
};

TEST_F(ShowTest, TheSweepMakesFifteenEverQuickerPassesOfLightAndDimLines) {
    PlatStartHeadless();
    const std::uint64_t startUs = PlatNowUs();
    RunSweep();
    const std::uint64_t sweepUs = PlatNowUs() - startUs;
    EXPECT_GE(sweepUs, 3 * kSecondUs);
    EXPECT_LE(sweepUs, 5 * kSecondUs);

    // Every single write starts with a move to column 20. The rows of those moves come in runs of
    // 3 x r (one light or dim step), in the order of a pass: 2, 3 2, 4 3, ... 12 11, 12.
    std::vector<int> expectedRuns;  // row and length, alternately
    for (const std::int16_t repeat : kRepeatCounts) {
        expectedRuns.insert(expectedRuns.end(), {2, 3 * repeat});
        for (int row = 3; row <= 12; ++row)
            expectedRuns.insert(expectedRuns.end(), {row, 3 * repeat, row - 1, 3 * repeat});
        expectedRuns.insert(expectedRuns.end(), {12, 3 * repeat});
    }
    std::vector<int> runs;
    std::size_t writes = 0;
    for (const BiosRequest& request : VgaState().biosLog) {
        if (!IsGoto(request, 20)) continue;
        ++writes;
        const int row = HighByte(request.dx) + 1;
        if (!runs.empty() && runs[runs.size() - 2] == row) {
            ++runs.back();
        } else {
            runs.insert(runs.end(), {row, 1});
        }
    }
    EXPECT_EQ(writes, 13596U);
    EXPECT_EQ(runs, expectedRuns);

    // Every row ends the sweep written in black, so nothing of it shows on a black background.
    for (std::size_t k = 0; k < kSweepLogoLineCount; ++k) {
        const int row = static_cast<int>(k) + 2;
        const std::size_t length = std::strlen(SweepLogo[k]);
        EXPECT_EQ(Text(20, row, length), SweepLogo[k]) << "row " << row;
        EXPECT_EQ(UniformAttribute(20, row, length), 0x00) << "row " << row;
        EXPECT_EQ(Text(20 + static_cast<int>(length), row, 5), "     ") << "row " << row;
    }
    EXPECT_EQ(ConState().attribute, 0x00);
}

// What one row shows, frame after frame.
struct RowWatch {
    int row = 12;
    const char* text = nullptr;
    std::vector<std::string> texts;
    std::vector<int> attributes;
};

void WatchRow(void* user) {
    auto& watch = *static_cast<RowWatch*>(user);
    const std::size_t length = std::strlen(watch.text);
    watch.texts.push_back(Text(20, watch.row, length));
    watch.attributes.push_back(UniformAttribute(20, watch.row, length));
}

TEST_F(ShowTest, LightAndDimLinesStepThroughTheirColoursWithTheTextUnchanged) {
    using SweepLine = void (*)(std::int16_t, std::int16_t, const char*, std::int16_t);
    struct Case {
        const char* name;
        SweepLine sweep;
        std::vector<int> attributes;  // as seen frame after frame, repeats dropped
    };
    const Case cases[] = {
        {"light", SweepLightLine, {0x08, 0x07, 0x0F}},
        {"dim", SweepDimLine, {0x07, 0x08, 0x00}},
    };
    const char* line = SweepLogo[kSweepLogoLineCount - 1];  // the one with percent signs
    const std::size_t length = std::strlen(line);
    // Enough writes for each colour to stay up for at least three frames.
    const auto repeat = static_cast<std::int16_t>(3 * kFramePeriodUs * 1000 / (length * kConCharacterCostNs) + 1);
    for (const Case& c : cases) {
        PlatStartHeadless();
        RowWatch watch;
        watch.text = line;
        HeadlessHost().onPresent = WatchRow;
        HeadlessHost().onPresentUser = &watch;
        c.sweep(20, 12, line, repeat);
        WatchRow(&watch);

        std::vector<int> seen;
        for (std::size_t i = 0; i < watch.texts.size(); ++i) {
            if (watch.texts[i] == std::string(length, ' ')) continue;  // before the first write
            EXPECT_EQ(watch.texts[i], line) << c.name << " frame " << i;
            if (seen.empty() || seen.back() != watch.attributes[i]) seen.push_back(watch.attributes[i]);
        }
        EXPECT_EQ(seen, c.attributes) << c.name;
        EXPECT_EQ(ConState().attribute, c.attributes.back()) << c.name;
        std::size_t writes = 0;
        for (const BiosRequest& request : VgaState().biosLog)
            if (IsGoto(request, 20)) ++writes;
        EXPECT_EQ(writes, 3U * static_cast<std::size_t>(repeat)) << c.name;
    }
}

TEST_F(ShowTest, NoRepeatsWriteNothing) {
    for (const std::int16_t repeat : {std::int16_t{0}, std::int16_t{-5}}) {
        PlatStartHeadless();
        SweepLightLine(20, 2, SweepLogo[0], repeat);
        SweepDimLine(20, 2, SweepLogo[0], repeat);
        EXPECT_TRUE(VgaState().biosLog.empty()) << repeat;
        EXPECT_EQ(Text(20, 2, 10), std::string(10, ' ')) << repeat;
    }
}

// The screen the show leaves: the wide logo in dark grey from column 2, row 2, the credits from
// column 3, row 14, and blanks everywhere else, all on the background found at start.
TEST_F(ShowTest, TheFinalScreenHoldsTheWideLogoAndTheCredits) {
    for (const std::uint8_t startAttribute : {std::uint8_t{0x07}, std::uint8_t{0x17}}) {
        PlatStartHeadless({ScriptedKey{0, HostCharacter('x')}});
        VgaStoreWord(kColourTextSegment, 0, MakeWord(startAttribute, ' '));
        ConInit();
        const Palette startDac = CurrentDac();
        const std::uint8_t background = startAttribute & 0x70;
        RunIntro();

        std::vector<std::uint16_t> expected(80 * 25, MakeWord(startAttribute, ' '));
        const auto put = [&](int column, int row, const char* text, int colour) {
            for (std::size_t i = 0; text[i] != '\0'; ++i) {
                expected[static_cast<std::size_t>((row - 1) * 80 + column - 1) + i] =
                    MakeWord(static_cast<std::uint8_t>(background | colour), static_cast<std::uint8_t>(text[i]));
            }
        };
        for (std::size_t k = 0; k < kWideLogoLineCount; ++k) put(2, static_cast<int>(k) + 2, WideLogo[k], 8);
        put(3, 14, "c", 10);
        put(4, 14, "oded ", 2);
        put(9, 14, "b", 10);
        put(10, 14, "y ", 2);
        put(12, 14, "Z", 10);
        put(13, 14, "orvak   ", 2);
        for (int row = 1; row <= 25; ++row) {
            for (int column = 1; column <= 80; ++column) {
                ASSERT_EQ(Cell(column, row), expected[static_cast<std::size_t>((row - 1) * 80 + column - 1)])
                    << "column " << column << ", row " << row << ", start attribute " << int{startAttribute};
            }
        }
        EXPECT_EQ(VgaState().cursorColumn + 1, 21);  // behind the last blank of the credits
        EXPECT_EQ(VgaState().cursorRow + 1, 14);
        EXPECT_EQ(VgaState().cursorShape, 0x2000);
        EXPECT_TRUE(SamePalette(CurrentDac(), startDac));
        EXPECT_EQ(Fader().fadeTable, nullptr);
    }
}

// The show as a user sees it, frame by frame.
struct ShowWatch {
    FrameLog log;
    std::vector<bool> wideLogoShown;  // per frame
    std::vector<bool> sweepLit;       // per frame: some sweep cell in a colour other than black
};

void WatchShow(void* user) {
    auto& watch = *static_cast<ShowWatch*>(user);
    RecordFrame(&watch.log);
    watch.wideLogoShown.push_back(Cell(3, 3) == MakeWord(0x08, static_cast<std::uint8_t>(WideLogo[1][1])));
    bool lit = false;
    for (int row = 2; row <= 12 && !lit; ++row) {
        for (int column = 20; column <= 61 && !lit; ++column) {
            const std::uint16_t cell = Cell(column, row);
            lit = LowByte(cell) != ' ' && (HighByte(cell) & 0x0F) != 0 && (HighByte(cell) & 0x0F) != 8;
        }
    }
    watch.sweepLit.push_back(lit);
}

TEST_F(ShowTest, PaletteAndCursorAlongTheShow) {
    PlatStartHeadless({ScriptedKey{0, HostCharacter('x')}});
    const Palette startDac = CurrentDac();
    ShowWatch watch;
    HeadlessHost().onPresent = WatchShow;
    HeadlessHost().onPresentUser = &watch;
    RunIntro();
    const std::vector<Frame>& frames = watch.log.frames;
    ASSERT_EQ(watch.log.table.size(), kFadeTablePalettes);
    const Palette& darkest = watch.log.table[55];

    // Four fades of 56 palettes each, then the restore.
    EXPECT_EQ(CountRequests(0x1012), 4U * 56U + 1U);
    EXPECT_EQ(CountRequests(0x1017), 2U);
    const std::vector<Frame> shown = FramesAfterDacWrites(watch.log);
    ASSERT_EQ(shown.size(), 4U * 56U);
    std::vector<int> expected;
    for (int fade = 0; fade < 4; ++fade) {
        for (int k = 0; k < 56; ++k) expected.push_back(fade % 2 == 0 ? k : 55 - k);
    }
    EXPECT_EQ(TableIndices(watch.log, shown, 63), expected);

    // The sweep runs between the second and the third fade in the full palette; the wide logo first
    // shows while the palette is dark.
    const std::uint64_t sweepUs = shown[112].atUs - shown[111].atUs;
    EXPECT_GE(sweepUs, 3 * kSecondUs);
    EXPECT_LE(sweepUs, 5 * kSecondUs);
    bool wideSeen = false;
    std::size_t litFrames = 0;
    for (std::size_t i = 0; i < frames.size(); ++i) {
        if (watch.sweepLit[i]) {
            ++litFrames;
            EXPECT_TRUE(SamePalette(frames[i].dac, startDac)) << "frame " << i;
            EXPECT_EQ(frames[i].dacWrites, 112U) << "frame " << i;
        }
        if (watch.wideLogoShown[i] && !wideSeen) {
            wideSeen = true;
            EXPECT_TRUE(SamePalette(frames[i].dac, darkest)) << "frame " << i;
            EXPECT_EQ(frames[i].dacWrites, 168U) << "frame " << i;
        }
        EXPECT_EQ(frames[i].cursorShape, 0x2000) << "frame " << i;  // hidden until the credits
    }
    EXPECT_TRUE(wideSeen);
    EXPECT_GT(litFrames, 3 * 70U);  // the sweep is seen moving for seconds

    // Hidden at the start of DosFadeOut and again after the clear, the normal underline cursor while
    // the credits are written, hidden from then on.
    const std::vector<BiosRequest>& requests = VgaState().biosLog;
    ASSERT_GE(requests.size(), 2U);
    EXPECT_EQ(requests[0].ax, 0x1017);
    EXPECT_EQ(requests[1].ax, 0x0100);
    EXPECT_EQ(CursorShapesSet(), (std::vector<std::uint16_t>{0x2000, 0x2000, 0x0607, 0x2000}));
    std::vector<std::string> tail;  // the cursor requests and the move to the credits, in order
    for (const BiosRequest& request : requests) {
        if (request.ax == 0x0100) tail.push_back(request.cx == 0x0607 ? "shown" : "hidden");
        if (request.ax == 0x0200 && request.dx == MakeWord(13, 2)) tail.push_back("credits");
    }
    EXPECT_EQ(tail, (std::vector<std::string>{"hidden", "hidden", "shown", "credits", "hidden"}));
}

TEST_F(ShowTest, AKeyTypedAtAnyTimeEndsTheWaitOnceTheWideLogoHasFadedIn) {
    struct Case {
        const char* when;
        std::uint64_t keyAtUs;
    };
    const Case cases[] = {
        {"before the show", 0},
        {"during the first fade", kSecondUs / 2},
        {"during the sweep", 3 * kSecondUs},
        {"long after", 30 * kSecondUs},
    };
    for (const Case& c : cases) {
        PlatStartHeadless({ScriptedKey{c.keyAtUs, HostCharacter('x')}});
        FrameLog log;
        RecordFrames(log);
        RunIntro();
        const std::uint64_t endUs = PlatNowUs();
        EXPECT_EQ(HeadlessHost().nextKey, 1U) << c.when;

        const std::vector<Frame> shown = FramesAfterDacWrites(log);
        ASSERT_GE(shown.size(), 4U * 56U) << c.when;             // and the restore, if a frame showed it
        const std::uint64_t fadedInUs = shown[4 * 56 - 1].atUs;  // the last palette of the last fade-in
        EXPECT_GE(fadedInUs, 6 * kSecondUs) << c.when;           // the whole show before the key wait
        EXPECT_LE(fadedInUs, 8 * kSecondUs) << c.when;
        const std::uint64_t readyUs = std::max(fadedInUs, c.keyAtUs);
        EXPECT_GE(endUs, readyUs) << c.when;
        EXPECT_LT(endUs, readyUs + kFramePeriodUs) << c.when;
    }
}

TEST_F(ShowTest, AnExtendedKeyEndsTheWaitOnItsFirstCode) {
    PlatStartHeadless({ScriptedKey{0, HostExtended(72)}});
    RunIntro();
    EXPECT_EQ(ConState().pendingScanCode, 72);  // the second code stays unread
    EXPECT_EQ(Cell(3, 14), MakeWord(0x0A, 'c'));
}
}  // namespace
