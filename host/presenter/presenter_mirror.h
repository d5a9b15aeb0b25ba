#pragma once
// The terminal's own colours following the emulated DAC until the first clear of the whole
// terminal, so what the terminal showed before the program dims with the first fade.
#include <cstdint>

#include "host/presenter/presenter_buffer.h"
#include "host/shared/terminal_colours.h"

struct ColourMirror {
    AnsweredColours answeredColours;
    bool mirroring = false;               // they follow the DAC: answered, and no clear of the terminal yet
    std::uint32_t mirrorStartLevels = 0;  // the 16 text colours' DAC levels at start, summed
    std::uint32_t mirroredLevels = 0;     // the levels the terminal's colours were last set for
    bool mirroredKnown = true;            // false once a frame was lost: they are set again
    std::uint32_t mirroredDacWrites = 0;  // the adapter's DAC write count they were last set for
    bool coloursChanged = false;          // the terminal's colours may differ from the answered ones
    // Paced (ColourMirrorForm::defaultsPaced): when the last set went out, and whether a step or
    // the setting back waits for the pace to pass.
    bool setSent = false;
    std::uint64_t lastSetUs = 0;
    bool stepWaiting = false;
    bool restoreWaiting = false;
};

// How far apart the sets of a paced mirror go out: Konsole applies none of several sets of a colour
// sent back to back, and one set about 150 ms after the last.
constexpr std::uint64_t kMirrorPaceUs = 160000;

// Starts following the DAC where the terminal answered its colours (from PresenterStart).
void MirrorStart(ColourMirror& mirror, const AnsweredColours& colours);
// After the frame's cells: the colours set for the DAC as it is now, or, where the frame cleared
// the whole terminal, set back as answered, and left alone from then on. A paced mirror sends at
// most one set of its colours a pace (nowUs: the frame's time), the latest step once it may.
void MirrorFrame(ColourMirror& mirror, FrameBuffer& frame, bool cleared, std::uint64_t nowUs);
// A step or the setting back waits for the pace: the next frame is to run though nothing changed.
bool MirrorWaiting(const ColourMirror& mirror);
// The terminal's colours are no longer known (a lost frame, a stop): the next frame sets them again.
void MirrorForget(ColourMirror& mirror);
