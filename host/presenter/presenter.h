#pragma once
// Shows the emulated display in a terminal: adapter state (text memory, DAC, cursor) -> escape
// sequences, only what changed since the last frame, in one write per frame.
//
// A cell is painted again only when what it shows changed: a blank shows only its background, so a
// palette change that leaves that alone does not repaint it. Where a band of whole rows moved (a
// line or page scroll), the terminal moves them itself inside a scroll region (never scrolling up
// from the top row, whose lines some terminals would keep in their scrollback), and only the rows
// it uncovered are painted, with explicit blanks; this only where the terminal holds the whole
// emulated screen, and content moving up only where delete line keeps no line in the terminal's
// history (elsewhere those bands are painted).
//
// The emulated screen is the top-left corner of the terminal; a smaller terminal shows the part that
// fits. The terminal as found is the screen as found: a cell is painted only once the program has
// written it, and the whole terminal is cleared only by a mode set or a clear of the whole screen.
// Colours go through the attribute controller and the DAC on every frame, so a palette change
// recolours the cells as it does on a VGA.
//
// Where the terminal answered its own colours (default foreground and background, the 16 ANSI
// colours), what it showed before the program follows the emulated palette until the first clear
// of the whole terminal: in each frame whose DAC differs, those colours are set darkened in the
// proportion of the 16 text colours' DAC levels to their levels at start, so the user's screen
// dims with the first fade. The frame that clears the terminal sets them back exactly as answered;
// from then on the cells' explicit colours make them irrelevant, and they are left alone.
#include <cstddef>
#include <cstdint>

#include "host/shared/charset.h"
#include "host/shared/terminal_colours.h"
#include "host/presenter/presenter_output.h"
#include "host/shared/terminal_states.h"

// The time of a frame, for what is paced (the mirror's colour sets on Konsole); none: time 0.
struct PresenterClock {
    void* user = nullptr;
    std::uint64_t (*nowUs)(void* user) = nullptr;
};

struct PresenterSetup {
    PresenterOutput output;
    PresenterClock clock;
    bool trueColour = true;           // 24-bit colour; else the nearest colour of the 256-colour set
    bool synchronizedUpdate = false;  // the terminal supports DEC mode 2026: wrap each frame in it
    int terminalRows = 25;
    int terminalColumns = 80;
    int cursorRow = 0;  // where the terminal's cursor stands at start, from 0
    int cursorColumn = 0;
    AnsweredColours terminalColours;  // the terminal's own colours as it answered; not known: left alone
    // The terminal answered its cursor style, so it can be given back: the terminal's cursor then
    // takes the emulated cursor's shape. Else the shape is left alone.
    bool cursorStyleKnown = false;
    // Bands whose content moves up may be moved with delete line: the terminal keeps no line so
    // deleted in its history (TermDeleteLineKeepsNoHistory). Else they are painted.
    bool deleteLineMoves = true;
    // A clear of the whole terminal may be an erase: it fills in the current background colour
    // (TermErasesInBackground). Else it is painted with blanks.
    bool eraseClears = false;
    // The terminal's character set: each glyph in it (host/shared/charset.h), with the DEC
    // line-drawing set for the lines and shades where the terminal is known to draw it.
    Charset charset;
    bool lineDrawing = false;
    // The Linux console: its 16 palette entries follow the DAC, its cells in its own 16-colour
    // forms (presenter_console.h); the 24-bit and 256-colour forms are left aside.
    bool linuxConsole = false;
    // Glyphs the terminal's font has not (the Linux console's map read, where its font stays):
    // sent as their plain ASCII stand-ins rather than shown as the font's replacement.
    bool glyphMissing[256] = {};
};

// Starts presenting the adapter as it is now: nothing is on the terminal yet.
void PresenterStart(const PresenterSetup& setup);
// The terminal turned out to know synchronized updates (its answer came after the start): the
// frames from now on are wrapped in them.
void PresenterSetSynchronizedUpdate(bool known);
// The terminal's path as its answers told it after the start (its profile): the colour form and
// how bands and clears may be done, from the next frame on. A change of colour form paints again
// the cells whose colour it shows otherwise.
void PresenterSetTerminalPath(bool trueColour, bool deleteLineMoves, bool eraseClears);
// The terminal turned out to draw the DEC line-drawing set, or not, after the start: in an 8-bit
// character set, every cell is painted again with the glyphs as they now go.
void PresenterSetLineDrawing(bool lineDrawing);
// The terminal turned out to be the Linux console (known by answers that came after the first
// frame, as over ssh): from the next frame its palette follows the DAC and every cell is painted
// again in its own colour forms.
void PresenterSetLinuxConsole();
// The terminal changed size: the next frame repaints the whole screen.
void PresenterResize(int terminalRows, int terminalColumns);
// Sends what changed since the last frame; writes nothing when nothing did.
void PresenterPresent();
// The terminal's picture is no longer known (a frame was lost, the terminal was away): the next
// frame paints every cell the program has written, and the cursor. Between frames: a frame given up
// while its bytes are written goes out to its end and is invalidated once PresenterPresent returns.
void PresenterInvalidate();
// The terminal states the frames change from what the terminal had (TermState bits, the rows of the
// restore table), so the terminal layer can put back on the way out exactly those: the ones the
// frames so far left, and, when a frame is cut short, the ones that frame holds only while it is
// written.
// What the frames so far leave changed on the terminal.
unsigned PresenterLeftStates();
// What the frame being written holds changed until its last byte is out, beyond PresenterLeftStates().
unsigned PresenterFrameStates();
