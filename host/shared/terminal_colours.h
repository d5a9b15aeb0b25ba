#pragma once
// The terminal's own colours as it answered the start-up questions: the default foreground (OSC 10)
// and background (OSC 11) and the 16 ANSI colours (OSC 4, entries 0-15). Each comes as
// "rgb:R/G/B" with 1 to 4 hex digits a component (xterm, VTE and most others send four:
// rgb:RRRR/GGGG/BBBB). Pure functions: the answers read, a colour darkened, the OSC that sets one.
#include <cstddef>
#include <cstdint>

#include "host/shared/byte_builder.h"

// Slot 0 is the default foreground, 1 the default background, 2 to 17 the colours 0 to 15.
constexpr int kAnsweredColourCount = 18;
constexpr std::size_t kColourTextMax = 18;  // "rgb:ffff/ffff/ffff"
// The longest OSC that sets one colour: ESC ] 4;15; text ST.
constexpr std::size_t kColourSetBytesMax = 7 + kColourTextMax + 2;
constexpr std::size_t kColourSetsBytesMax = kAnsweredColourCount * kColourSetBytesMax;

// The OSC that sets one colour, and those that set all 18.
struct ColourSetBytes : ByteBuilder<kColourSetBytesMax> {};
struct ColourSetsBytes : ByteBuilder<kColourSetsBytesMax> {};

// The form a terminal takes colour sets in: "rgb:RRRR/GGGG/BBBB" as most do, or only "#rrggbb"
// (Konsole ignores the rgb: forms, and OSC 110/111 resets too).
enum class ColourSetForm : std::uint8_t { rgb, hash };

// How the first fade shows on the terminal's own colours:
//   none           they are left alone
//   allColours     all 18 are set at each step, and the terminal draws its cells in them (xterm,
//                  VTE, kitty, alacritty, st)
//   defaultsPaced  the default foreground and background only, set together at most once a pace
//                  (Konsole: an OSC 4 set changes no cell drawn, and of sets sent back to back it
//                  applies none)
enum class ColourMirrorForm : std::uint8_t { none, allColours, defaultsPaced };

struct AnsweredColour {
    char text[kColourTextMax + 1] = {};  // as answered, NUL-ended: it is set back exactly so
    std::uint16_t component[3] = {};     // red, green, blue, each of digits[] hex digits
    std::uint8_t digits[3] = {};
};

struct AnsweredColours {
    bool known = false;  // all 18 came, in the rgb: form; where any is missing none is used
    AnsweredColour colours[kAnsweredColourCount];
    // How this terminal takes them (its profile's): the form of a set, and which of them the first
    // fade changes (defaultsPaced: the default foreground and background alone).
    ColourSetForm setForm = ColourSetForm::rgb;
    ColourMirrorForm mirror = ColourMirrorForm::allColours;
};

// The slots the first fade changes and the way out sets back: all 18, or the first two.
int MirroredSlotCount(const AnsweredColours& colours);

// "rgb:" and three components of 1 to 4 hex digits; false for any other form.
bool ParseAnsweredColour(const char* text, AnsweredColour& colour);
// The colour scaled by levels / startLevels (at most 1), as rgb: text with each component's own
// digit count, or as #rrggbb (each component scaled to 8 bits, exact for the 2- and 4-digit
// components of an 8-bit terminal). Rounded down, so a lower level never gives a brighter colour;
// 0 gives black.
void DarkenedColourText(const AnsweredColour& colour, std::uint32_t levels, std::uint32_t startLevels,
                        char text[kColourTextMax + 1], ColourSetForm form = ColourSetForm::rgb);
// The Linux console's set of one of its 16 palette entries (SGR order): ESC ] P, the entry and
// rrggbb in hex.
constexpr std::size_t kConsoleEntrySetBytes = 10;
struct ConsoleEntrySetBytes : ByteBuilder<kConsoleEntrySetBytes> {};
ConsoleEntrySetBytes ConsoleEntrySet(int entry, std::uint8_t red, std::uint8_t green, std::uint8_t blue);

// The OSC that sets the slot's colour to text (of at most kColourTextMax characters).
ColourSetBytes ColourSet(int slot, const char* text);
// The OSCs that set the mirrored slots back as answered, in the terminal's form; none where they are
// not known.
ColourSetsBytes AnsweredColourSets(const AnsweredColours& colours);
