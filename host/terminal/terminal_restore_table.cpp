// The rows of what the programs change on the user's terminal and how each is put back (see
// terminal_restore_table.h). Their order is the order of the restore: the frames' states in one
// write first (the scroll region before the attributes, since its reset saves and restores the
// cursor with them; the cursor shown and the synchronized update ended last, so the terminal shows
// the restored screen at once), then the mode, with the input not yet read dropped.
#include "host/terminal/terminal_restore_table.h"

#include "host/shared/escapes.h"
#include "host/terminal/terminal_info.h"
#include "host/terminal/terminal_handler_state.h"
#include "host/terminal/linux_console_font.h"
#include "host/terminal/terminal_mode.h"
#include "host/terminal/terminal_mouse.h"

namespace {

// Back to the whole screen without moving the cursor (DECSTBM homes it).
void UndoScrollRegion(TermRestoreBytes& restore, const TerminalInfo&) {
    AppendText(restore, esc::kCursorSave);
    AppendText(restore, esc::kScrollRegionReset);
    AppendText(restore, esc::kCursorRestore);
}

void UndoAttributes(TermRestoreBytes& restore, const TerminalInfo&) { AppendText(restore, esc::kAttributesReset); }

// The style as answered: the frames change it only where the terminal answered it.
void UndoCursorStyle(TermRestoreBytes& restore, const TerminalInfo& info) {
    if (info.cursorStyle < 0) return;
    AppendText(restore, esc::kCsi);
    AppendNumber(restore, info.cursorStyle);
    AppendText(restore, esc::kCursorStyleFinal);
}

// Exactly as answered: the frames change them only where the terminal answered all 18.
void UndoColours(TermRestoreBytes& restore, const TerminalInfo& info) {
    AppendBuilt(restore, AnsweredColourSets(info.colours));
}

void UndoCursorHidden(TermRestoreBytes& restore, const TerminalInfo&) { AppendText(restore, esc::kCursorShow); }

void UndoLineDrawing(TermRestoreBytes& restore, const TerminalInfo&) { AppendText(restore, esc::kAsciiSet); }

// The palette as found where it could be read, else the console's default map, which is what it
// reads as (changes made with ESC ] P do not show in GIO_CMAP).
void UndoConsolePalette(TermRestoreBytes& restore, const TerminalInfo& info) {
    if (!info.linuxConsole) return;
    if (!info.consolePaletteKnown) {
        AppendText(restore, esc::kConsolePaletteReset);
        return;
    }
    AppendBuilt(restore, ConsolePaletteSets(info.consolePalette));
}

void UndoSynchronized(TermRestoreBytes& restore, const TerminalInfo&) { AppendText(restore, esc::kSynchronizedEnd); }

constexpr TermRestoreRow kRows[] = {
    // A band of rows moved by insert or delete line, inside a region of its own.
    {kTermStateScrollRegion, "scroll region", nullptr, "\x1b[5;20r", UndoScrollRegion, nullptr},
    // Colours and blink of the cells last written.
    {kTermStateAttributes, "attributes", nullptr, "\x1b[0;38;2;170;0;0m", UndoAttributes, nullptr},
    // The emulated cursor's shape, where the terminal answered its own style (DECRQSS).
    {kTermStateCursorStyle, "cursor style", nullptr, esc::kCursorBlinkingUnderline, UndoCursorStyle, nullptr},
    // The first fade of the show dims the terminal's own colours with the emulated screen, where it
    // answered them all (OSC 10, 11, 4).
    {kTermStateColours, "colours", nullptr, "\x1b]11;rgb:0000/0000/0000\x1b\\", UndoColours, nullptr},
    // Box drawing in an 8-bit character set, where the terminal is known to draw the DEC set.
    {kTermStateLineDrawing, "line drawing", nullptr, esc::kLineDrawingSet, UndoLineDrawing, nullptr},
    // The Linux console's 16 entries, which follow the emulated DAC.
    {kTermStateConsolePalette, "console palette", nullptr, "\x1b]P1ff0000", UndoConsolePalette, nullptr},
    // Hidden while a frame is written, and where the emulated cursor is off.
    {kTermStateCursorHidden, "cursor hidden", nullptr, esc::kCursorHide, UndoCursorHidden, nullptr},
    // Held from a frame's first byte to its last, where the terminal reported the mode.
    {kTermStateSynchronized, "synchronized update", nullptr, esc::kSynchronizedBegin, UndoSynchronized, nullptr},
    // Mouse reports, for the viewer's wheel, from the start and again after a stop: off before the
    // mode goes back, so a report the terminal sent before it is dropped with the unread input.
    {kTermStateMouseReports, "mouse reports", TermTurnOnMouseReports, nullptr, nullptr, TermTurnOffMouseReports},
    // The programs' own glyphs on the Linux console, loaded from the start, again after a stop.
    {kTermStateConsoleFont, "console font", TermLoadConsoleFont, nullptr, nullptr, TermRestoreConsoleFont},
    // Raw mode from the start, set again after a stop.
    {kTermStateRawMode, "raw mode", TermEnterRawMode, nullptr, nullptr, TermRestoreMode},
};

}  // namespace

std::span<const TermRestoreRow> TermRestoreRows() { return kRows; }
