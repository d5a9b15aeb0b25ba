#pragma once
// The terminal layer's clock.
#include <cstdint>

// CLOCK_MONOTONIC in microseconds, and a sleep until a time on it.
std::uint64_t TermNowUs();
void TermSleepUntilUs(std::uint64_t deadlineUs);
