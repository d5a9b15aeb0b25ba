#pragma once
// The performance counter in microseconds, and a sleep until a time on it (to the millisecond,
// with the timer's period the start asks for).
#include <cstdint>

std::uint64_t WinClockUs();
void WinClockSleepUntilUs(std::uint64_t deadlineUs);
