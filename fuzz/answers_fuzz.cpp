// Any bytes as the terminal's answers to the start-up questions, in pieces as reads bring them, taken
// while the questions are owed and then among the keys. What the parsers accept is well formed:
//  - a cursor report known only with a row and a column from 1; a mode value only from a report;
//    device attributes seen settle every question but the cursor report; no count goes below 0;
//  - at most the slots of colour answers, each OSC 10, 11 or 4 with an entry for 4 alone, its text (kept
//    as sent, whatever it holds) ended within its room;
// and what goes back to the terminal from the answers is only ever a well-formed colour set: the
// restore's 18 sets in slot order, and every darkened colour of the opening fade, each exactly
// ESC ] 10 ; / 11 ; / 4 ; entry ; then rgb: and three groups of 1-4 hex digits then ST, with the
// answered digit counts and no component above the answered one.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "host/input/keyboard.h"
#include "host/shared/terminal_colours.h"

namespace {

void Check(bool holds, int line = __builtin_LINE()) {
    if (holds) return;
    std::fprintf(stderr, "%s:%d: the property does not hold\n", __FILE_NAME__, line);
    std::abort();
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// rgb: and three groups of 1-4 hex digits, their digit counts and values; the length read.
std::size_t ReadRgb(const std::string& text, std::size_t at, int digits[3], unsigned values[3]) {
    if (text.compare(at, 4, "rgb:") != 0) return 0;
    std::size_t i = at + 4;
    for (int part = 0; part < 3; ++part) {
        if (part > 0 && (i >= text.size() || text[i++] != '/')) return 0;
        digits[part] = 0;
        values[part] = 0;
        while (i < text.size() && HexValue(text[i]) >= 0 && digits[part] < 4) {
            values[part] = values[part] * 16 + static_cast<unsigned>(HexValue(text[i]));
            ++digits[part];
            ++i;
        }
        if (digits[part] == 0) return 0;
    }
    return i - at;
}

// One colour set for the slot, as the only bytes of out from at; its end, or 0 when it is not one.
std::size_t CheckColourSet(const std::string& out, std::size_t at, int slot, const AnsweredColour& answered) {
    std::string head = slot == 0 ? "\x1b]10;" : slot == 1 ? "\x1b]11;" : "\x1b]4;" + std::to_string(slot - 2) + ";";
    Check(out.compare(at, head.size(), head) == 0);
    int digits[3];
    unsigned values[3];
    const std::size_t length = ReadRgb(out, at + head.size(), digits, values);
    Check(length > 0);
    for (int part = 0; part < 3; ++part) {
        Check(digits[part] == answered.digits[part] && values[part] <= answered.component[part]);
    }
    const std::size_t end = at + head.size() + length;
    Check(out.compare(end, 2, "\x1b\\") == 0);
    return end + 2;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::size_t at = 0;
    auto next = [&] { return at < size ? data[at++] : std::uint8_t{0}; };
    const std::uint8_t pieceLength = next();
    const std::uint8_t levels = next();
    const std::uint8_t startLevels = next();

    // As after the questions: one of each report owed, all 18 colours, the device attributes.
    KeyDecoder decoder;
    decoder.owed.cursorReports = 1;
    decoder.owed.modeReports = 1;
    decoder.owed.colourReports = kAnsweredColourCount;
    decoder.owed.deviceAttributes = 1;
    bool owedKeysTaken = false;  // half the input is answers waited for, the rest comes among keys
    const std::size_t waitedFor = at + (size - at) / 2;
    while (at < size) {
        const std::size_t room = KeyDecoderRoom(decoder);
        Check(room > 0 || decoder.input.count > 0);
        const std::size_t count = std::min<std::size_t>({room, std::size_t{1} + pieceLength % 64, size - at});
        KeyDecoderFeed(decoder, data + at, count);
        at += count;
        Check(decoder.input.count <= kKeyInputBytes);
        if (at <= waitedFor && !owedKeysTaken) {
            KeyDecoderTakeAnswers(decoder);
            if (decoder.answers.deviceAttributesSeen) owedKeysTaken = true;
        }
        if (KeyDecoderRoom(decoder) == 0 || at > waitedFor || owedKeysTaken) {
            while (KeyDecoderNext(decoder).kind == KeyStepKind::key) {
            }
        }
    }
    for (KeyStep step = KeyDecoderNext(decoder); step.kind != KeyStepKind::empty; step = KeyDecoderNext(decoder)) {
        if (step.kind == KeyStepKind::pending) KeyDecoderSettle(decoder);
    }

    const OwedAnswers& owed = decoder.owed;
    Check(owed.cursorReports >= 0 && owed.modeReports >= 0 && owed.colourReports >= 0 && owed.deviceAttributes >= 0);
    const TerminalAnswers& answers = decoder.answers;
    if (answers.cursorKnown) Check(answers.cursorRow >= 1 && answers.cursorColumn >= 1);
    if (answers.deviceAttributesSeen)
        Check(owed.modeReports == 0 && owed.colourReports == 0 && owed.deviceAttributes == 0);
    Check(answers.colourCount >= 0 && answers.colourCount <= kColourAnswerSlots);
    for (int i = 0; i < answers.colourCount; ++i) {
        const ColourAnswer& colour = answers.colours[i];
        Check(colour.command == 10 || colour.command == 11 || colour.command == 4);
        Check(colour.command == 4 ? colour.index >= 0 : colour.index == -1);
        Check(strnlen(colour.value, kColourAnswerBytes) < kColourAnswerBytes);
    }

    const AnsweredColours colours = AnsweredColoursOf(answers);
    const ColourSetsBytes sets = AnsweredColourSets(colours);
    Check(!sets.refused && sets.count <= kColourSetsBytesMax);
    if (!colours.known) {
        Check(sets.count == 0);
        return 0;
    }
    const std::string restore(sets.bytes, sets.count);
    std::size_t end = 0;
    for (int slot = 0; slot < kAnsweredColourCount; ++slot) {
        const AnsweredColour& answered = colours.colours[slot];
        end = CheckColourSet(restore, end, slot, answered);
        // Set back exactly as answered.
        Check(restore.compare(end - 2 - std::strlen(answered.text), std::strlen(answered.text), answered.text) == 0);

        char darkened[kColourTextMax + 1];
        DarkenedColourText(answered, levels, startLevels, darkened);
        const ColourSetBytes set = ColourSet(slot, darkened);
        Check(!set.refused && set.count <= kColourSetBytesMax);
        Check(CheckColourSet(std::string(set.bytes, set.count), 0, slot, answered) == set.count);
    }
    Check(end == restore.size());
    return 0;
}
