#include "host/terminal/terminal_profile.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <initializer_list>
#include <string>

namespace {

constexpr const char* kXterm = "XTerm(379)";
constexpr const char* kTmux = "/tmp/tmux-1000/default,1,0";

// The first round's answers as a terminal gave them: DA1's parameters, DA2's (none: not
// answered), XTVERSION's text.
TerminalAnswers Answered(std::initializer_list<int> primary, std::initializer_list<int> secondary,
                         const char* version = "", bool secondaryAnswered = true) {
    TerminalAnswers answers;
    answers.deviceAttributesSeen = true;
    answers.deviceAttributesCount = 1;
    for (const int param : primary) answers.primaryAttributes[answers.primaryAttributeCount++] = param;
    answers.secondaryAttributeCount = secondaryAnswered ? 0 : -1;
    for (const int param : secondary) answers.secondaryAttributes[answers.secondaryAttributeCount++] = param;
    std::snprintf(answers.version, sizeof answers.version, "%s", version);
    return answers;
}

TerminalAnswers NoSecondary(std::initializer_list<int> primary) { return Answered(primary, {}, "", false); }

// What a profile gives, in one line: family, 24-bit, delete line, erase, the questions it may be
// asked (s: cursor style, m: synchronized update, c: colours), the colour set form, the mirror.
std::string Summary(const TermProfile& profile) {
    std::string summary = TermFamilyName(profile.family);
    summary += profile.trueColour ? " 24" : " 256";
    summary += profile.deleteLineMoves ? " dl" : " paint";
    summary += profile.erasesInBackground ? " erase" : " blanks";
    summary += " ";
    summary += profile.asksCursorStyle ? "s" : "-";
    summary += profile.asksSynchronized ? "m" : "-";
    summary += profile.asksColours ? "c" : "-";
    summary += profile.colourSetForm == ColourSetForm::hash ? " #" : " rgb";
    switch (profile.mirror) {
        case ColourMirrorForm::none: summary += " none"; break;
        case ColourMirrorForm::allColours: summary += " all"; break;
        case ColourMirrorForm::defaultsPaced: summary += " paced"; break;
    }
    if (profile.linuxConsole) summary += " console";
    return summary;
}

}  // namespace

