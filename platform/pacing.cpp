#include "platform/pacing.h"

#include <algorithm>

#include "platform/host_seam.h"

namespace {
struct PacingState {
    std::uint64_t modelNowNs = 0;     // the modelled clock; never behind the host's clock once used
    std::uint64_t lastPresentUs = 0;  // host time of the last frame shown
    bool presented = false;           // a frame was shown since the start
};
PacingState pacing;

std::uint64_t HostNowUs() {
    const Host& host = PlatHost();
    return host.nowUs(host.user);
}
}  // namespace

std::uint64_t PlatNowUs() { return std::max(HostNowUs(), pacing.modelNowNs / 1000); }

void PlatPresent() {
    const Host& host = PlatHost();
    pacing.lastPresentUs = HostNowUs();
    pacing.presented = true;
    if (host.present != nullptr) host.present(host.user);
}

void PlatChargeNs(std::uint64_t costNs) {
    const std::uint64_t hostNowUs = HostNowUs();
    pacing.modelNowNs = std::max(pacing.modelNowNs, hostNowUs * 1000) + costNs;
    if (pacing.modelNowNs / 1000 >= hostNowUs + kFramePeriodUs) {
        PlatSleepUntilUs(pacing.modelNowNs / 1000);
    } else if (hostNowUs >= pacing.lastPresentUs + kFramePeriodUs) {
        PlatPresent();  // the host is slower than the model: still show a frame now and then
    }
}

void PlatSleepUntilUs(std::uint64_t deadlineUs) {
    PlatPresent();
    const Host& host = PlatHost();
    const std::uint64_t untilUs = std::max(deadlineUs, pacing.modelNowNs / 1000);
    host.sleepUntilUs(host.user, untilUs);
    pacing.modelNowNs = std::max(pacing.modelNowNs, untilUs * 1000);
    pacing.lastPresentUs = std::max(pacing.lastPresentUs, untilUs);  // that frame stayed shown
}

bool PlatFrameDue() {
    return !pacing.presented || HostNowUs() / kFramePeriodUs != pacing.lastPresentUs / kFramePeriodUs;
}

bool PlatInRetrace() { return PlatNowUs() % kFramePeriodUs < kRetracePulseUs; }

std::uint64_t PlatNextRetraceUs() { return (PlatNowUs() / kFramePeriodUs + 1) * kFramePeriodUs; }

void PlatResetPacing() { pacing = PacingState{}; }
