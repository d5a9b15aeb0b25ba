/*
 * Cells get a fixed colour per text colour, while DAC changes reach the screen as palette entries,
 * appended to the frame only where they differ from those last recorded.
 */
#include "host/presenter/presenter_console.h"

#include "host/shared/terminal_colours.h"
#include "platform/adapter.h"

namespace {

void AppendEntry(FrameBuffer& frame, int entry, const Rgb& rgb) {
    const ConsoleEntrySetBytes set = ConsoleEntrySet(entry, rgb.red, rgb.green, rgb.blue);
    FrameAppend(frame, set.bytes, set.count);
}

}  // namespace

TermColour ConsoleColour(int colour) {
    const auto level = [](bool on, bool bright) {
        return static_cast<std::uint8_t>((on ? 0xAA : 0) + (bright ? 0x55 : 0));
    };
    const bool bright = (colour & 8) != 0;
    // Colour 12 is bright plus red, giving FF, 55, 55.
    Rgb rgb{level(colour & 4, bright), level(colour & 2, bright), level(colour & 1, bright)};
    if (colour == 6) rgb.green = 0x55;  // brown
    return {rgb, colour};
}

void ConsolePaletteFrame(ConsolePalette& palette, FrameBuffer& frame) {
    for (int colour = 0; colour < 16; ++colour) {
        const Rgb now = RgbOfDac(VgaTextColour(static_cast<std::uint8_t>(colour)));
        // Until known is set, a match proves nothing, so all 16 entries go out.
        if (palette.known && palette.entries[colour] == now) continue;
        AppendEntry(frame, ConsoleEntryOf(colour), now);
        palette.entries[colour] = now;
        palette.changed = true;
    }
    palette.known = true;
}
