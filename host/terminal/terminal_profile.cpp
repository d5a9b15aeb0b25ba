// The terminal's profile: the family from the answers first (XTVERSION's name, then DA2's type
// and DA1's form), else from TERM and the environment; then what each family was measured to do.
#include "host/terminal/terminal_profile.h"

#include <cstdlib>
#include <cstring>

namespace {

bool Set(const char* value) { return value != nullptr && value[0] != '\0'; }

bool Is(const char* value, const char* text) { return value != nullptr && std::strcmp(value, text) == 0; }

bool StartsWith(const char* value, const char* prefix) {
    return value != nullptr && std::strncmp(value, prefix, std::strlen(prefix)) == 0;
}

// The number that follows prefix at the start of text ("XTerm(379)": 379), or 0.
int NumberAfter(const char* text, const char* prefix) {
    return StartsWith(text, prefix) ? std::atoi(text + std::strlen(prefix)) : 0;
}

struct Family {
    TermFamily family = TermFamily::unknown;
    int version = 0;
};

// The family as the first round's answers name it. XTVERSION names the terminal outright; DA2's
// first parameter is the terminal's type, its second the version; DA1 alone (no DA2 answered
// before it) is st's and the Linux console's, told apart by TERM.
Family FamilyFromAnswers(const TerminalAnswers& answers, const TermEnvironment& environment) {
    const char* name = answers.version;
    if (StartsWith(name, "XTerm(")) return {TermFamily::xterm, NumberAfter(name, "XTerm(")};
    if (StartsWith(name, "Konsole ")) return {TermFamily::konsole, 0};
    if (StartsWith(name, "kitty(")) return {TermFamily::kitty, 0};
    if (StartsWith(name, "tmux ")) return {TermFamily::tmux, 0};
    const bool secondary = answers.secondaryAttributeCount >= 2;
    const int type = secondary ? answers.secondaryAttributes[0] : -1;
    const int version = secondary ? answers.secondaryAttributes[1] : 0;
    const bool vt100Only = answers.primaryAttributeCount == 1 && answers.primaryAttributes[0] == 6;
    if (name[0] == '\0') {
        if (type == 41) return {TermFamily::xterm, version};
        if (type == 65 && version >= 5400) return {TermFamily::vte, version};
        if (type == 85) return {TermFamily::rxvtUnicode, version};
        if (type == 83) return {TermFamily::gnuScreen, version};
        if (type == 84) return {TermFamily::tmux, 0};
        if (type == 1 && version == 4000) return {TermFamily::kitty, 0};   // before XTVERSION
        if (type == 1 && version == 115) return {TermFamily::konsole, 0};  // the same
        if (type == 0 && answers.secondaryAttributeCount == 3 && answers.secondaryAttributes[2] == 1 && vt100Only) {
            return {TermFamily::alacritty, 0};
        }
        if (answers.secondaryAttributeCount < 0 && vt100Only) {
            if (Is(environment.term, "linux")) return {TermFamily::linuxConsole, 0};
            if (Is(environment.term, "st") || StartsWith(environment.term, "st-")) return {TermFamily::st, 0};
        }
    }
    return {};
}

// The family as TERM and the environment name it beyond doubt. A multiplexer is the terminal its
// programs see; the variables of the others are inherited by whatever a shell in them starts, so a
// variable that belongs to another terminal leaves the terminal unknown.
Family FamilyFromEnvironment(const TermEnvironment& environment) {
    const bool screenTerm = StartsWith(environment.term, "screen");
    const bool inTmux = Set(environment.tmux) && (screenTerm || StartsWith(environment.term, "tmux"));
    const bool inScreen = Set(environment.screenSession) && screenTerm;
    if (inTmux && inScreen) return {};  // which one is inside cannot be told
    if (inTmux) return {TermFamily::tmux, 0};
    if (inScreen) return {TermFamily::gnuScreen, 0};
    const bool kitty = Is(environment.term, "xterm-kitty") || Set(environment.kittyWindow);
    const bool alacritty = StartsWith(environment.term, "alacritty") || Set(environment.alacrittyWindow);
    const bool xterm =
        Set(environment.xtermVersion) && StartsWith(environment.term, "xterm") && !Is(environment.term, "xterm-kitty");
    const bool rxvt = StartsWith(environment.term, "rxvt-unicode");
    if (int{kitty} + int{alacritty} + int{xterm} + int{rxvt} != 1) return {};
    if (kitty) return Is(environment.term, "xterm-kitty") ? Family{TermFamily::kitty, 0} : Family{};
    if (alacritty) return {TermFamily::alacritty, 0};
    if (xterm) return {TermFamily::xterm, NumberAfter(environment.xtermVersion, "XTerm(")};
    return {TermFamily::rxvtUnicode, 0};
}

// What each family was measured to do, under Xvfb in its default configuration.
void ApplyFamily(TermProfile& profile) {
    using F = TermFamily;
    switch (profile.family) {
        case F::xterm:
        case F::vte:
        case F::kitty:
            profile.deleteLineMoves = true;
            profile.erasesInBackground = true;
            profile.asksCursorStyle = true;
            profile.asksSynchronized = true;
            profile.asksColours = true;
            profile.mirror = ColourMirrorForm::allColours;
            break;
        case F::konsole:
            profile.deleteLineMoves = true;
            profile.erasesInBackground = true;
            profile.asksSynchronized = true;  // taken silently
            profile.asksColours = true;
            profile.colourSetForm = ColourSetForm::hash;
            profile.mirror = ColourMirrorForm::defaultsPaced;
            break;
        case F::rxvtUnicode:  // answers OSC 4 alone of the colours, so they are never all known
            profile.deleteLineMoves = true;
            profile.erasesInBackground = true;
            profile.asksSynchronized = true;
            break;
        case F::st:  // no scrollback at all
            profile.deleteLineMoves = true;
            profile.erasesInBackground = true;
            profile.asksColours = true;
            profile.mirror = ColourMirrorForm::allColours;
            break;
        case F::alacritty:  // files a line deleted in a region, as it does for SU and LF
            profile.erasesInBackground = true;
            profile.asksSynchronized = true;
            profile.asksColours = true;
            profile.mirror = ColourMirrorForm::allColours;
            break;
        case F::tmux:  // answers no colour query; keeps lines of SU, not of delete line
            profile.deleteLineMoves = true;
            profile.erasesInBackground = true;
            profile.asksSynchronized = true;
            break;
        case F::linuxConsole:  // keeps no scrollback
            profile.deleteLineMoves = true;
            profile.erasesInBackground = true;
            profile.linuxConsole = true;
            break;
        case F::gnuScreen:  // files deleted lines, erases in its default colours, prints DECRQSS
        case F::unknown: break;
    }
}

bool TrueColourOf(const TermProfile& profile, const TermEnvironment& environment) {
    using F = TermFamily;
    switch (profile.family) {
        case F::xterm:  // direct colour since patch 331
            return profile.version == 0 ? TermTrueColour(environment) : profile.version >= 331;
        case F::vte:  // since 0.36
            return profile.version >= 3600;
        case F::konsole:
        case F::kitty:
        case F::st:
        case F::alacritty:
        case F::tmux:  // turns 24-bit colour into what its terminal shows
            return true;
        case F::rxvtUnicode:  // 9.x shows 88 or 256 colours
        case F::gnuScreen:
        case F::linuxConsole: return false;
        case F::unknown: break;
    }
    return TermTrueColour(environment);
}

}  // namespace

