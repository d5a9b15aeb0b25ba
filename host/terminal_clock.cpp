// The real clock: CLOCK_MONOTONIC, and sleeps on it that a signal does not cut short.
#include <time.h>

#include <cerrno>

#include "host/terminal.h"
#include "platform/host_seam.h"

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
    timespec until{};
    until.tv_sec = static_cast<time_t>(deadlineUs / 1000000);
    until.tv_nsec = static_cast<long>(deadlineUs % 1000000 * 1000);
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
    }
}
