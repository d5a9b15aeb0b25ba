#pragma once
// Every escape sequence the programs send to a terminal, in one place, each with what it does.
// The presenter builds frames from these; the terminal layer asks its start-up questions and puts
// back on the way out what the frames changed. Sequences that carry numbers are given as their
// introducer and final byte: the caller writes the numbers between them.
//
// ESC = 1Bh; CSI = ESC [; OSC = ESC ]; ST = ESC backslash. Rows and columns are counted from 1.

namespace esc {

// --- Frames ------------------------------------------------------------------------------------
constexpr char kCsi[] = "\x1b[";                // CSI: starts every numbered sequence below
constexpr char kCursorPositionFinal = 'H';      // CUP: CSI row;column H, the column left out when 1
constexpr char kCursorForwardFinal = 'C';       // CUF: CSI n C, n left out when 1
constexpr char kCarriageReturn[] = "\r";        // CR: to the row's first column, dropping a pending wrap
constexpr char kNewLine[] = "\r\n";             // CR LF: to the first column of the next row (scrolls at the last)
constexpr char kSgrFinal = 'm';                 // SGR: CSI attributes m
constexpr char kAttributesReset[] = "\x1b[0m";  // SGR 0: default colours, no blink
constexpr char kSgrBlinkOn[] = "5";             // SGR parameters: blink on, blink off
constexpr char kSgrBlinkOff[] = "25";
constexpr char kSgrForeground[] = "38;";  // SGR colour prefixes: then 2;r;g;b (24-bit) or 5;n (256)
constexpr char kSgrBackground[] = "48;";
constexpr char kSgrTrueColour[] = "2;";
constexpr char kSgr256Colour[] = "5;";

constexpr char kCursorHide[] = "\x1b[?25l";              // DECTCEM reset: hide the cursor
constexpr char kCursorShow[] = "\x1b[?25h";              // DECTCEM set: show the cursor
constexpr char kCursorBlinkingBlock[] = "\x1b[1 q";      // DECSCUSR 1: blinking block
constexpr char kCursorBlinkingUnderline[] = "\x1b[3 q";  // DECSCUSR 3: blinking underline
constexpr char kCursorStyleFinal[] = " q";               // DECSCUSR: CSI style SP q (0 is no style of
                                                         // the user's: xterm takes it for blinking block)

// G0 designations: the DEC line-drawing set (lines, corners, a checkerboard) and ASCII, for the
// terminals known to draw the first in an 8-bit character set (host/shared/charset.h).
constexpr char kLineDrawingSet[] = "\x1b(0";
constexpr char kAsciiSet[] = "\x1b(B";

// The Linux console's palette: ESC ] P, the entry as one hex digit, rrggbb (no terminator), and
// back to the console's default map.
constexpr char kConsolePaletteSet[] = "\x1b]P";
constexpr char kConsolePaletteReset[] = "\x1b]R";

constexpr char kSynchronizedBegin[] = "\x1b[?2026h";  // mode 2026 set: hold the frame
constexpr char kSynchronizedEnd[] = "\x1b[?2026l";    // mode 2026 reset: show it at once

constexpr char kScrollRegionFinal = 'r';         // DECSTBM: CSI top;bottom r; moves the cursor home
constexpr char kScrollRegionReset[] = "\x1b[r";  // DECSTBM with no parameters: the whole screen
constexpr char kInsertLinesFinal = 'L';          // IL: CSI n L, inside the scroll region
constexpr char kDeleteLinesFinal = 'M';          // DL: CSI n M, inside the scroll region
// Erases fill with the current background colour where the terminal has back colour erase.
constexpr char kEraseBelow[] = "\x1b[J";      // ED 0: from the cursor to the end of the screen
constexpr char kEraseLineRight[] = "\x1b[K";  // EL 0: from the cursor to the end of its row
constexpr char kCursorDown[] = "\x1b[B";      // CUD: one row down; none below the last (no scroll)
constexpr char kCursorSave[] =
    "\x1b"
    "7";  // DECSC: save cursor position and attributes
constexpr char kCursorRestore[] =
    "\x1b"
    "8";  // DECRC: restore them

// --- Mouse reports, for the wheel: presses and releases (1000) in the SGR form (1006) ---------------
constexpr char kMouseReportsOn[] = "\x1b[?1006h\x1b[?1000h";   // the form first, then the reports
constexpr char kMouseReportsOff[] = "\x1b[?1000l\x1b[?1006l";  // the reports first, then the form

// --- Start-up questions (the answers are recognised by their form, never taken as keys) ---------
constexpr char kQueryCursorPosition[] = "\x1b[6n";       // CPR: answered CSI row;column R
constexpr char kQuerySynchronized[] = "\x1b[?2026$p";    // DECRQM 2026: CSI ? 2026;n $ y
constexpr char kQueryCursorStyle[] = "\x1bP$q q\x1b\\";  // DECRQSS for DECSCUSR: DCS 1 $ r style SP q ST
constexpr char kQueryDeviceAttributes[] = "\x1b[c";      // DA1: CSI ? ... c; every terminal answers
constexpr char kQuerySecondaryAttributes[] = "\x1b[>c";  // DA2: CSI > type;version;... c
constexpr char kQueryVersion[] = "\x1b[>q";              // XTVERSION: DCS > | name and version ST
constexpr char kOscDefaultForeground[] = "\x1b]10;";     // OSC 10: default foreground, then ? or a colour, ST
constexpr char kOscDefaultBackground[] = "\x1b]11;";     // OSC 11: default background
constexpr char kOscPaletteColour[] = "\x1b]4;";          // OSC 4: n;? or n;rgb:..., ST
constexpr char kOscQuery[] = "?";                        // in place of a colour: answer with the colour
constexpr char kStringTerminator[] = "\x1b\\";           // ST: ends an OSC

}  // namespace esc
