// One proportion for all of the terminal's colours: the 16 text colours' DAC levels (red, green
// and blue, through the palette registers) summed, over that sum at start. The DAC of a fade only
// darkens, so the colours only darken, and reach black (or as near as the DAC) when it does.
#include "host/presenter/presenter_mirror.h"

#include <algorithm>

#include "platform/adapter.h"

namespace {

std::uint32_t TextColourLevels() {
    std::uint32_t levels = 0;
    for (std::uint8_t colour = 0; colour < 16; ++colour) {
        const DacColour dac = VgaTextColour(colour);
        levels += std::uint32_t{dac.red} + dac.green + dac.blue;
    }
    return levels;
}

void SetColours(const ColourMirror& mirror, FrameBuffer& frame, std::uint32_t levels) {
    char text[kColourTextMax + 1];
    for (int slot = 0; slot < kAnsweredColourCount; ++slot) {
        DarkenedColourText(mirror.answeredColours.colours[slot], levels, mirror.mirrorStartLevels, text);
        const ColourSetBytes set = ColourSet(slot, text);
        FrameAppend(frame, set.bytes, set.count);
    }
}

}  // namespace

void MirrorStart(ColourMirror& mirror, const AnsweredColours& colours) {
    mirror.answeredColours = colours;
    mirror.mirrorStartLevels = TextColourLevels();
    mirror.mirroredLevels = mirror.mirrorStartLevels;
    mirror.mirroredDacWrites = VgaState().dacWriteCount;
    // A DAC black at start has nothing to darken in proportion to.
    mirror.mirroring = colours.known && mirror.mirrorStartLevels > 0;
}

void MirrorFrame(ColourMirror& mirror, FrameBuffer& frame, bool cleared) {
    if (!mirror.mirroring) return;
    if (cleared) {
        // The clear's explicit black is on every cell already: the colours come back unseen.
        if (mirror.coloursChanged) {
            const ColourSetsBytes sets = AnsweredColourSets(mirror.answeredColours);
            FrameAppend(frame, sets.bytes, sets.count);
        }
        mirror.coloursChanged = false;
        mirror.mirroring = false;
        return;
    }
    const std::uint32_t levels = std::min(TextColourLevels(), mirror.mirrorStartLevels);
    // Every palette the fade writes is one step on the terminal too, its first (the DAC as it was)
    // included, so the terminal's steps keep the fade's count and pace.
    const std::uint32_t dacWrites = VgaState().dacWriteCount;
    const bool stepped = dacWrites != mirror.mirroredDacWrites;
    mirror.mirroredDacWrites = dacWrites;
    if (mirror.mirroredKnown && !stepped && levels == mirror.mirroredLevels) return;
    mirror.mirroredLevels = levels;
    mirror.mirroredKnown = true;
    if (!stepped && levels == mirror.mirrorStartLevels && !mirror.coloursChanged) return;
    // Marked before the bytes go out, so a signal while they are written puts the colours back.
    mirror.coloursChanged = true;
    SetColours(mirror, frame, levels);
    mirror.coloursChanged = levels < mirror.mirrorStartLevels;
}

void MirrorForget(ColourMirror& mirror) { mirror.mirroredKnown = false; }
