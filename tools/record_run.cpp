#include "tools/record_run.h"

#include <utility>

#include "intro/show.h"
#include "tools/cast.h"
#include "viewer/app.h"

namespace {
struct Recording {
    std::vector<std::uint64_t> shotTimesUs;
    std::vector<ScreenShot> shots;
};
Recording recording;

void OnFrame(void*) {
    const std::uint64_t nowUs = HeadlessHost().nowUs;
    CastFrame(nowUs);
    // This frame stands for every moment not yet passed, until a later frame replaces it.
    bool taken = false;
    ScreenShot shot;
    for (std::size_t i = 0; i < recording.shotTimesUs.size(); ++i) {
        if (nowUs > recording.shotTimesUs[i]) continue;
        if (!taken) {
            shot = TakeScreenShot();
            shot.atUs = nowUs;
            taken = true;
        }
        recording.shots[i] = shot;
    }
}
}  // namespace

RunRecord RecordRun(ProgramName program, std::vector<ScriptedKey> keys, const std::vector<std::uint64_t>& shotTimesUs) {
    // Each run from the state a program starts in, also when one process records several.
    IntroReset();
    ViewerReset();
    PlatStartHeadless(std::move(keys));
    CastStart(25, 80);
    recording = Recording{shotTimesUs, std::vector<ScreenShot>(shotTimesUs.size(), TakeScreenShot())};
    HeadlessHost().onPresent = OnFrame;
    if (program == ProgramName::intro) {
        RunIntro();
    } else {
        RunViewer();
    }
    // What the program wrote after its last wait reaches the terminal as it ends.
    OnFrame(nullptr);
    HeadlessHost().onPresent = nullptr;
    CastEnd(HeadlessHost().nowUs);

    RunRecord record;
    record.shots = std::move(recording.shots);
    record.last = TakeScreenShot();
    record.endUs = HeadlessHost().nowUs;
    record.last.atUs = record.endUs;
    record.cast = CastText();
    return record;
}
