// What the environment tells about the terminal: whether it shows 24-bit colour and whether it can
// place its cursor at all. Which terminal it is, and what it gets, is its profile's
// (terminal_profile.cpp).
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
