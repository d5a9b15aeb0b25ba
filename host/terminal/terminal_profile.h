#pragma once
// What the programs do on the terminal at hand, as one pure function of what the terminal answered
// to the first round of questions (DA2, XTVERSION, then DA1 behind them as the sentinel), its TERM
// next and the rest of its environment last: ssh, sudo, su, containers and most multiplexers pass
// on only TERM, and several terminals set nothing at all.
//
// As answered under Xvfb (DA1, DA2, XTVERSION):
//   xterm 379          ?64;1;2;6;9;...c   >41;379;0c     XTerm(379)
//   VTE 0.70           ?65;1;9c           >65;7006;1c    -
//   Konsole 22.12      ?62;1;4c           >1;115;0c      Konsole 22.12.3
//   kitty 0.26         ?62;c              >1;4000;26c    kitty(0.26.5)
//   rxvt-unicode 9.30  ?1;2c              >85;95;0c      -
//   st 0.9             ?6c                -              -
//   alacritty 0.11     ?6c                >0;1700;1c     -
//   tmux 3.3a          ?1;2c              >84;0;0c       tmux 3.3a
//   GNU screen 4.9     ?1;2c              >83;40900;0c   -
//   Linux console      ?6c                -              -
// st and the Linux console answer alike: TERM tells them apart. A multiplexer answers for itself,
// so a program inside it gets the multiplexer's path, whatever terminal it runs in.
//
// The second round of questions (the cursor style, synchronized update, the terminal's colours)
// goes only to a terminal known to take it: GNU screen, and terminals outside the measured ones,
// print the body of a DECRQSS they do not know, some the p of a DECRQM.
#include <cstdint>

#include "host/input/keys.h"
#include "host/shared/terminal_colours.h"
#include "host/terminal/terminal_environment.h"

enum class TermFamily : std::uint8_t {
    unknown,
    xterm,
    vte,  // GNOME Terminal, sakura, xfce4-terminal, ...
    konsole,
    kitty,
    rxvtUnicode,
    st,
    alacritty,
    tmux,
    gnuScreen,
    linuxConsole,
};

struct TermProfile {
    TermFamily family = TermFamily::unknown;
    int version = 0;                  // xterm's patch level, VTE's 7006 for 0.70.6; 0 where not told
    bool knownByAnswers = false;      // the answers named it (else TERM and the environment did)
    bool trueColour = false;          // 24-bit colour; else the 256-colour form
    bool deleteLineMoves = false;     // delete line in a scroll region keeps nothing in its history
    bool erasesInBackground = false;  // an erase fills with the current background colour
    // The second round: what the terminal may be asked besides the first round and the cursor.
    bool asksCursorStyle = false;   // DECRQSS for DECSCUSR
    bool asksSynchronized = false;  // DECRQM 2026
    bool asksColours = false;       // OSC 10, 11 and 4
    ColourSetForm colourSetForm = ColourSetForm::rgb;
    ColourMirrorForm mirror = ColourMirrorForm::none;  // how the first fade shows on its own colours
    // The Linux console: a VGA with a 16-entry palette (ESC ] P), its own glyphs and font.
    bool linuxConsole = false;
};

// The profile from the first round's answers (null, or no DA1 in them: none came, or not yet), the
// environment, and whether the output is a virtual console of this machine (TermIsLocalConsole).
TermProfile TermProfileOf(const TerminalAnswers* answers, const TermEnvironment& environment, bool virtualConsole);
// The DECSCUSR value that puts back the cursor style a terminal reported as `answered`: the same,
// except in kitty, which reports its configured style as 1 and a blinking block set by DECSCUSR 1
// as 0 (and DECSCUSR 0 gives the configured one back).
int TermCursorStyleSetBack(TermFamily family, int answered);
// The family's name, for the figures and the tests.
const char* TermFamilyName(TermFamily family);