// The terminals as they answered under Xvfb, with the environment they set and with it stripped to
// TERM (as over ssh): the answers decide, whatever the environment says.
TEST(TerminalProfile, TheAnswersNameTheTerminal) {
    struct Case {
        const char* name;
        TerminalAnswers answers;
        TermEnvironment environment;
        const char* profile;
    };
    const TerminalAnswers xterm = Answered({64, 1, 2, 6, 9, 15, 16, 17}, {41, 379, 0}, "XTerm(379)");
    const TerminalAnswers vte = Answered({65, 1, 9}, {65, 7006, 1});
    const TerminalAnswers konsole = Answered({62, 1, 4}, {1, 115, 0}, "Konsole 22.12.3");
    const TerminalAnswers kitty = Answered({62}, {1, 4000, 26}, "kitty(0.26.5)");
    const TerminalAnswers rxvt = Answered({1, 2}, {85, 95, 0});
    const TerminalAnswers st = NoSecondary({6});
    const TerminalAnswers alacritty = Answered({6}, {0, 1700, 1});
    const TerminalAnswers tmux = Answered({1, 2}, {84, 0, 0}, "tmux 3.3a");
    const TerminalAnswers screen = Answered({1, 2}, {83, 40900, 0});
    const Case cases[] = {
        {"xterm", xterm, {.term = "xterm", .xtermVersion = kXterm}, "xterm 24 dl erase smc rgb all"},
        {"xterm over ssh", xterm, {.term = "xterm"}, "xterm 24 dl erase smc rgb all"},
        {"xterm 330, by DA2 alone", Answered({64}, {41, 330, 0}), {.term = "xterm"}, "xterm 256 dl erase smc rgb all"},
        {"VTE",
         vte,
         {.term = "xterm-256color", .colorTerm = "truecolor", .vteVersion = "7006"},
         "VTE 24 dl erase smc rgb all"},
        {"VTE over ssh", vte, {.term = "xterm-256color"}, "VTE 24 dl erase smc rgb all"},
        {"Konsole over ssh", konsole, {.term = "xterm-256color"}, "Konsole 24 dl erase -mc # paced"},
        {"Konsole before XTVERSION",
         Answered({62, 1, 4}, {1, 115, 0}),
         {.term = "xterm-256color"},
         "Konsole 24 dl erase -mc # paced"},
        {"kitty over ssh", kitty, {.term = "xterm-kitty"}, "kitty 24 dl erase smc rgb all"},
        {"rxvt-unicode",
         rxvt,
         {.term = "rxvt-unicode-256color", .colorTerm = "rxvt-xpm"},
         "rxvt-unicode 256 dl erase -m- rgb none"},
        {"st", st, {.term = "st-256color"}, "st 24 dl erase --c rgb all"},
        {"alacritty over ssh", alacritty, {.term = "xterm-256color"}, "alacritty 24 paint erase -mc rgb all"},
        {"tmux", tmux, {.term = "tmux-256color", .tmux = kTmux}, "tmux 24 dl erase -m- rgb none"},
        {"tmux over ssh", tmux, {.term = "screen"}, "tmux 24 dl erase -m- rgb none"},
        {"GNU screen with COLORTERM inherited",
         screen,
         {.term = "screen.xterm-256color", .colorTerm = "truecolor", .screenSession = "1.pts-0.host"},
         "GNU screen 256 paint blanks --- rgb none"},
        {"GNU screen in tmux, by its answers",
         screen,
         {.term = "screen", .tmux = kTmux},
         "GNU screen 256 paint blanks --- rgb none"},
        // xterm's variables inherited by a terminal that is none of the known ones: the answers
        // name nothing, so it gets the safe path and no question beyond the first round.
        {"an unknown terminal started from xterm",
         Answered({62, 22}, {77, 1, 0}),
         {.term = "xterm-256color", .xtermVersion = kXterm},
         "unknown 256 paint blanks --- rgb none"},
        {"an unknown terminal with COLORTERM",
         Answered({62}, {77, 1, 0}),
         {.term = "xterm-256color", .colorTerm = "truecolor"},
         "unknown 24 paint blanks --- rgb none"},
        {"the Linux console over ssh",
         NoSecondary({6}),
         {.term = "linux"},
         "Linux console 256 dl erase --- rgb none console"},
        // An emulator that claims TERM=linux answers otherwise: no console for it.
        {"an emulator claiming TERM=linux",
         Answered({62, 1, 4}, {1, 115, 0}, "Konsole 22.12.3"),
         {.term = "linux"},
         "Konsole 24 dl erase -mc # paced"},
        {"?6c and a TERM of neither", NoSecondary({6}), {.term = "xterm"}, "unknown 256 paint blanks --- rgb none"},
    };
    for (const Case& c : cases) {
        const TermProfile profile = TermProfileOf(&c.answers, c.environment, false);
        EXPECT_EQ(Summary(profile), c.profile) << c.name;
        EXPECT_EQ(profile.knownByAnswers, profile.family != TermFamily::unknown) << c.name;
    }
}

