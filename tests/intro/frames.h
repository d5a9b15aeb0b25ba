#pragma once
// What a user would have seen: one record per frame the platform presents, taken through the
// headless host's frame observer.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "intro/fader.h"
#include "platform/adapter.h"
#include "platform/pacing.h"
#include "support/headless.h"

struct Frame {
    std::uint64_t atUs = 0;         // platform time of the frame
    std::size_t dacWrites = 0;      // INT 10h AX=1012h requests made so far
    Palette dac = {};               // the DAC as shown
    std::uint16_t cursorShape = 0;  // CX of the last AH=01h
};

struct FrameLog {
    std::vector<Frame> frames;
    std::size_t scannedRequests = 0;  // BIOS log entries already counted
    std::size_t dacWrites = 0;
    std::vector<Palette> table;  // the fade table, copied at the first frame that has one
};

inline Palette CurrentDac() {
    Palette palette;
    std::memcpy(palette.rgb, VgaState().dac, kPaletteBytes);
    return palette;
}

inline bool SamePalette(const Palette& a, const Palette& b) { return std::memcmp(a.rgb, b.rgb, kPaletteBytes) == 0; }

inline void RecordFrame(void* user) {
    auto& log = *static_cast<FrameLog*>(user);
    const std::vector<BiosRequest>& requests = VgaState().biosLog;
    for (; log.scannedRequests < requests.size(); ++log.scannedRequests) {
        if (requests[log.scannedRequests].ax == 0x1012) ++log.dacWrites;
    }
    if (log.table.empty() && Fader().fadeTable != nullptr) {
        log.table.assign(Fader().fadeTable, Fader().fadeTable + kFadeTablePalettes);
    }
    log.frames.push_back(Frame{PlatNowUs(), log.dacWrites, CurrentDac(), VgaState().cursorShape});
}

// Records from now on. Call after PlatStartHeadless, which clears the observer.
inline void RecordFrames(FrameLog& log) {
    log.scannedRequests = VgaState().biosLog.size();  // count the writes from now on
    HeadlessHost().onPresent = RecordFrame;
    HeadlessHost().onPresentUser = &log;
}

// The frames that show a palette just written: the console presents the screen at the start of the
// pause that follows each fade step.
inline std::vector<Frame> FramesAfterDacWrites(const FrameLog& log) {
    std::vector<Frame> result;
    std::size_t writes = 0;
    for (const Frame& frame : log.frames) {
        if (frame.dacWrites > writes) result.push_back(frame);
        writes = frame.dacWrites;
    }
    return result;
}

// Which palette of the recorded fade table each frame shows; -1 for one that is in no slot up to
// `last`.
inline std::vector<int> TableIndices(const FrameLog& log, const std::vector<Frame>& frames, int last) {
    std::vector<int> indices;
    for (const Frame& frame : frames) {
        int found = -1;
        for (int k = 0; k <= last && k < static_cast<int>(log.table.size()) && found < 0; ++k) {
            if (SamePalette(frame.dac, log.table[static_cast<std::size_t>(k)])) found = k;
        }
        indices.push_back(found);
    }
    return indices;
}

inline std::size_t CountRequests(std::uint16_t ax) {
    std::size_t count = 0;
    for (const BiosRequest& request : VgaState().biosLog) {
        if (request.ax == ax) ++count;
    }
    return count;
}
