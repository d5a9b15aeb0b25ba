/*
 * Drives the emulated video adapter the way a DOS program would, through BIOS video requests, port
 * reads and stores to text memory, and compares the resulting AdapterState with known values. The
 * fixture restarts the headless platform before each test, so that memory, palette, request log
 * and clock begin from the same state. Small tests pin down single requests; the later ones feed
 * random or extreme arguments and compare the adapter with a simple model or with its permitted
 * ranges.
 */
#include "platform/adapter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "platform/pacing.h"
#include "support/headless.h"

namespace {
// Row and column count from 0 and a cell takes two bytes, so the last cell of the screen, (24,
// 79), is at offset (24 * 80 + 79) * 2 = 3998.
std::uint16_t CellAt(int row, int column) { return VgaLoadWord(kColourTextSegment, (row * 80 + column) * 2); }

// Returns the registers as the request left them, which is how tests read answers. It sets no
// table pointer, so requests that transfer a block fill in their own VideoRegisters.
VideoRegisters Request(std::uint16_t ax, std::uint16_t bx = 0, std::uint16_t cx = 0, std::uint16_t dx = 0) {
    VideoRegisters regs;
    regs.ax = ax;
    regs.bx = bx;
    regs.cx = cx;
    regs.dx = dx;
    VgaInt10(regs);
    return regs;
}

class AdapterTest : public ::testing::Test {
protected:
    void SetUp() override { PlatStartHeadless(); }
};

TEST_F(AdapterTest, StartsAsAtTheDosPrompt) {
    const AdapterState& state = VgaState();
    EXPECT_EQ(state.videoMode, 3);
    EXPECT_EQ(state.columns, 80);
    EXPECT_EQ(state.rows, 25);
    EXPECT_EQ(CellAt(0, 0), 0x0720);
    EXPECT_EQ(CellAt(24, 79), 0x0720);
    // The screen already holds blanks, yet no cell counts as written until something stores to it;
    // a mode set does mark its cells.
    EXPECT_FALSE(state.cellWritten[0]);
}

TEST_F(AdapterTest, StandardPaletteThroughTheAttributeRegisters) {
    struct Case {
        std::uint8_t colour;
        DacColour expected;
    };
    const Case cases[] = {
        {0, {0, 0, 0}},    {1, {0, 0, 42}},    {6, {42, 21, 0}},   {7, {42, 42, 42}},
        {8, {21, 21, 21}}, {10, {21, 63, 21}}, {14, {63, 63, 21}}, {15, {63, 63, 63}},
    };
    for (const Case& c : cases) {
        // The colour passes through a palette register first: colour 6 selects DAC register 20,
        // not register 6.
        const DacColour got = VgaTextColour(c.colour);
        EXPECT_EQ(got.red, c.expected.red) << int(c.colour);
        EXPECT_EQ(got.green, c.expected.green) << int(c.colour);
        EXPECT_EQ(got.blue, c.expected.blue) << int(c.colour);
    }
    for (std::size_t reg = 64; reg < kDacRegisters; ++reg) EXPECT_EQ(VgaState().dac[reg][0], 0);
}

TEST_F(AdapterTest, ModeSetBlanksTheScreenAndHomesTheCursor) {
    VgaStoreWord(kColourTextSegment, 0, 0x1E41);
    // Moves the cursor to row 10, column 5, so that the mode set has something to home.
    Request(0x0200, 0, 0, 0x0A05);
    Request(0x0003);
    EXPECT_EQ(CellAt(0, 0), 0x0720);
    EXPECT_EQ(VgaState().cursorRow, 0);
    EXPECT_EQ(VgaState().cursorShape, 0x0607);
    EXPECT_EQ(VgaState().modeSetCount, 1U);
    // Cell 1999 is the last of 80 * 25, so the blanking has reached the end of the screen.
    EXPECT_TRUE(VgaState().cellWritten[1999]);
}

TEST_F(AdapterTest, ModeSetWithBitSevenKeepsTextMemory) {
    VgaStoreWord(kColourTextSegment, 0, 0x1E41);
    Request(0x0083);
    EXPECT_EQ(CellAt(0, 0), 0x1E41);
    // 0x83 is mode 3 with bit 7 set; the bit is not part of the mode reported.
    EXPECT_EQ(VgaState().videoMode, 3);
}

// The row count is the scan lines divided by the font height, rounded down: 400 / 16 = 25, 350 / 8
// = 43 and 350 / 16 = 21.
TEST_F(AdapterTest, RowsFollowScanLinesAndFont) {
    struct Case {
        std::vector<std::uint16_t> axBeforeMode;  // requests issued before the mode set
        std::vector<std::uint16_t> axAfterMode;
        int rows;
    };
    const Case cases[] = {
        {{}, {}, 25},
        {{}, {0x1114}, 25},
        {{}, {0x1112}, 50},        // 400 lines / 8
        {{0x1201}, {0x1112}, 43},  // 350 lines selected first
        {{0x1201}, {0x1114}, 21},
        {{}, {0x1201, 0x1112}, 50},  // a scan-line choice only counts from the next mode set
    };
    for (const Case& c : cases) {
        // A scan-line choice outlives the request that made it, so each case needs a fresh
        // adapter.
        PlatStartHeadless();
        for (std::uint16_t ax : c.axBeforeMode) Request(ax, 0x0030);
        Request(0x0003);
        // The scan-line request is told apart by 0x30 in BL; the font requests take 0 there.
        for (std::uint16_t ax : c.axAfterMode) Request(ax, (ax >> 8) == 0x12 ? 0x0030 : 0);
        EXPECT_EQ(VgaState().rows, c.rows);
    }
}

TEST_F(AdapterTest, MonoModeUsesTheMonoWindow) {
    Request(0x0007);
    EXPECT_EQ(VgaTextSegment(), kMonoTextSegment);
    VgaStoreWord(kMonoTextSegment, 0, 0x0741);
    EXPECT_EQ(VgaTextMemory()[0], 0x41);
}

TEST_F(AdapterTest, DacBlocksKeepSixBits) {
    // The levels are masked, not clamped: 0xFF becomes 0x3F, but 0x40 becomes 0. The table covers
    // just the two registers that exist from 254 on, so a load that honoured the count of 10 would
    // read past its end.
    std::uint8_t table[6] = {0xFF, 0x40, 0x3F, 1, 2, 3};
    VideoRegisters write;
    write.ax = 0x1012;
    write.bx = 254;
    write.cx = 10;  // runs past register 255: only two are loaded
    write.esdx = table;
    VgaInt10(write);
    std::uint8_t back[6] = {};
    VideoRegisters read;
    read.ax = 0x1017;
    read.bx = 254;
    read.cx = 2;
    read.esdx = back;
    VgaInt10(read);
    const std::uint8_t expected[6] = {0x3F, 0x00, 0x3F, 1, 2, 3};
    EXPECT_EQ(0, std::memcmp(back, expected, sizeof expected));
}

TEST_F(AdapterTest, RequestsAreLoggedInOrder) {
    Request(0x0003);
    Request(0x1202, 0x0030);
    Request(0x0200, 0x0000, 0, 0x1A00);
    const std::vector<BiosRequest>& log = VgaState().biosLog;
    ASSERT_EQ(log.size(), 3U);
    EXPECT_EQ(log[0].ax, 0x0003);
    EXPECT_EQ(log[1].ax, 0x1202);
    EXPECT_EQ(log[1].bx, 0x0030);
    EXPECT_EQ(log[2].dx, 0x1A00);
    EXPECT_EQ(VgaState().cursorRow, 26);  // off the screen: hidden, but kept
}

TEST_F(AdapterTest, CursorReadBackAndCellUnderCursor) {
    VgaStoreWord(kColourTextSegment, (3 * 80 + 4) * 2, 0x9F58);
    Request(0x0200, 0, 0, 0x0304);
    // DX carries the row in its high byte and the column in its low byte, so 0x0304 is the cell
    // stored above, row 3, column 4.
    EXPECT_EQ(Request(0x0300).dx, 0x0304);
    EXPECT_EQ(Request(0x0800).ax, 0x9F58);
    // The answer packs 80 columns (0x50) in the high byte and mode 3 in the low one.
    EXPECT_EQ(Request(0x0F00).ax, 0x5003);
}

TEST_F(AdapterTest, StatusPortWaitsForTheNextRetrace) {
    HeadlessHost().nowUs = kRetracePulseUs + 10;  // just after a pulse
    const std::uint8_t status = VgaReadPort(0x3DA);
    EXPECT_NE(status & 0x08, 0);
    // The read itself moved the clock on to the start of the second frame, frame 1 counting from
    // 0.
    EXPECT_EQ(PlatNowUs() / kFramePeriodUs, 1U);
    EXPECT_TRUE(PlatInRetrace());
    // Inside the pulse the read answers at once.
    const std::uint64_t before = PlatNowUs();
    // A read that waited for yet another pulse would cost a whole frame, which the time limit
    // below rules out.
    EXPECT_NE(VgaReadPort(0x3DA) & 0x08, 0);
    EXPECT_LT(PlatNowUs() - before, kRetracePulseUs);
    EXPECT_EQ(VgaReadPort(0x3C0), 0xFF);
}

// Whatever the offsets, stores land exactly where a bounds-checked store would, and no other part
// of the adapter changes.
TEST_F(AdapterTest, NoAccessReachesOutsideTextMemory) {
    // The fixed seed makes a failure repeatable.
    std::mt19937_64 random(20261222);
    std::vector<std::uint8_t> model(VgaState().colourText, VgaState().colourText + kTextWindowBytes);
    std::vector<std::uint8_t> monoBefore(VgaState().monoText, VgaState().monoText + kTextWindowBytes);
    std::uniform_int_distribution<std::int64_t> offsets(-70000, 70000);
    for (int i = 0; i < 20000; ++i) {
        const std::int64_t offset = offsets(random);
        const auto word = static_cast<std::uint16_t>(random());
        VgaStoreWord(kColourTextSegment, offset, word);
        // A word is stored whole or not at all: one whose second byte would fall outside the
        // window leaves the first byte alone too.
        if (offset >= 0 && offset + 2 <= static_cast<std::int64_t>(kTextWindowBytes)) {
            model[static_cast<std::size_t>(offset)] = LowByte(word);
            model[static_cast<std::size_t>(offset) + 1] = HighByte(word);
        }
    }
    EXPECT_EQ(0, std::memcmp(model.data(), VgaState().colourText, kTextWindowBytes));
    for (int i = 0; i < 2000; ++i) {
        // From here on the colour text is scrambled and no longer compared; the checks after the
        // loop look at its neighbours, the mono window and the palette state.
        VgaMoveWords(kColourTextSegment, offsets(random), offsets(random), offsets(random));
        VgaStoreWord(static_cast<std::uint16_t>(random()), offsets(random), 0xFFFF);
        (void)VgaLoadWord(kColourTextSegment, offsets(random));
    }
    VgaMoveWords(kColourTextSegment, 0, 2, INT64_MAX);
    VgaMoveWords(kColourTextSegment, INT64_MIN / 4, 0, 100);
    EXPECT_EQ(0, std::memcmp(monoBefore.data(), VgaState().monoText, kTextWindowBytes));
    EXPECT_EQ(VgaState().dac[63][0], 63);
    EXPECT_EQ(VgaState().paletteRegisters[6], 20);
}

// A fill stores and marks what as many single stores would, wherever it starts and however long.
TEST_F(AdapterTest, AFillIsItsStoresOneByOne) {
    std::mt19937_64 random(20270104);
    std::uniform_int_distribution<std::int64_t> offsets(-9000, 9000);
    // Counts of zero and below are included and must store nothing.
    std::uniform_int_distribution<std::int64_t> counts(-2, 5000);
    std::vector<std::uint8_t> model(VgaState().colourText, VgaState().colourText + kTextWindowBytes);
    std::vector<bool> written(VgaState().cellWritten, VgaState().cellWritten + kTextWindowBytes / 2);
    const auto fillModel = [&](std::int64_t offset, std::uint16_t word, std::int64_t count) {
        for (std::int64_t i = 0; i < count && i < 40000; ++i) {
            const std::int64_t at = offset + 2 * i;
            if (at < 0 || at + 2 > static_cast<std::int64_t>(kTextWindowBytes)) continue;
            model[static_cast<std::size_t>(at)] = LowByte(word);
            model[static_cast<std::size_t>(at) + 1] = HighByte(word);
            // At an odd offset the word spans two cells, but only the one holding its first byte
            // is marked: offset 5 marks cell 2.
            written[static_cast<std::size_t>(at / 2)] = true;
        }
    };
    for (int i = 0; i < 300; ++i) {
        const std::int64_t offset = offsets(random);
        const std::int64_t count = counts(random);
        const auto word = static_cast<std::uint16_t>(random());
        VgaFillWords(kColourTextSegment, offset, word, count);
        fillModel(offset, word, count);
    }
    EXPECT_EQ(0, std::memcmp(model.data(), VgaState().colourText, kTextWindowBytes));
    for (std::size_t cell = 0; cell < kTextWindowBytes / 2; ++cell) {
        ASSERT_EQ(VgaState().cellWritten[cell], written[cell]) << cell;
    }

    // The far ends of the ranges overflow nothing: from the lowest offset on, the longest fill
    // reaches across the whole window; from the highest, none of it.
    VgaFillWords(kColourTextSegment, INT64_MIN, 0x1111, INT64_MAX);
    VgaFillWords(kColourTextSegment, INT64_MAX - 1, 0x2222, INT64_MAX);
    // The words would go to offsets -3, -1 and 1. The one at -1 is dropped although its second
    // byte would be inside, and the last covers bytes 1 and 2, leaving offset 4 with the earlier
    // fill.
    VgaFillWords(kColourTextSegment, -3, 0x3333, 3);  // the one at offset 1 only
    EXPECT_EQ(VgaLoadWord(kColourTextSegment, 1), 0x3333);
    EXPECT_EQ(VgaLoadWord(kColourTextSegment, 4), 0x1111);
    EXPECT_EQ(VgaLoadWord(kColourTextSegment, static_cast<std::int64_t>(kTextWindowBytes) - 2), 0x1111);
}

// Any BIOS request with any register values leaves the adapter whole: the row count and the DAC
// levels stay in their ranges, and nothing is touched outside the adapter (the sanitizers watch).
TEST_F(AdapterTest, AnyBiosRequestKeepsTheAdapterWhole) {
    std::mt19937_64 random(7);
    std::uint8_t table[kPaletteBytes] = {};
    for (int i = 0; i < 20000; ++i) {
        VideoRegisters regs;
        regs.ax = static_cast<std::uint16_t>(random());
        // Half of the requests get a function number from 0 to 0x12, since fully random ones would
        // seldom hit that range.
        if (random() % 2 == 0) regs.ax = static_cast<std::uint16_t>((regs.ax & 0x00FF) | ((random() % 0x13) << 8));
        regs.bx = static_cast<std::uint16_t>(random());
        regs.cx = static_cast<std::uint16_t>(random() % 512);  // the table holds 256 registers
        regs.dx = static_cast<std::uint16_t>(random());
        regs.esdx = table;
        VgaInt10(regs);
        const AdapterState& state = VgaState();
        // These are 200, 350 and 400 scan lines divided by a font height of 8 or 16, rounded down;
        // 200 / 16 gives the 12.
        ASSERT_TRUE(state.rows == 12 || state.rows == 21 || state.rows == 25 || state.rows == 43 || state.rows == 50)
            << state.rows;
        for (std::size_t reg = 0; reg < kDacRegisters; ++reg) ASSERT_LE(state.dac[reg][1], 63);
    }
}

TEST_F(AdapterTest, MoveHandlesOverlapBothWays) {
    // Each cell holds its own index, so the checks show where a word came from.
    for (int i = 0; i < 10; ++i) VgaStoreWord(kColourTextSegment, i * 2, static_cast<std::uint16_t>(i));
    VgaMoveWords(kColourTextSegment, 2, 0, 5);  // right by one cell
    EXPECT_EQ(CellAt(0, 0), 0);
    EXPECT_EQ(CellAt(0, 1), 0);
    // Copying upwards from the first word would have overwritten the source and spread cell 0's
    // value to here.
    EXPECT_EQ(CellAt(0, 5), 4);
    VgaMoveWords(kColourTextSegment, 0, 4, 5);  // left by two cells
    // Cells 2 to 6 held 1, 2, 3, 4, 6 after the first move. Copying these from the last word down
    // would leave 6 here instead of 1.
    EXPECT_EQ(CellAt(0, 0), 1);
    EXPECT_EQ(CellAt(0, 4), 6);
    // A move that runs off the end of the window copies only what fits.
    VgaMoveWords(kColourTextSegment, static_cast<std::int64_t>(kTextWindowBytes) - 4, 0, 10);
    // Two words fit in the last four bytes, so the final cell receives cell 1, which holds 2 by
    // now.
    EXPECT_EQ(VgaLoadWord(kColourTextSegment, static_cast<std::int64_t>(kTextWindowBytes) - 2), 2);
}
}  // namespace
