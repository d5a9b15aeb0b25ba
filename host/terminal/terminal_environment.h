#pragma once
// The terminal as its environment variables tell it.

// What the environment says about the terminal; null where a variable is not set.
struct TermEnvironment {
    const char* term = nullptr;
    const char* colorTerm = nullptr;        // COLORTERM
    const char* screenSession = nullptr;    // STY: inside GNU screen
    const char* tmux = nullptr;             // TMUX: inside tmux
    const char* termProgram = nullptr;      // TERM_PROGRAM
    const char* vteVersion = nullptr;       // VTE_VERSION
    const char* kittyWindow = nullptr;      // KITTY_WINDOW_ID
    const char* alacrittyWindow = nullptr;  // ALACRITTY_WINDOW_ID
    const char* xtermVersion = nullptr;     // XTERM_VERSION: set by xterm
};

TermEnvironment TermEnvironmentNow();
// 24-bit colour where it is known to work; else the 256-colour form.
bool TermTrueColour(const TermEnvironment& environment);
// False for a terminal that cannot move its cursor (TERM=dumb, or no TERM at all).
bool TermPlacesCursor(const TermEnvironment& environment);
// True where delete line inside a scroll region keeps the deleted lines out of the terminal's
// history, as measured: xterm, rxvt-unicode, kitty and tmux. False for GNU screen, alacritty and any
// terminal not known: bands whose content moves up are painted there instead. (Insert line, which
// moves content down, keeps nothing in any terminal's history.)
bool TermDeleteLineKeepsNoHistory(const TermEnvironment& environment);
// False where the terminal has no cursor style to ask for (the Linux console shapes its cursor
// otherwise, and does not know the status request).
bool TermHasCursorStyles(const TermEnvironment& environment);
// The DECSCUSR value that puts back the cursor style a terminal reported as `answered`: the same,
// except in kitty, which reports its configured style as 1 and a blinking block set by DECSCUSR 1
// as 0 (and DECSCUSR 0 gives the configured one back).
int TermCursorStyleSetBack(const TermEnvironment& environment, int answered);
// True where an erase fills the cells with the current background colour (back colour erase), so
// a clear of the screen in one colour can be an erase: as measured, in xterm, rxvt-unicode, kitty,
// alacritty and tmux, not in GNU screen; terminals not known get spaces.
bool TermErasesInBackground(const TermEnvironment& environment);