// Answers that never come (or not yet): TERM and the environment, where they name the terminal
// beyond doubt (a variable a terminal sets is inherited by any terminal started from it); else the
// safe path. A first round answered with DA1 alone names no terminal but the two that answer so.
TEST(TerminalProfile, WithoutAnswersTheEnvironmentDecides) {
    struct Case {
        const char* name;
        TermEnvironment environment;
        bool deleteLine;
        bool erase;
    };
    const Case cases[] = {
        {"xterm", {.term = "xterm", .xtermVersion = kXterm}, true, true},
        {"an xterm TERM and nothing else", {.term = "xterm-256color"}, false, false},
        {"rxvt-unicode", {.term = "rxvt-unicode-256color"}, true, true},
        {"rxvt-unicode started from xterm", {.term = "rxvt-unicode-256color", .xtermVersion = kXterm}, true, true},
        {"kitty", {.term = "xterm-kitty", .kittyWindow = "1"}, true, true},
        {"kitty started from xterm", {.term = "xterm-kitty", .kittyWindow = "1", .xtermVersion = kXterm}, true, true},
        {"kitty's window with another TERM", {.term = "xterm-256color", .kittyWindow = "1"}, false, false},
        {"alacritty", {.term = "xterm-256color", .alacrittyWindow = "2097159"}, false, true},
        {"alacritty started from xterm",
         {.term = "xterm-256color", .alacrittyWindow = "2097159", .xtermVersion = kXterm},
         false,
         false},
        {"alacritty's own TERM", {.term = "alacritty"}, false, true},
        {"tmux", {.term = "screen", .tmux = kTmux}, true, true},
        {"tmux in alacritty", {.term = "tmux-256color", .tmux = kTmux, .alacrittyWindow = "7"}, true, true},
        {"xterm started from tmux", {.term = "xterm", .tmux = kTmux, .xtermVersion = kXterm}, true, true},
        {"GNU screen", {.term = "screen", .screenSession = "1.pts-0.host"}, false, false},
        {"GNU screen in xterm",
         {.term = "screen.xterm-256color", .screenSession = "1.pts-0.host", .xtermVersion = kXterm},
         false,
         false},
        {"tmux and GNU screen", {.term = "screen", .screenSession = "1.pts-0.host", .tmux = kTmux}, false, false},
        {"VTE", {.term = "xterm-256color", .vteVersion = "7600"}, false, false},
        {"TERM=linux alone", {.term = "linux"}, false, false},
        {"nothing known", {}, false, false},
    };
    const TerminalAnswers none;
    for (const Case& c : cases) {
        for (const TerminalAnswers* answers : {static_cast<const TerminalAnswers*>(nullptr), &none}) {
            const TermProfile profile = TermProfileOf(answers, c.environment, false);
            EXPECT_EQ(profile.deleteLineMoves, c.deleteLine) << c.name;
            EXPECT_EQ(profile.erasesInBackground, c.erase) << c.name;
            EXPECT_FALSE(profile.knownByAnswers) << c.name;
            EXPECT_FALSE(profile.linuxConsole) << c.name;
        }
    }
    // xterm named by its environment draws 24-bit colour since patch 331.
    EXPECT_TRUE(TermProfileOf(nullptr, {.term = "xterm", .xtermVersion = kXterm}, false).trueColour);
    EXPECT_FALSE(TermProfileOf(nullptr, {.term = "xterm", .xtermVersion = "XTerm(330)"}, false).trueColour);
}

// The console's own tty is the console whatever TERM says and before any answer.
TEST(TerminalProfile, AVirtualConsoleIsTheLinuxConsole) {
    const TerminalAnswers console = NoSecondary({6});
    for (const TermEnvironment& environment : {TermEnvironment{.term = "linux"}, TermEnvironment{.term = "xterm"}}) {
        EXPECT_TRUE(TermProfileOf(nullptr, environment, true).linuxConsole);
        EXPECT_TRUE(TermProfileOf(&console, environment, true).linuxConsole);
        EXPECT_FALSE(TermProfileOf(&console, environment, true).asksCursorStyle);
    }
}

// As measured: kitty reports its configured style as 1 and a set blinking block as 0.
TEST(TerminalProfile, TheCursorStyleSetBackAsAnswered) {
    EXPECT_EQ(TermCursorStyleSetBack(TermFamily::kitty, 1), 0);
    EXPECT_EQ(TermCursorStyleSetBack(TermFamily::kitty, 0), 1);
    EXPECT_EQ(TermCursorStyleSetBack(TermFamily::kitty, 2), 2);
    EXPECT_EQ(TermCursorStyleSetBack(TermFamily::kitty, 5), 5);
    EXPECT_EQ(TermCursorStyleSetBack(TermFamily::xterm, 2), 2);
    EXPECT_EQ(TermCursorStyleSetBack(TermFamily::xterm, 1), 1);
    EXPECT_EQ(TermCursorStyleSetBack(TermFamily::unknown, 0), 0);
}
