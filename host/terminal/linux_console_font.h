#pragma once
// The glyphs on the Linux console: for the run, the programs' own 8x16 font (the one the web page
// draws, every code page 437 glyph as the VGA shows it) with a Unicode map of code page 437, loaded
// after the console's own font and map are read, and those put back on every way out (a row of the
// restore table). Only where the build carries the font (QUOR_CONSOLE_FONT) and the output is a
// virtual console; where the console's font or map cannot be read whole, nothing is loaded.
#include <cstddef>
#include <cstdint>

struct TermHandlerState;

// The largest font the kernel hands back (KD_FONT_OP_GET): 512 glyphs of up to 32 pixels a row,
// each 32 rows apart; and the longest Unicode map kept.
constexpr std::size_t kConsoleFontBytes = 512 * 4 * 32;
constexpr std::size_t kConsoleMapEntries = 4096;

struct ConsoleFontState {
    bool wanted = false;  // the output is a virtual console and the build has the font
    int fd = 0;           // the console, set at the start (zero, so the record takes no room)
    // The console's own, as read before ours went in.
    unsigned width = 0;
    unsigned height = 0;
    unsigned glyphCount = 0;
    std::uint8_t glyphs[kConsoleFontBytes] = {};
    unsigned short mapCount = 0;
    std::uint16_t map[kConsoleMapEntries][2] = {};  // Unicode, glyph
};

// Where the console keeps its own font: the code page 437 glyphs its Unicode map has no entry for
// (missing[byte]); false where the map cannot be read.
bool TermConsoleGlyphsMissing(int fd, bool (&missing)[256]);
// True where the build carries the font.
bool TermHasConsoleFont();
// The row's set: reads the console's font and map, then loads ours (kTermStateConsoleFont).
void TermLoadConsoleFont(TermHandlerState& handlerState);
// The row's undo: the console's font and map as read. Async-signal-safe.
void TermRestoreConsoleFont(TermHandlerState& handlerState);
