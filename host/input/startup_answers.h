#pragma once
// The terminal's answers to the start-up questions, told from keys by their form wherever and
// however late they arrive, and the count of those still owed (set by whoever asks them).
//
// The answers: the cursor report CSI row;column R, the mode report CSI ? mode;value $ y, device
// attributes CSI ? ... c (DA1) and CSI > ... c (DA2), the terminal's name and version DCS > | text ST
// (XTVERSION), the colour answers OSC 10, 11 and 4, and the cursor style's status report
// DCS 1 $ r Ps SP q ST (or DCS 0 $ r ST: not known). Only the cursor report looks like a key
// (xterm's modified F3 is CSI 1;modifier R), so it is taken for a report only while one is owed,
// whatever came before it.
#include "host/input/key_grammar.h"
#include "host/shared/terminal_colours.h"

// The start-up questions not answered yet. Terminals answer in the order asked, and device
// attributes are asked last, so their answer settles every question asked before them.
struct OwedAnswers {
    int cursorReports = 0;
    int modeReports = 0;
    int colourReports = 0;
    int deviceAttributes = 0;
    int statusReports = 0;  // DECRQSS
};

constexpr int kColourAnswerSlots = 18;
constexpr int kAttributeAnswerParams = 8;  // the parameters of DA1 and DA2 kept, from the first
constexpr int kVersionAnswerBytes =
    48;  // XTVERSION's text kept, cut to fit  // the default foreground and background, 16 colours
constexpr int kColourAnswerBytes = 40;  // "rgb:RRRR/GGGG/BBBB" and room for the longer forms

// One colour answer: OSC 10 or 11 (default foreground, background) or OSC 4 (palette entry).
struct ColourAnswer {
    int command = 0;                      // 10, 11 or 4
    int index = -1;                       // the palette entry for OSC 4, else -1
    char value[kColourAnswerBytes] = {};  // the colour as sent ("rgb:..."), NUL-ended, cut to fit
};

// What the answers said, as they came in.
struct TerminalAnswers {
    bool cursorKnown = false;
    int cursorRow = 0;  // from 1, as reported
    int cursorColumn = 0;
    int synchronizedMode = -1;  // the mode report's value for mode 2026; -1 while none came
    bool deviceAttributesSeen = false;
    int deviceAttributesCount = 0;  // DA1 answers so far: each round of questions ends with DA1
    // What the first round of questions (DA2, XTVERSION, then DA1) told of the terminal: only the
    // answers that came before the first DA1 count, as a terminal answers in the order asked.
    int primaryAttributes[kAttributeAnswerParams] = {};  // the first DA1's parameters (?6c: {6})
    int primaryAttributeCount = 0;
    int secondaryAttributes[kAttributeAnswerParams] = {};  // DA2's: terminal type, version, more
    int secondaryAttributeCount = -1;                      // -1: no DA2 answer came
    char version[kVersionAnswerBytes] = {};                // XTVERSION's text, NUL-ended; "" where none came
    ColourAnswer colours[kColourAnswerSlots] = {};
    int colourCount = 0;
    int cursorStyle = -1;  // the DECSCUSR value (0-6) the cursor style's status report gave; else -1
};

// Records the token (scanned from bytes) in answers when it is an answer, counting it off owed,
// and says whether it was.
bool TakeTerminalAnswer(OwedAnswers& owed, TerminalAnswers& answers, const Token& token, const std::uint8_t* bytes);
bool AnyAnswerOwed(const OwedAnswers& owed);
// True for the introducer of a form an answer takes (CSI, OSC, DCS: '[', ']', 'P').
bool AnswerMayOpenWith(char opening);

// The 18 colours from the answers: known only where every one came in a form understood (the
// first answer for a slot counts).
AnsweredColours AnsweredColoursOf(const TerminalAnswers& answers);
