// The real clock: CLOCK_MONOTONIC, and sleeps on it that a signal does not cut short.
#include "host/terminal/terminal_clock.h"

#include <time.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>

#include "platform/host_seam.h"

namespace {

// A time in microseconds as a timespec, its seconds kept within what a 32-bit time_t holds.
timespec TimespecOf(std::uint64_t us) {
    timespec time{};
    time.tv_sec = static_cast<time_t>(std::min<std::uint64_t>(us / 1000000, INT32_MAX));
    time.tv_nsec = static_cast<long>(us % 1000000 * 1000);
    return time;
}

}  // namespace

std::uint64_t TermNowUs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::uint64_t>(now.tv_sec) * 1000000u + static_cast<std::uint64_t>(now.tv_nsec) / 1000u;
}

void TermSleepUntilUs(std::uint64_t deadlineUs) {
    // A time already past costs no sleep: the kernel would still park the thread for its timer
    // slack, about 50 us, which a wait for every key of a paste adds up.
    if (deadlineUs <= TermNowUs()) return;
    if (deadlineUs == kHostForever) deadlineUs = UINT64_MAX / 2;
#if defined(QUOR_HAVE_CLOCK_NANOSLEEP)
    // An absolute deadline on the monotonic clock, where the system has one (macOS has not).
    const timespec until = TimespecOf(deadlineUs);
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
    }
#else
    // The time left, slept again after each signal.
    for (std::uint64_t nowUs = TermNowUs(); nowUs < deadlineUs; nowUs = TermNowUs()) {
        const timespec left = TimespecOf(deadlineUs - nowUs);
        if (nanosleep(&left, nullptr) == 0 || errno != EINTR) return;
    }
#endif
}
