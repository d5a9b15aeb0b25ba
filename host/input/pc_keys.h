#pragma once
// The PC's keys: which token of the input grammar is which key, as the host hands keys on
// (HostKey: a character, or an extended key with its PC scan code).
//
// Every form a terminal family uses for a key lands on the same PC key: xterm's CSI 1;5A
// modifiers, the VT220 ~ forms, rxvt's $ and ^ endings, the Linux console's ESC [ [ A, SS3 with an
// old terminal's modifier in its only parameter. ESC and a printable character is that key typed
// with Alt: 0 then its PC scan code (Alt+Q: 0, 16). UTF-8 characters are their code page 437 byte.
// Tokens the PC has no key for (reports, strings, keys it lacks) are kHostNoKey.
#include "host/input/key_grammar.h"
#include "platform/host_seam.h"

// The key the token stands for, or kHostNoKey.
HostKey PcKeyOf(const Token& token);
// Of a mouse report, a turn of the wheel: -1 up (away from the user), 1 down; 0 for any other
// report or token. Every other report is no key.
int WheelTurnOf(const Token& token);
