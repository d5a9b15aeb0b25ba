/*
 * Stands in for clock, keyboard and screen with one shared state behind the host's callbacks. Time
 * moves only when a sleep or a key read jumps ahead, so a run does not depend on real time.
 * PlatStartHeadless replaces that state, so observers must be set after it.
 */
#include "support/headless.h"

#include <algorithm>
#include <utility>

#include "platform/adapter.h"
#include "platform/console.h"
#include "platform/host_seam.h"
#include "platform/pacing.h"

namespace {
HeadlessState headless;

std::uint64_t VirtualNow(void*) { return headless.nowUs; }

void VirtualSleep(void*, std::uint64_t deadlineUs) { headless.nowUs = std::max(headless.nowUs, deadlineUs); }

HostKey ScriptedRead(void*, std::uint64_t deadlineUs) {
    if (headless.nextKey >= headless.keys.size()) {
        // No key is left and no deadline exists to jump to, so the wait could never end.
        if (deadlineUs == kHostForever) return kHostEndOfInput;
        VirtualSleep(nullptr, deadlineUs);
        return kHostNoKey;
    }
    const ScriptedKey& key = headless.keys[headless.nextKey];
    if (key.atUs > deadlineUs) {
        VirtualSleep(nullptr, deadlineUs);
        return kHostNoKey;
    }
    // A key already due leaves the clock alone: at 500 with a key for 300, it stays 500.
    VirtualSleep(nullptr, key.atUs);
    ++headless.nextKey;
    return key.key;
}

void CountFrame(void*) {
    ++headless.presentCount;
    if (headless.onPresent != nullptr) headless.onPresent(headless.onPresentUser);
}
}  // namespace

void PlatStartHeadless(std::vector<ScriptedKey> keys) {
    headless = HeadlessState{};
    headless.keys = std::move(keys);
    PlatSetHost(Host{nullptr, VirtualNow, VirtualSleep, ScriptedRead, CountFrame});
    PlatResetPacing();
    VgaLogRequests(true);
    VgaReset();
    ConInit();
    VgaClearRequestLog();  // the log holds what the code under test asks for
}

HeadlessState& HeadlessHost() { return headless; }
