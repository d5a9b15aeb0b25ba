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
