#pragma once
// What the terminal layer found the terminal to be, and the limits it keeps to with it.
#include <cstddef>
#include <cstdint>

#include "host/shared/byte_builder.h"
#include "host/shared/charset.h"
#include "host/shared/terminal_colours.h"
#include "host/terminal/linux_console.h"
#include "host/terminal/terminal_profile.h"

// How long the start-up queries wait for answers from a terminal that gives none.
constexpr std::uint64_t kQueryWaitUs = 150000;

// How long a write waits with no byte taken by the terminal before the rest is given up.
constexpr int kWriteStallMs = 500;

struct TerminalInfo {
    bool inputIsTerminal = false;
    bool outputIsTerminal = false;
    bool inputWasClosed = false;  // descriptor 0 or 1 was missing at start (now /dev/null)
    bool outputWasClosed = false;
    int rows = 25;  // the terminal's size; 25 by 80 where it cannot be asked
    int columns = 80;
    // What the terminal gets: from TERM and the environment at start, from the answers once the
    // first round's came (then TermTakeAnswersSoFar tells it).
    TermProfile profile;
    bool synchronizedUpdate = false;  // DEC mode 2026 reported as known
    bool cursorKnown = false;         // the terminal answered the cursor position query
    int cursorRow = 0;                // from 0
    int cursorColumn = 0;
    AnsweredColours colours;  // the terminal's own colours, where it answered all of them
    int cursorStyle = -1;     // the DECSCUSR value (0-6) that sets back the cursor style the
                              // terminal answered (TermCursorStyleSetBack); -1: not answered
    Charset charset;          // TermCharsetNow(): what the glyphs are sent and keys are read in
    // The Linux console (TermIsLocalConsole): the frames set its palette, in its own SGR forms.
    bool linuxConsole = false;
    bool consolePaletteKnown = false;  // consolePalette read at start (GIO_CMAP); else ESC ] R puts it back
    std::uint8_t consolePalette[kConsolePaletteBytes] = {};
    // On a console that keeps its own font: the glyphs its map lacks (TermConsoleGlyphsMissing).
    bool glyphMissing[256] = {};
};

// The bytes TermRestore writes after the restore, in the same write.
constexpr std::size_t kTermClosingBytesMax = 32;
struct TermClosingBytes : ByteBuilder<kTermClosingBytesMax> {};
