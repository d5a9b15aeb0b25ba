/*
 * Reads the performance counter as microseconds, and sleeps by reading it again after each Sleep
 * until the deadline.
 */
#include "host/windows/console_clock.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

std::uint64_t WinClockUs() {
    static const std::uint64_t frequency = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return static_cast<std::uint64_t>(f.QuadPart);
    }();
    LARGE_INTEGER counter;
    QueryPerformanceCounter(&counter);
    const auto ticks = static_cast<std::uint64_t>(counter.QuadPart);
    // Seconds and remainder apart, so the product stays small: at 10 MHz, 25000000 ticks give
    // 2000000 + 500000.
    return ticks / frequency * 1000000 + ticks % frequency * 1000000 / frequency;
}

void WinClockSleepUntilUs(std::uint64_t deadlineUs) {
    for (std::uint64_t now = WinClockUs(); now < deadlineUs; now = WinClockUs()) {
        // Rounded up, since Sleep(0) would spin through the last microseconds.
        Sleep(static_cast<DWORD>((deadlineUs - now + 999) / 1000));
    }
}
