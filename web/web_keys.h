#pragma once
// The page's keys as the PC's: a keyboard event's key value (KeyboardEvent.key) as Host::readKey
// gives it.
//
// Only the keys the programs use are taken: the arrows, Page Up and Down, Home and End (the
// viewer's), Q, and, for the intro's wait for any key, the letters, Enter, Esc and Space. Every
// other key (F1-F12, Tab, digits, ...) gets kHostNoKey and keeps its meaning in the browser.
#include "platform/host_seam.h"

HostKey WebKey(const char* domKey);
