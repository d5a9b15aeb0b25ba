#include "host/windows/console_colours.h"

#include "platform/text_mode.h"

namespace {

std::uint8_t Component(std::uint32_t entry, int shift) { return static_cast<std::uint8_t>((entry >> shift) & 0xFF); }

// One component of a colour found, for the DAC's level of it now against its level at the start.
// A component the DAC had at 0 has no proportion of its own: it follows the colour's brightest
// component, or takes the DAC's level where the DAC lit it.
struct Proportion {
    unsigned startLevel;
    unsigned nowLevel;
};

std::uint8_t Scaled(std::uint8_t found, Proportion component, Proportion brightest) {
    Proportion p = component;
    if (p.startLevel == 0) {
        if (p.nowLevel > 0) return DacLevelTo8Bit(static_cast<std::uint8_t>(p.nowLevel));
        if (brightest.startLevel == 0) return found;  // black at the start and now
        p = brightest;
    }
    const unsigned scaled = (found * p.nowLevel + p.startLevel / 2) / p.startLevel;
    return static_cast<std::uint8_t>(scaled > 255 ? 255 : scaled);
}

std::uint32_t ScaledEntry(std::uint32_t entry, const DacColour& start, const DacColour& now) {
    const Proportion red{start.red, now.red};
    const Proportion green{start.green, now.green};
    const Proportion blue{start.blue, now.blue};
    Proportion brightest = red;
    if (green.startLevel > brightest.startLevel) brightest = green;
    if (blue.startLevel > brightest.startLevel) brightest = blue;
    return WinColourRef(Scaled(Component(entry, 0), red, brightest), Scaled(Component(entry, 8), green, brightest),
                        Scaled(Component(entry, 16), blue, brightest));
}

}  // namespace

void WinColourTableFor(const std::uint32_t (&found)[kWinColours], const DacColour (&start)[kWinColours],
                       const DacColour (&now)[kWinColours], std::uint32_t (&table)[kWinColours]) {
    for (int colour = 0; colour < kWinColours; ++colour) {
        table[colour] = ScaledEntry(found[colour], start[colour], now[colour]);
    }
}

void WinTextColoursNow(DacColour (&colours)[kWinColours]) {
    for (int colour = 0; colour < kWinColours; ++colour)
        colours[colour] = VgaTextColour(static_cast<std::uint8_t>(colour));
}
