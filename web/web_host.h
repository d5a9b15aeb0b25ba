#pragma once
// The host of the page, on the same seam as the terminal's (platform/host_seam.h):
//  - the clock: performance.now(), from the page's start;
//  - sleeps: the program gives the browser back its thread (Asyncify) until the deadline, so the
//    page stays live while the programs busy-wait as on the PC;
//  - keys: the page's keyboard events, queued in order as they come, none dropped;
//  - frames: each present takes a copy of the adapter's screen; the page draws the latest copy on
//    every frame of the browser's own (60, 120, 144 Hz alike), with blink and cursor at the phase
//    of the emulated 70 Hz frame clock.
// The page (web/page/index.html) calls the extern "C" functions below, and is told what happens
// through its Module.quor* hooks: what runs, key waits, the keys taken, and a log of the frames that
// changed the DAC (platform time, DAC writes so far, the highest level in it).
#include <cstdint>

// Installs the host; the adapter and the console as at the DOS prompt.
void WebStartHost();
// The page's state for its text and its tests: "ready" (waiting for the click or key that starts
// the show), "intro", "viewer".
void WebTellPhase(const char* phase);
// Waits for the page's start: the keys typed before it are dropped, and the start is no key of
// the programs'.
void WebAwaitStart();

extern "C" {
// The click or key that starts the show.
void WebStart();
// A keyboard event's key value; 1 if it is a key of the PC, queued for the program.
int WebKeyDown(const char* domKey);
// Draws the latest frame into the picture at the blink phase of now; 1 if the picture changed.
int WebDraw();
// Whether the picture shows blinking text and the cursor in their visible half.
int WebPictureBlinkVisible();
int WebPictureWidth();
int WebPictureHeight();
const std::uint8_t* WebPicturePixels();
}
