#include "host/presenter/presenter_colour.h"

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
    int best = kFirst256Index;
    int bestDistance = Distance(rgb, Xterm256Rgb(best));
    for (int index = kFirst256Index + 1; index < 256; ++index) {
        const int distance = Distance(rgb, Xterm256Rgb(index));
        if (distance < bestDistance) {
            best = index;
            bestDistance = distance;
        }
    }
    return best;
}

TermColour TermColourOf(const DacColour& dac, bool trueColour) {
    const Rgb rgb = RgbOfDac(dac);
    if (trueColour) return {rgb, -1};
    const int index = Nearest256(rgb);
    return {Xterm256Rgb(index), index};
}
