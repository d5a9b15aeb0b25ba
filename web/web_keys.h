#pragma once
// The page's keys as the PC's: a keyboard event's key value (KeyboardEvent.key) as Host::readKey
// gives it.
#include "platform/host_seam.h"

// kHostNoKey for a key the PC keyboard of the programs has no code for (Shift alone, media keys,
// ...): the page leaves those to the browser.
HostKey WebKey(const char* domKey);
