// The terminal's own colours following the emulated DAC until the first clear of the whole
// terminal, so what the terminal showed before the program dims with the first fade. One
// proportion for all of them: the 16 text colours' DAC levels (red, green and blue, through the
// palette registers) summed, over that sum at start. The DAC of a fade only darkens, so the
// colours only darken, and reach black (or as near as the DAC) when it does.
#include <algorithm>

#include "host/presenter_internal.h"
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

void SetColours(std::uint32_t levels) {
    char text[kColourTextMax + 1];
    char set[kColourSetBytesMax];
    for (int slot = 0; slot < kAnsweredColourCount; ++slot) {
        DarkenedColourText(presenter.answeredColours.colours[slot], levels, presenter.mirrorStartLevels, text);
        FrameAppend(set, ColourSet(slot, text, set));
    }
}

}  // namespace

void MirrorStart(const AnsweredColours& colours) {
    presenter.answeredColours = colours;
    presenter.mirrorStartLevels = TextColourLevels();
    presenter.mirroredLevels = presenter.mirrorStartLevels;
    presenter.mirroredDacWrites = VgaState().dacWriteCount;
    // A DAC black at start has nothing to darken in proportion to.
    presenter.mirroring = colours.known && presenter.mirrorStartLevels > 0;
}

void MirrorFrame(bool cleared) {
    if (!presenter.mirroring) return;
    if (cleared) {
        // The clear's explicit black is on every cell already: the colours come back unseen.
        if (presenter.coloursChanged) {
            char sets[kColourSetsBytesMax];
            FrameAppend(sets, AnsweredColourSets(presenter.answeredColours, sets));
        }
        presenter.coloursChanged = false;
        presenter.mirroring = false;
        return;
    }
    const std::uint32_t levels = std::min(TextColourLevels(), presenter.mirrorStartLevels);
    // Every palette the fade writes is one step on the terminal too, its first (the DAC as it was)
    // included, so the terminal's steps keep the fade's count and pace.
    const std::uint32_t dacWrites = VgaState().dacWriteCount;
    const bool stepped = dacWrites != presenter.mirroredDacWrites;
    presenter.mirroredDacWrites = dacWrites;
    if (presenter.mirroredKnown && !stepped && levels == presenter.mirroredLevels) return;
    presenter.mirroredLevels = levels;
    presenter.mirroredKnown = true;
    if (!stepped && levels == presenter.mirrorStartLevels && !presenter.coloursChanged) return;
    // Marked before the bytes go out, so a signal while they are written puts the colours back.
    presenter.coloursChanged = true;
    SetColours(levels);
    presenter.coloursChanged = levels < presenter.mirrorStartLevels;
}

void MirrorForget() { presenter.mirroredKnown = false; }
