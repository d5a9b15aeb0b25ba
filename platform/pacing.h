#pragma once
// Time on the emulated PC and the moments at which the screen reaches the host.
//
// The platform clock is the host's clock. The screen is presented whenever the program waits (for a
// key, for the retrace, in a delay) and, while it writes without waiting, at most once per frame:
// work that models a cost (a console write) runs the modelled clock ahead of the host's clock, and
// the lead is slept off, with a frame presented, each time it reaches one frame period.
//
// The frame clock: frame n starts at n * kFramePeriodUs; bit 3 of input status register 1 is set
// for the first kRetracePulseUs of every frame.
#include <cstdint>

constexpr std::uint64_t kFramePeriodUs = 14268;  // 70.087 Hz
constexpr std::uint64_t kRetracePulseUs = 64;

// Platform time in microseconds, including the modelled time not yet slept off.
std::uint64_t PlatNowUs();
// Charges modelled time (nanoseconds) for work the emulated PC does; sleeps it off in frame-sized pieces.
void PlatChargeNs(std::uint64_t costNs);
// Presents the screen, then sleeps until the platform clock reaches deadlineUs.
void PlatSleepUntilUs(std::uint64_t deadlineUs);
// Presents the screen now: called at every wait.
void PlatPresent();
// True once a retrace has begun since the screen was last presented: a program that takes keys
// already waiting presents no more often than that.
bool PlatFrameDue();
// True while the frame clock is in its retrace pulse.
bool PlatInRetrace();
// The start of the next retrace pulse after now.
std::uint64_t PlatNextRetraceUs();
// Forgets the modelled clock: for a fresh start on a new host.
void PlatResetPacing();
