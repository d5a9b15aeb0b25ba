#include "host/input/startup_answers.h"

#include <algorithm>
#include <cstring>

namespace {

// A number at the start of text[0, count), and where it ends; -1 when there is none.
int LeadingNumber(const std::uint8_t* text, std::size_t count, std::size_t& end) {
    int number = -1;
    for (end = 0; end < count && text[end] >= '0' && text[end] <= '9'; ++end) {
        number = (number < 0 ? 0 : number) * 10 + (text[end] - '0');
        if (number > kSequenceParamLimit) number = kSequenceParamLimit;
    }
    return number;
}

// OSC 10;colour, OSC 11;colour or OSC 4;index;colour, with the text between ESC ] and its end.
bool TakeColourAnswer(TerminalAnswers& answers, const std::uint8_t* text, std::size_t count) {
    std::size_t end = 0;
    ColourAnswer answer;
    answer.command = LeadingNumber(text, count, end);
    if (answer.command != 10 && answer.command != 11 && answer.command != 4) return false;
    if (end == count || text[end] != ';') return false;
    text += end + 1;
    count -= end + 1;
    if (answer.command == 4) {
        answer.index = LeadingNumber(text, count, end);
        if (answer.index < 0 || end == count || text[end] != ';') return false;
        text += end + 1;
        count -= end + 1;
    }
    const std::size_t kept = count < sizeof answer.value - 1 ? count : sizeof answer.value - 1;
    std::memcpy(answer.value, text, kept);
    if (answers.colourCount < kColourAnswerSlots) answers.colours[answers.colourCount++] = answer;
    return true;
}

// DECRQSS's answer, the text between ESC P and its end: 1 $ r, then for the cursor style Ps SP q
// (0 $ r: the request was not known; some older terminals swap 1 and 0, so either is taken).
bool TakeStatusAnswer(TerminalAnswers& answers, const std::uint8_t* text, std::size_t count) {
    if (count < 3 || (text[0] != '0' && text[0] != '1') || text[1] != '$' || text[2] != 'r') return false;
    std::size_t end = 0;
    const int style = LeadingNumber(text + 3, count - 3, end);
    if (style >= 0 && style <= 6 && count == 3 + end + 2 && text[3 + end] == ' ' && text[3 + end + 1] == 'q') {
        answers.cursorStyle = style;
    }
    return true;
}

// XTVERSION's answer, the text between ESC P and its end: > | name and version.
bool TakeVersionAnswer(TerminalAnswers& answers, const std::uint8_t* text, std::size_t count) {
    if (count < 2 || text[0] != '>' || text[1] != '|') return false;
    if (answers.deviceAttributesCount > 0) return true;  // not of the first round: taken, not kept
    std::size_t kept = 0;
    for (std::size_t i = 2; i < count && kept + 1 < sizeof answers.version; ++i) {
        // Printable ASCII only: the text is compared, never shown.
        if (text[i] >= 0x20 && text[i] < 0x7F) answers.version[kept++] = static_cast<char>(text[i]);
    }
    answers.version[kept] = '\0';
    return true;
}

// The answers that come as control strings: OSC colour answers, the DCS status report, XTVERSION.
bool TakeStringAnswer(OwedAnswers& owed, TerminalAnswers& answers, const Token& token, const std::uint8_t* bytes) {
    const std::uint8_t* text = bytes + token.stringBody;
    const std::size_t length = token.stringEnd - token.stringBody;
    if (token.opening == ']' && TakeColourAnswer(answers, text, length)) {
        if (owed.colourReports > 0) --owed.colourReports;
        return true;
    }
    if (token.opening == 'P' && TakeStatusAnswer(answers, text, length)) {
        if (owed.statusReports > 0) --owed.statusReports;
        return true;
    }
    return token.opening == 'P' && TakeVersionAnswer(answers, text, length);
}

void KeepParams(const InputSequence& sequence, int (&params)[kAttributeAnswerParams], int& count) {
    count = std::min(sequence.paramCount, kAttributeAnswerParams);
    for (int i = 0; i < count; ++i) params[i] = sequence.params[i];
}

// The answers that come as control sequences: the cursor report, the mode report, device attributes.
bool TakeSequenceAnswer(OwedAnswers& owed, TerminalAnswers& answers, const InputSequence& sequence) {
    if (sequence.introducer != '[') return false;
    if (sequence.final == 'R' && sequence.leader == 0 && sequence.intermediate == 0 && sequence.paramCount == 2 &&
        owed.cursorReports > 0) {
        --owed.cursorReports;
        answers.cursorKnown = sequence.params[0] >= 1 && sequence.params[1] >= 1;
        answers.cursorRow = sequence.params[0];
        answers.cursorColumn = sequence.params[1];
        return true;
    }
    if (sequence.final == 'y' && sequence.leader == '?' && sequence.intermediate == '$') {
        if (owed.modeReports > 0) --owed.modeReports;
        if (sequence.paramCount == 2 && sequence.params[0] == 2026) answers.synchronizedMode = sequence.params[1];
        return true;
    }
    if (sequence.final == 'c' && sequence.leader == '>') {
        if (answers.deviceAttributesCount == 0) {
            KeepParams(sequence, answers.secondaryAttributes, answers.secondaryAttributeCount);
        }
        return true;
    }
    if (sequence.final == 'c' && sequence.leader == '?') {
        if (answers.deviceAttributesCount == 0) {
            KeepParams(sequence, answers.primaryAttributes, answers.primaryAttributeCount);
        }
        answers.deviceAttributesSeen = true;
        ++answers.deviceAttributesCount;
        // Asked last: what was not answered before it never will be. The cursor report stays owed,
        // as one that comes behind it (answered out of order) would be taken for F3.
        owed.modeReports = 0;
        owed.colourReports = 0;
        owed.statusReports = 0;
        owed.deviceAttributes = 0;
        return true;
    }
    return false;
}

}  // namespace

bool TakeTerminalAnswer(OwedAnswers& owed, TerminalAnswers& answers, const Token& token, const std::uint8_t* bytes) {
    if (token.kind == TokenKind::string) return TakeStringAnswer(owed, answers, token, bytes);
    if (token.kind == TokenKind::sequence) return TakeSequenceAnswer(owed, answers, token.sequence);
    return false;
}

bool AnyAnswerOwed(const OwedAnswers& owed) {
    return owed.cursorReports > 0 || owed.modeReports > 0 || owed.colourReports > 0 || owed.statusReports > 0 ||
           owed.deviceAttributes > 0;
}

bool AnswerMayOpenWith(char opening) { return opening == '[' || opening == ']' || opening == 'P'; }

namespace {

// The slot of an answer, or -1 for one that is none of the 18.
int SlotOf(const ColourAnswer& answer) {
    if (answer.command == 10) return 0;
    if (answer.command == 11) return 1;
    if (answer.command == 4 && answer.index >= 0 && answer.index < 16) return 2 + answer.index;
    return -1;
}

}  // namespace

AnsweredColours AnsweredColoursOf(const TerminalAnswers& answers) {
    AnsweredColours colours;
    bool seen[kAnsweredColourCount] = {};
    for (int i = 0; i < answers.colourCount && i < kColourAnswerSlots; ++i) {
        const int slot = SlotOf(answers.colours[i]);
        if (slot < 0 || seen[slot]) continue;
        if (!ParseAnsweredColour(answers.colours[i].value, colours.colours[slot])) return AnsweredColours{};
        seen[slot] = true;
    }
    for (const bool slotSeen : seen) {
        if (!slotSeen) return AnsweredColours{};
    }
    colours.known = true;
    return colours;
}
