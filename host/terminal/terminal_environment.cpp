// What the environment tells about the terminal: whether it shows 24-bit colour, whether it can
// place its cursor at all, how it may move bands of rows and whether it erases in the background
// colour.
#include "host/terminal/terminal_environment.h"

#include <cstdlib>
#include <cstring>

namespace {

bool Set(const char* value) { return value != nullptr && value[0] != '\0'; }

bool Is(const char* value, const char* text) { return value != nullptr && std::strcmp(value, text) == 0; }

bool StartsWith(const char* value, const char* prefix) {
    return value != nullptr && std::strncmp(value, prefix, std::strlen(prefix)) == 0;
}

bool EndsWith(const char* value, const char* suffix) {
    if (value == nullptr) return false;
    const std::size_t length = std::strlen(value);
    const std::size_t suffixLength = std::strlen(suffix);
    return length >= suffixLength && std::strcmp(value + length - suffixLength, suffix) == 0;
}

}  // namespace

TermEnvironment TermEnvironmentNow() {
    TermEnvironment environment;
    environment.term = std::getenv("TERM");
    environment.colorTerm = std::getenv("COLORTERM");
    environment.screenSession = std::getenv("STY");
    environment.tmux = std::getenv("TMUX");
    environment.termProgram = std::getenv("TERM_PROGRAM");
    environment.vteVersion = std::getenv("VTE_VERSION");
    environment.kittyWindow = std::getenv("KITTY_WINDOW_ID");
    environment.alacrittyWindow = std::getenv("ALACRITTY_WINDOW_ID");
    environment.xtermVersion = std::getenv("XTERM_VERSION");
    return environment;
}

bool TermTrueColour(const TermEnvironment& environment) {
    // GNU screen shows no 24-bit colour and passes on the outer terminal's COLORTERM: inside it
    // (STY, or a screen TERM that tmux did not set), the 256-colour form.
    if (Set(environment.screenSession)) return false;
    if (StartsWith(environment.term, "screen") && !Set(environment.tmux)) return false;
    if (Set(environment.tmux)) return true;  // tmux turns 24-bit colour into what its terminal shows
    // macOS's Terminal.app shows 256 colours only, whatever COLORTERM came with the environment.
    if (Is(environment.termProgram, "Apple_Terminal")) return false;
    if (Is(environment.termProgram, "iTerm.app")) return true;
    if (Is(environment.colorTerm, "truecolor") || Is(environment.colorTerm, "24bit")) return true;
    if (Set(environment.vteVersion) && std::atoi(environment.vteVersion) >= 3600) return true;  // VTE 0.36
    if (Is(environment.term, "xterm-kitty") || Set(environment.kittyWindow)) return true;
    if (StartsWith(environment.term, "alacritty") || Set(environment.alacrittyWindow)) return true;
    if (Is(environment.termProgram, "WezTerm") || StartsWith(environment.term, "wezterm")) return true;
    return EndsWith(environment.term, "-direct");  // terminfo's name for 24-bit terminals
}

bool TermPlacesCursor(const TermEnvironment& environment) {
    return Set(environment.term) && !Is(environment.term, "dumb");
}

namespace {

// The terminal the programs write to, where the environment names it beyond doubt. A multiplexer
// is the terminal its programs see; the variables of the others are inherited by whatever a shell
// in them starts, so a variable that belongs to another terminal leaves the terminal unknown.
enum class KnownTerminal { unknown, xterm, rxvtUnicode, kitty, alacritty, tmux, gnuScreen };

KnownTerminal TerminalOf(const TermEnvironment& environment) {
    const bool screenTerm = StartsWith(environment.term, "screen");
    const bool inTmux = Set(environment.tmux) && (screenTerm || StartsWith(environment.term, "tmux"));
    const bool inScreen = Set(environment.screenSession) && screenTerm;
    if (inTmux && inScreen) return KnownTerminal::unknown;  // which one is inside cannot be told
    if (inTmux) return KnownTerminal::tmux;
    if (inScreen) return KnownTerminal::gnuScreen;
    // Beyond a multiplexer: the terminal's own variables, each of which a nested terminal inherits.
    const bool kitty = Is(environment.term, "xterm-kitty") || Set(environment.kittyWindow);
    const bool alacritty = StartsWith(environment.term, "alacritty") || Set(environment.alacrittyWindow);
    const bool xterm =
        Set(environment.xtermVersion) && StartsWith(environment.term, "xterm") && !Is(environment.term, "xterm-kitty");
    const bool rxvt = StartsWith(environment.term, "rxvt-unicode");
    if (int{kitty} + int{alacritty} + int{xterm} + int{rxvt} != 1) return KnownTerminal::unknown;
    if (kitty) return Is(environment.term, "xterm-kitty") ? KnownTerminal::kitty : KnownTerminal::unknown;
    if (alacritty) return KnownTerminal::alacritty;
    if (xterm) return KnownTerminal::xterm;
    return KnownTerminal::rxvtUnicode;
}

}  // namespace

bool TermDeleteLineKeepsNoHistory(const TermEnvironment& environment) {
    switch (TerminalOf(environment)) {
        case KnownTerminal::xterm:
        case KnownTerminal::rxvtUnicode:
        case KnownTerminal::kitty:
        case KnownTerminal::tmux: return true;
        case KnownTerminal::alacritty:  // files a line deleted in a region, as it does for SU and LF
        case KnownTerminal::gnuScreen:  // the same
        case KnownTerminal::unknown: break;
    }
    return false;
}

bool TermHasCursorStyles(const TermEnvironment& environment) { return !Is(environment.term, "linux"); }

int TermCursorStyleSetBack(const TermEnvironment& environment, int answered) {
    if (TerminalOf(environment) == KnownTerminal::kitty && (answered == 0 || answered == 1)) return 1 - answered;
    return answered;
}

bool TermErasesInBackground(const TermEnvironment& environment) {
    // As measured: GNU screen erases in the default colours (unless its bce option is turned on);
    // a terminal not known is painted with spaces, which look the same everywhere.
    switch (TerminalOf(environment)) {
        case KnownTerminal::xterm:
        case KnownTerminal::rxvtUnicode:
        case KnownTerminal::kitty:
        case KnownTerminal::alacritty:
        case KnownTerminal::tmux: return true;
        case KnownTerminal::gnuScreen:
        case KnownTerminal::unknown: break;
    }
    return false;
}