TermProfile TermProfileOf(const TerminalAnswers* answers, const TermEnvironment& environment, bool virtualConsole) {
    TermProfile profile;
    Family family;
    if (answers != nullptr && answers->deviceAttributesCount > 0) {
        family = FamilyFromAnswers(*answers, environment);
        profile.knownByAnswers = family.family != TermFamily::unknown;
    } else {
        family = FamilyFromEnvironment(environment);
    }
    // The console's own tty says so whatever TERM claims; a terminal that claims TERM=linux and
    // answers as an emulator does is none (ESC ] P has no terminator: an emulator would swallow
    // what follows it).
    if (virtualConsole) family = {TermFamily::linuxConsole, 0};
    profile.family = family.family;
    profile.version = family.version;
    ApplyFamily(profile);
    profile.trueColour = TrueColourOf(profile, environment);
    return profile;
}

int TermCursorStyleSetBack(TermFamily family, int answered) {
    if (family == TermFamily::kitty && (answered == 0 || answered == 1)) return 1 - answered;
    return answered;
}

const char* TermFamilyName(TermFamily family) {
    using F = TermFamily;
    switch (family) {
        case F::xterm: return "xterm";
        case F::vte: return "VTE";
        case F::konsole: return "Konsole";
        case F::kitty: return "kitty";
        case F::rxvtUnicode: return "rxvt-unicode";
        case F::st: return "st";
        case F::alacritty: return "alacritty";
        case F::tmux: return "tmux";
        case F::gnuScreen: return "GNU screen";
        case F::linuxConsole: return "Linux console";
        case F::unknown: break;
    }
    return "unknown";
}
