#pragma once
// The terminal's character set, and whether it draws the DEC line-drawing set.
#include "host/shared/charset.h"
#include "host/terminal/terminal_profile.h"

// QUOR_CHARSET where it is set (a name such as UTF-8, ISO-8859-1, KOI8-R or ascii; a name not
// known gives ASCII), else the locale's (nl_langinfo(CODESET), or the set the locale's name carries
// where it is not installed). The C and POSIX locales get UTF-8.
Charset TermCharsetNow();
// True where the terminal is known to draw the DEC line-drawing set (ESC ( 0) in an 8-bit set:
// every terminal the profile names (all of those measured draw it).
bool TermDrawsLineDrawing(const TermProfile& profile);
