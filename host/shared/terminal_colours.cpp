// The terminal's own colours: the answers to OSC 10, 11 and 4 read, darkened and set.
#include "host/shared/terminal_colours.h"

#include <cstring>

#include "host/shared/escapes.h"

namespace {

// Gives -1 for anything but a hex digit, the closing NUL included, so a scan that stops at -1
// cannot run past the end of the text.
int HexValue(char digit) {
    if (digit >= '0' && digit <= '9') return digit - '0';
    if (digit >= 'a' && digit <= 'f') return digit - 'a' + 10;
    if (digit >= 'A' && digit <= 'F') return digit - 'A' + 10;
    return -1;
}

}  // namespace

// Reads into a local and copies it out only once the whole text has matched, so on false the
// caller's colour is as it was.
bool ParseAnsweredColour(const char* text, AnsweredColour& colour) {
    AnsweredColour parsed;
    if (std::strncmp(text, "rgb:", 4) != 0) return false;
    const char* at = text + 4;
    for (int part = 0; part < 3; ++part) {
        if (part > 0 && *at++ != '/') return false;
        unsigned value = 0;
        int digits = 0;
        for (; HexValue(*at) >= 0; ++at, ++digits) {
            // A fifth digit fails, so value is at most ffff and fits the 16 bits of a component.
            if (digits == 4) return false;
            value = value * 16 + static_cast<unsigned>(HexValue(*at));
        }
        if (digits == 0) return false;
        parsed.component[part] = static_cast<std::uint16_t>(value);
        parsed.digits[part] = static_cast<std::uint8_t>(digits);
    }
    if (*at != '\0') return false;
    // The NUL is not copied: parsed.text starts zeroed, and the longest match leaves its last byte
    // 0.
    std::memcpy(parsed.text, text, static_cast<std::size_t>(at - text));  // at most kColourTextMax
    colour = parsed;
    return true;
}

// The count works as a plain loop bound because the two defaults are slots 0 and 1.
int MirroredSlotCount(const AnsweredColours& colours) {
    return colours.mirror == ColourMirrorForm::defaultsPaced ? 2 : kAnsweredColourCount;
}

void DarkenedColourText(const AnsweredColour& colour, std::uint32_t levels, std::uint32_t startLevels,
                        char text[kColourTextMax + 1], ColourSetForm form) {
    static constexpr char kHex[] = "0123456789abcdef";
    // A start of 0, or a level above the start, gives the full colour: 1/1 avoids a division by
    // zero and keeps each result within its digit count.
    if (startLevels == 0 || levels > startLevels) levels = startLevels = 1;
    char* out = text;
    for (const char* prefix = form == ColourSetForm::hash ? "#" : "rgb:"; *prefix != '\0'; ++prefix) *out++ = *prefix;
    for (int part = 0; part < 3; ++part) {
        // A 16-bit component times a 32-bit level needs more than 32 bits. At level 3 of 4, ffff
        // becomes 49151, which is bfff.
        const std::uint64_t scaled = std::uint64_t{colour.component[part]} * levels / startLevels;
        if (form == ColourSetForm::hash) {
            // To 8 bits: the 4 digits' high byte (a terminal of 8-bit colours answers xx as xxxx),
            // fewer digits stretched to the full range.
            const int digits = colour.digits[part];
            // The largest value of that many digits: 15 for one digit, so 8 becomes 8 * 255 / 15 =
            // 136, or 88h.
            const std::uint64_t top = (std::uint64_t{1} << (digits * 4)) - 1;
            const std::uint64_t eight = digits == 4 ? scaled >> 8 : top == 0 ? 0 : scaled * 255 / top;
            *out++ = kHex[(eight >> 4) & 0xF];
            *out++ = kHex[eight & 0xF];
            continue;
        }
        if (part > 0) *out++ = '/';
        // Highest digit first, leading zeros kept: a two-digit 10 is written 0a.
        for (int digit = colour.digits[part] - 1; digit >= 0; --digit) *out++ = kHex[(scaled >> (digit * 4)) & 0xF];
    }
    *out = '\0';
}

ConsoleEntrySetBytes ConsoleEntrySet(int entry, std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
    static constexpr char kHex[] = "0123456789abcdef";
    ConsoleEntrySetBytes set;
    AppendText(set, esc::kConsolePaletteSet);
    // The sequence has no terminator, so exactly seven digits must follow: entry 1 as 170, 0, 0
    // gives 1aa0000.
    const char digits[] = {kHex[entry & 15], kHex[red >> 4],  kHex[red & 15], kHex[green >> 4],
                           kHex[green & 15], kHex[blue >> 4], kHex[blue & 15]};
    AppendBytes(set, digits, sizeof digits);
    return set;
}

ColourSetBytes ColourSet(int slot, const char* text) {
    ColourSetBytes set;
    if (slot == 0) {
        AppendText(set, esc::kOscDefaultForeground);
    } else if (slot == 1) {
        AppendText(set, esc::kOscDefaultBackground);
    } else {
        AppendText(set, esc::kOscPaletteColour);
        // Slot 17, the last, is palette entry 15.
        AppendNumber(set, slot - 2);
        AppendText(set, ";");
    }
    AppendText(set, text);
    AppendText(set, esc::kStringTerminator);
    return set;
}

ColourSetsBytes AnsweredColourSets(const AnsweredColours& colours) {
    ColourSetsBytes sets;
    if (!colours.known) return sets;
    char text[kColourTextMax + 1];
    for (int slot = 0; slot < MirroredSlotCount(colours); ++slot) {
        const AnsweredColour& colour = colours.colours[slot];
        // As answered, where the terminal takes that form back; else the same colour in its form.
        if (colours.setForm == ColourSetForm::hash) DarkenedColourText(colour, 1, 1, text, colours.setForm);
        // In the rgb form text is never filled, and the stored answer goes out instead.
        AppendBuilt(sets, ColourSet(slot, colours.setForm == ColourSetForm::rgb ? colour.text : text));
    }
    return sets;
}
