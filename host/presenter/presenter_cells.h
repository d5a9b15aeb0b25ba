#pragma once
// The presenter's picture of the emulated screen's cells: what each terminal cell shows (the
// shadow), what the frame being built is to show, and the one number a look is compared by.
#include <cstddef>
#include <cstdint>

#include "host/presenter/presenter_colour.h"
#include "platform/text_mode.h"

// The largest emulated screen: 80 columns by 50 rows (the 8x8 font on 400 scan lines).
constexpr int kMaxScreenRows = 50;
constexpr int kMaxScreenColumns = 80;
constexpr std::size_t kMaxScreenCells = std::size_t{kMaxScreenRows} * kMaxScreenColumns;

// What one terminal cell shows.
struct CellLook {
    std::uint8_t glyph = kBlankGlyph;  // code page 437 byte, 00h and FFh folded into 20h (all blank)
    bool blink = false;
    TermColour foreground;
    TermColour background;
    bool operator==(const CellLook&) const = default;
};

// What the shadow's and the frame's cells hold before they are first set, never read as a look
// (a glyph of 00h is always folded into a blank): all zeros, so those arrays take no room in the
// program file.
constexpr CellLook kUnsetLook{0, false, TermColour{Rgb{}, 0}, TermColour{Rgb{}, 0}};

// What a cell shows, as one number. A blank shows only its background: its foreground and blink
// are left out, so a cell that stays blank is not painted again when only those change.
inline std::uint64_t PackedColour(const TermColour& colour) {
    return std::uint64_t{colour.rgb.red} << 16 | std::uint64_t{colour.rgb.green} << 8 | colour.rgb.blue;
}
// The same of a look's parts, its colours packed (a frame packs its 16 colours once).
inline std::uint64_t ScreenKeyOf(std::uint8_t glyph, bool blink, std::uint64_t foreground, std::uint64_t background) {
    if (glyph == kBlankGlyph) return std::uint64_t{kBlankGlyph} << 56 | background;
    return std::uint64_t{glyph} << 56 | std::uint64_t{blink} << 48 | foreground << 24 | background;
}
inline std::uint64_t ScreenKey(const CellLook& look) {
    return ScreenKeyOf(look.glyph, look.blink, PackedColour(look.foreground), PackedColour(look.background));
}

struct ShadowCell {
    bool painted = false;  // the terminal cell shows `look`; false where it shows what it was before
    CellLook look = kUnsetLook;
    std::uint64_t key = 0;  // ScreenKey(look)
};

// The emulated screen's cells, row by row at the emulated screen's width: as the terminal shows
// them, and as the frame being built is to show them (rebuilt by every frame). Zero-initialised,
// so a record of them takes no room in the program file.
struct ScreenCells {
    constexpr ScreenCells() {
        for (CellLook& cell : targetLook) cell = kUnsetLook;
    }
    ShadowCell shadow[kMaxScreenCells];
    CellLook targetLook[kMaxScreenCells];
    std::uint64_t targetKey[kMaxScreenCells] = {};  // ScreenKey(targetLook)
};

inline void SetShadow(ScreenCells& cells, std::size_t cell, const CellLook& look) {
    cells.shadow[cell] = {true, look, ScreenKey(look)};
}
