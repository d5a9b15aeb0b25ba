#include "platform/host_seam.h"

namespace {
// Until a real host is installed: a clock that stands still, no keys, nothing shown.
std::uint64_t StillClock(void*) { return 0; }
void NoSleep(void*, std::uint64_t) {}
HostKey NoKeys(void*, std::uint64_t) { return kHostEndOfInput; }

Host host = {nullptr, StillClock, NoSleep, NoKeys, nullptr, nullptr};
}  // namespace

void PlatSetHost(const Host& newHost) { host = newHost; }

const Host& PlatHost() { return host; }
