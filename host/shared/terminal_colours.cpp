// The terminal's own colours: the answers to OSC 10, 11 and 4 read, darkened and set.
#include "host/shared/terminal_colours.h"

#include <cstring>

#include "host/shared/escapes.h"

namespace {

int HexValue(char digit) {
    if (digit >= '0' && digit <= '9') return digit - '0';
    if (digit >= 'a' && digit <= 'f') return digit - 'a' + 10;
    if (digit >= 'A' && digit <= 'F') return digit - 'A' + 10;
    return -1;
}

}  // namespace

bool ParseAnsweredColour(const char* text, AnsweredColour& colour) {
    AnsweredColour parsed;
    if (std::strncmp(text, "rgb:", 4) != 0) return false;
    const char* at = text + 4;
    for (int part = 0; part < 3; ++part) {
        if (part > 0 && *at++ != '/') return false;
        unsigned value = 0;
        int digits = 0;
        for (; HexValue(*at) >= 0; ++at, ++digits) {
            if (digits == 4) return false;
            value = value * 16 + static_cast<unsigned>(HexValue(*at));
        }
        if (digits == 0) return false;
        parsed.component[part] = static_cast<std::uint16_t>(value);
        parsed.digits[part] = static_cast<std::uint8_t>(digits);
    }
    if (*at != '\0') return false;
    std::memcpy(parsed.text, text, static_cast<std::size_t>(at - text));  // at most kColourTextMax
    colour = parsed;
    return true;
}

void DarkenedColourText(const AnsweredColour& colour, std::uint32_t levels, std::uint32_t startLevels,
                        char text[kColourTextMax + 1]) {
    static constexpr char kHex[] = "0123456789abcdef";
    if (startLevels == 0 || levels > startLevels) levels = startLevels = 1;
    char* out = text;
    for (const char* prefix = "rgb:"; *prefix != '\0'; ++prefix) *out++ = *prefix;
    for (int part = 0; part < 3; ++part) {
        if (part > 0) *out++ = '/';
        const std::uint64_t scaled = std::uint64_t{colour.component[part]} * levels / startLevels;
        for (int digit = colour.digits[part] - 1; digit >= 0; --digit) *out++ = kHex[(scaled >> (digit * 4)) & 0xF];
    }
    *out = '\0';
}

ColourSetBytes ColourSet(int slot, const char* text) {
    ColourSetBytes set;
    if (slot == 0) {
        AppendText(set, esc::kOscDefaultForeground);
    } else if (slot == 1) {
        AppendText(set, esc::kOscDefaultBackground);
    } else {
        AppendText(set, esc::kOscPaletteColour);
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
    for (int slot = 0; slot < kAnsweredColourCount; ++slot)
        AppendBuilt(sets, ColourSet(slot, colours.colours[slot].text));
    return sets;
}
