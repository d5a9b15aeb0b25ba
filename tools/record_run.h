#pragma once
// Runs one of the programs on the headless host (the virtual clock and scripted keys), recording
// every frame through the real presenter and taking pictures of the screen at given moments.
#include <cstdint>
#include <string>
#include <vector>

#include "support/headless.h"
#include "tools/screen_svg.h"

enum class ProgramName { intro, viewer };

struct RunRecord {
    std::vector<ScreenShot> shots;  // one per asked moment: the last frame shown at or before it
    ScreenShot last;                // the screen the program leaves
    std::string cast;               // asciicast v2 of the whole run
    std::uint64_t endUs = 0;        // platform time at the end
};

// The viewer reads QUOR.NFO from the current folder. Once the scripted keys are used up, the input
// is at its end, as from a closed pipe: the program runs on as it would then.
RunRecord RecordRun(ProgramName program, std::vector<ScriptedKey> keys, const std::vector<std::uint64_t>& shotTimesUs);
