#pragma once
// A host for tests: a virtual clock that sleeps by jumping ahead, keys from a script, and a
// presenter that only counts frames.
#include <cstdint>
#include <vector>

#include "platform/host_seam.h"

struct ScriptedKey {
    std::uint64_t atUs = 0;  // platform time at which the key is typed
    HostKey key;             // as Host::readKey gives it
};

struct HeadlessState {
    std::uint64_t nowUs = 0;
    std::vector<ScriptedKey> keys;
    std::size_t nextKey = 0;
    std::uint64_t presentCount = 0;
    void (*onPresent)(void* user) = nullptr;  // optional observer of each frame
    void* onPresentUser = nullptr;
};

// Resets the adapter and the console, turns the adapter's request log on, and installs the
// headless host with these keys. When the script runs out, a key read ends the program as at the
// end of input.
void PlatStartHeadless(std::vector<ScriptedKey> keys = {});
HeadlessState& HeadlessHost();
