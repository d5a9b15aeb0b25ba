#pragma once
// The narrow seam between the emulated PC and the machine it runs on. The programs never see it:
// the adapter and the console reach the host only through the record below, so the whole platform
// runs either in a real terminal or headless on a virtual clock with scripted keys.
#include <cstdint>

// What Host::readKey gives besides a key.
constexpr int kHostNoKey = -1;       // the deadline passed without a key
constexpr int kHostEndOfInput = -2;  // the input is at its end (a file, a closed pipe): counts as a key
constexpr int kHostHangUp = -3;      // the terminal went away: the program ends

// An extended key (arrows, Home, F1, ...) arrives as kHostExtendedKey + its PC scan code; the
// console hands it to the program as 0 and then the scan code.
constexpr int kHostExtendedKey = 0x100;

constexpr std::uint64_t kHostForever = UINT64_MAX;

struct Host {
    void* user = nullptr;
    // Monotonic time in microseconds.
    std::uint64_t (*nowUs)(void* user) = nullptr;
    // Returns once nowUs() has reached deadlineUs.
    void (*sleepUntilUs)(void* user, std::uint64_t deadlineUs) = nullptr;
    // The next key: a code 0-255, kHostExtendedKey + scan code, kHostNoKey once deadlineUs has
    // passed (kHostForever waits without limit), kHostEndOfInput, or kHostHangUp.
    int (*readKey)(void* user, std::uint64_t deadlineUs) = nullptr;
    // Shows the adapter's current state (cells, colours, cursor); may be a no-op.
    void (*present)(void* user) = nullptr;
};

// Installs the host the platform uses from now on.
void PlatSetHost(const Host& host);
const Host& PlatHost();
