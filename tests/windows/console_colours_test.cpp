#include "host/windows/console_colours.h"

#include <gtest/gtest.h>

#include "platform/adapter.h"
#include "platform/text_mode.h"

namespace {

// A console's own table, not the VGA's colours: its blue is 0, 55, 218.
constexpr std::uint32_t kFound[kWinColours] = {
    WinColourRef(12, 12, 12),    WinColourRef(0, 55, 218),   WinColourRef(19, 161, 14),   WinColourRef(58, 150, 221),
    WinColourRef(197, 15, 31),   WinColourRef(136, 23, 152), WinColourRef(193, 156, 0),   WinColourRef(204, 204, 204),
    WinColourRef(118, 118, 118), WinColourRef(59, 120, 255), WinColourRef(22, 198, 12),   WinColourRef(97, 214, 214),
    WinColourRef(231, 72, 86),   WinColourRef(180, 0, 158),  WinColourRef(249, 241, 165), WinColourRef(242, 242, 242),
};

struct Tables {
    DacColour start[kWinColours];
    DacColour now[kWinColours];
    std::uint32_t table[kWinColours] = {};
};

Tables AtStart() {
    VgaReset();
    Tables tables;
    WinTextColoursNow(tables.start);
    WinTextColoursNow(tables.now);
    return tables;
}

TEST(WinColours, TheTextColoursAreThoseOfThePaletteRegisters) {
    Tables tables = AtStart();
    EXPECT_EQ(tables.start[6].red, 42);  // brown, through register 20
    EXPECT_EQ(tables.start[6].green, 21);
    EXPECT_EQ(tables.start[14].blue, 21);  // yellow, register 62
}

TEST(WinColours, ThePaletteAsAtTheStartKeepsTheTableFound) {
    Tables tables = AtStart();
    WinColourTableFor(kFound, tables.start, tables.now, tables.table);
    for (int colour = 0; colour < kWinColours; ++colour) EXPECT_EQ(tables.table[colour], kFound[colour]) << colour;
}

TEST(WinColours, AFadeScalesTheColoursFoundAndEndsInBlack) {
    Tables tables = AtStart();
    for (DacColour& colour : tables.now)
        colour = {static_cast<std::uint8_t>(colour.red / 2), static_cast<std::uint8_t>(colour.green / 2),
                  static_cast<std::uint8_t>(colour.blue / 2)};
    WinColourTableFor(kFound, tables.start, tables.now, tables.table);
    EXPECT_EQ(tables.table[7], WinColourRef(102, 102, 102));  // 204 * 21 / 42: light grey is 42 on the DAC
    // Blue is 0, 0, 42 on the DAC: the green of the blue found follows its blue down.
    EXPECT_EQ(tables.table[1], WinColourRef(0, 28, 109));
    for (DacColour& colour : tables.now) colour = {};
    WinColourTableFor(kFound, tables.start, tables.now, tables.table);
    EXPECT_EQ(tables.table[0], kFound[0]) << "black on the DAC throughout: the console's own black";
    for (int colour = 1; colour < kWinColours; ++colour) EXPECT_EQ(tables.table[colour], 0u) << colour;
}

TEST(WinColours, AComponentThatWasDarkTakesTheDacLevelAndNoneExceedsFull) {
    Tables tables = AtStart();
    tables.now[1] = {63, 0, 63};  // blue made magenta: its red was 0, its blue is brighter than at the start
    WinColourTableFor(kFound, tables.start, tables.now, tables.table);
    EXPECT_EQ(tables.table[1], WinColourRef(255, 83, 255));  // green 55 follows blue's 42 -> 63
}

}  // namespace
