#pragma once
// The page's keys as the PC's: a keyboard event's key value (KeyboardEvent.key) as Host::readKey
// gives it, 0-255 or kHostExtendedKey + scan code.

// -1 for a key the PC keyboard of the programs has no code for (Shift alone, media keys, ...):
// the page leaves those to the browser.
int WebKeyCode(const char* domKey);
