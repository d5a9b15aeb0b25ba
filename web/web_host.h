#pragma once
// The host of the page, on the same seam as the terminal's (platform/host_seam.h):
//  - the clock: performance.now(), from the page's start;
//  - sleeps: the program gives the browser back its thread (Asyncify) until the deadline, so the
//    page stays live while the programs busy-wait as on the PC;
//  - keys: the page's keyboard events, taps, swipes, wheel and on-screen keys, queued in order as
//    they come, none dropped;
//  - frames: each present takes a copy of the adapter's screen; the page draws the latest copy on
//    every frame of the browser's own (60, 120, 144 Hz alike), with blink and cursor at the phase
//    of the emulated 70 Hz frame clock.
// The page (web/page/index.html) calls the extern "C" functions below, and is told what happens
// through its Module.quor* hooks: what runs, key waits, the keys taken, and a log of the frames that
// changed the DAC (platform time, DAC writes so far, the highest level in it).
#include <cstddef>
#include <cstdint>

// Room for a keyboard event's key value in UTF-8 and its NUL (the longest, such as
// "AudioVolumeMute", are 20 bytes or so).
constexpr std::size_t kWebKeyValueBytes = 64;

// Installs the host; the adapter and the console as at the DOS prompt.
void WebStartHost();
// The page's state for its text and its tests: "intro", "credits" (the intro's last screen until
// a key), "viewer" (and "ready", told by WebAwaitStart). Not told while a show is run to its end
// for a new start.
void WebTellPhase(const char* phase);
// Tells "ready" and waits for the page's start (at once when a new start was asked for while a
// show ran); then the adapter and the console are as at the DOS prompt again, the keys typed
// before the start dropped: the start is no key of the programs'.
void WebAwaitStart();

extern "C" {
// The click or key that starts the show; no effect while a show runs.
void WebStart();
// Plays the show again from its start: at once when none runs, else once the one running has been
// run to its end with no time passing and nothing shown (its waits over at once, Q for its keys).
void WebRestart();
// Where the page writes the key value of a keyboard event (kWebKeyValueBytes, NUL-terminated) for
// WebKeyDown: a plain call, where ccall would hand back a promise while a program sleeps.
char* WebKeyValue();
// The key value written at WebKeyValue; 1 if it is a key of the programs', queued for them (or,
// before the start, starting the show), 0 if it is left to the browser.
int WebKeyDown();
// Draws the latest frame into the picture at the blink phase of now; 1 if the picture changed.
int WebDraw();
// Whether the picture shows blinking text and the cursor in their visible half.
int WebPictureBlinkVisible();
int WebPictureWidth();
int WebPictureHeight();
const std::uint8_t* WebPicturePixels();
}
