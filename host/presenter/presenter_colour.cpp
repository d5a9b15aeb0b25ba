#include "host/presenter/presenter_colour.h"

#include <cstdlib>

namespace {
int Distance(const Rgb& a, const Rgb& b) {
    const int red = a.red - b.red;
    const int green = a.green - b.green;
    const int blue = a.blue - b.blue;
    return red * red + green * green + blue * blue;
}
}  // namespace

Rgb Xterm256Rgb(int index) {
    static constexpr std::uint8_t kCubeLevels[6] = {0, 95, 135, 175, 215, 255};
    if (index >= 232) {
        const auto grey = static_cast<std::uint8_t>(8 + 10 * (index - 232));
        return {grey, grey, grey};
    }
    const int cube = index - kFirst256Index;
    return {kCubeLevels[cube / 36], kCubeLevels[(cube / 6) % 6], kCubeLevels[cube % 6]};
}

int Nearest256(const Rgb& rgb) {
    // The squared distance to a cube colour is a sum over the components, so the nearest of the
    // cube is the nearest level in each (the lower of two as near); the nearest grey is the one
    // nearest the components' mean. The lower index wins a tie, and the cube's come first.
    static constexpr std::uint8_t kCubeLevels[6] = {0, 95, 135, 175, 215, 255};
    const auto nearestLevel = [](std::uint8_t value) {
        int best = 0;
        for (int level = 1; level < 6; ++level) {
            if (std::abs(value - kCubeLevels[level]) < std::abs(value - kCubeLevels[best])) best = level;
        }
        return best;
    };
    const int cube = kFirst256Index + 36 * nearestLevel(rgb.red) + 6 * nearestLevel(rgb.green) + nearestLevel(rgb.blue);
    int grey = 232;
    for (int index = 233; index < 256; ++index) {
        if (Distance(rgb, Xterm256Rgb(index)) < Distance(rgb, Xterm256Rgb(grey))) grey = index;
    }
    return Distance(rgb, Xterm256Rgb(grey)) < Distance(rgb, Xterm256Rgb(cube)) ? grey : cube;
}

TermColour TermColourOf(const DacColour& dac, bool trueColour) {
    const Rgb rgb = RgbOfDac(dac);
    if (trueColour) return {rgb, -1};
    const int index = Nearest256(rgb);
    return {Xterm256Rgb(index), index};
}
