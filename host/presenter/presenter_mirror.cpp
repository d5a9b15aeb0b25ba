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

void SetColours(ColourMirror& mirror, FrameBuffer& frame, std::uint32_t levels, std::uint64_t nowUs) {
    char text[kColourTextMax + 1];
    const AnsweredColours& colours = mirror.answeredColours;
    for (int slot = 0; slot < MirroredSlotCount(colours); ++slot) {
        DarkenedColourText(colours.colours[slot], levels, mirror.mirrorStartLevels, text, colours.setForm);
        const ColourSetBytes set = ColourSet(slot, text);
        FrameAppend(frame, set.bytes, set.count);
    }
    mirror.setSent = true;
    mirror.lastSetUs = nowUs;
}

bool Paced(const ColourMirror& mirror) { return mirror.answeredColours.mirror == ColourMirrorForm::defaultsPaced; }

// A set may go out now: unpaced, the first, or a pace after the last.
bool SetMayGo(const ColourMirror& mirror, std::uint64_t nowUs) {
    return !Paced(mirror) || !mirror.setSent || nowUs - mirror.lastSetUs >= kMirrorPaceUs;
}

}  // namespace

void MirrorStart(ColourMirror& mirror, const AnsweredColours& colours) {
    mirror.answeredColours = colours;
    mirror.mirrorStartLevels = TextColourLevels();
    mirror.mirroredLevels = mirror.mirrorStartLevels;
    mirror.mirroredDacWrites = VgaState().dacWriteCount;
    // A DAC black at start has nothing to darken in proportion to.
    mirror.mirroring = colours.known && colours.mirror != ColourMirrorForm::none && mirror.mirrorStartLevels > 0;
}

void MirrorFrame(ColourMirror& mirror, FrameBuffer& frame, bool cleared, std::uint64_t nowUs) {
    if (!mirror.mirroring) return;
    if (cleared || mirror.restoreWaiting) {
        // The clear's explicit black is on every cell already: the colours come back unseen, so
        // where the pace holds them they may come a frame or two later.
        if (mirror.coloursChanged) {
            mirror.restoreWaiting = !SetMayGo(mirror, nowUs);
            if (mirror.restoreWaiting) return;
            const ColourSetsBytes sets = AnsweredColourSets(mirror.answeredColours);
            FrameAppend(frame, sets.bytes, sets.count);
        }
        mirror.coloursChanged = false;
        mirror.mirroring = false;
        mirror.stepWaiting = false;
        return;
    }
    const std::uint32_t levels = std::min(TextColourLevels(), mirror.mirrorStartLevels);
    // Every palette the fade writes is one step on the terminal too, its first (the DAC as it was)
    // included, so the terminal's steps keep the fade's count and pace.
    const std::uint32_t dacWrites = VgaState().dacWriteCount;
    const bool stepped = dacWrites != mirror.mirroredDacWrites || mirror.stepWaiting;
    mirror.mirroredDacWrites = dacWrites;
    if (mirror.mirroredKnown && !stepped && levels == mirror.mirroredLevels) return;
    // Where nothing is changed yet, a step at the start's levels shows nothing: a paced mirror
    // keeps its pace for the first step that does.
    const bool unseen = levels == mirror.mirrorStartLevels && !mirror.coloursChanged;
    if (unseen && (!stepped || Paced(mirror))) {
        mirror.mirroredLevels = levels;
        mirror.mirroredKnown = true;
        return;
    }
    // A paced mirror skips the steps that come too soon; the latest goes out once it may.
    mirror.stepWaiting = !SetMayGo(mirror, nowUs);
    if (mirror.stepWaiting) return;
    mirror.mirroredLevels = levels;
    mirror.mirroredKnown = true;
    // Marked before the bytes go out, so a signal while they are written puts the colours back.
    mirror.coloursChanged = true;
    SetColours(mirror, frame, levels, nowUs);
    mirror.coloursChanged = levels < mirror.mirrorStartLevels;
}

bool MirrorWaiting(const ColourMirror& mirror) {
    return mirror.mirroring && (mirror.stepWaiting || mirror.restoreWaiting);
}

void MirrorForget(ColourMirror& mirror) { mirror.mirroredKnown = false; }
