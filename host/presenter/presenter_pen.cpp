#include "host/presenter/presenter_pen.h"

#include <algorithm>
#include <cstring>

#include "host/presenter/presenter_console.h"
#include "host/shared/escapes.h"
#include "platform/text_mode.h"

namespace {

// Unchanged cells between two changed ones are painted again, rather than skipped with a cursor
// move, when that takes fewer bytes; a gap longer than this is always skipped.
constexpr int kMaxBridgeCells = 8;

int DigitCount(int value) {
    int digits = 1;
    for (; value >= 10; value /= 10) ++digits;
    return digits;
}

// A cursor that starts in the lower half of its span (0607h, 0D0Eh) is an underline, else a block.
CursorShape ShapeOf(std::uint16_t cursorShape) {
    const int start = CursorFirstLine(cursorShape);
    const int end = CursorLastLine(cursorShape);
    return (start <= end && start * 2 > end) ? CursorShape::underline : CursorShape::block;
}

// afterReset: the SGR began with 0, so the console's intensity is off already.
void AppendColour(FrameBuffer& frame, const TerminalPen& terminal, bool foreground, const TermColour& colour,
                  bool afterReset = false) {
    // The Linux console's own forms for its 16 entries: 30-37 with the intensity (1) for the bright
    // ones, 40-47 behind. Its 90-97 set the intensity too, which then stays on for a 30-37 after it,
    // so the intensity is said with every foreground (22 turns it off).
    if (terminal.consoleColours) {
        const int entry = ConsoleEntryOf(colour.index);
        if (!foreground) {
            FrameAppendNumber(frame, 40 + (entry & 7));
            return;
        }
        if (entry >= 8 || !afterReset) FrameAppend(frame, entry >= 8 ? "1;" : "22;");
        FrameAppendNumber(frame, 30 + (entry & 7));
        return;
    }
    FrameAppend(frame, foreground ? esc::kSgrForeground : esc::kSgrBackground);
    if (colour.index >= 0) {
        FrameAppend(frame, esc::kSgr256Colour);
        FrameAppendNumber(frame, colour.index);
        return;
    }
    FrameAppend(frame, esc::kSgrTrueColour);
    FrameAppendNumber(frame, colour.rgb.red);
    FrameAppend(frame, ';');
    FrameAppendNumber(frame, colour.rgb.green);
    FrameAppend(frame, ';');
    FrameAppendNumber(frame, colour.rgb.blue);
}

// One SGR with only the parts that differ from the pen; a full one, from a reset, the first time.
void SetPen(FrameBuffer& frame, TerminalPen& terminal, const CellLook& look) {
    const CellLook& pen = terminal.pen;
    FrameAppend(frame, esc::kCsi);
    if (!terminal.penKnown) {
        FrameAppend(frame, '0');
        if (look.blink) {
            FrameAppend(frame, ';');
            FrameAppend(frame, esc::kSgrBlinkOn);
        }
        FrameAppend(frame, ';');
        AppendColour(frame, terminal, true, look.foreground, true);
        FrameAppend(frame, ';');
        AppendColour(frame, terminal, false, look.background);
    } else {
        const char* separator = "";
        if (look.blink != pen.blink) {
            FrameAppend(frame, look.blink ? esc::kSgrBlinkOn : esc::kSgrBlinkOff);
            separator = ";";
        }
        if (!(look.foreground == pen.foreground)) {
            FrameAppend(frame, separator);
            AppendColour(frame, terminal, true, look.foreground);
            separator = ";";
        }
        if (!(look.background == pen.background)) {
            FrameAppend(frame, separator);
            AppendColour(frame, terminal, false, look.background);
        }
    }
    FrameAppend(frame, esc::kSgrFinal);
    terminal.penKnown = true;
    terminal.attributesSent = true;
    terminal.pen = look;
}

// The next glyph goes where the terminal's cursor is.
inline bool CursorIsAt(const TerminalPen& terminal, int row, int column) {
    return terminal.cursorPlaceKnown && terminal.cursorRow == row && !terminal.wrapPending &&
           terminal.cursorColumn == column;
}

bool PenChanges(const TerminalPen& terminal, const CellLook& look) {
    const CellLook& pen = terminal.pen;
    return !terminal.penKnown || look.blink != pen.blink || !(look.foreground == pen.foreground) ||
           !(look.background == pen.background);
}

// True when the pen already paints the cell as it should look, so no SGR is needed for it.
bool PenFits(const TerminalPen& terminal, const CellLook& look) {
    const CellLook& pen = terminal.pen;
    if (!terminal.penKnown || !(pen.background == look.background)) return false;
    return look.glyph == kBlankGlyph || (pen.blink == look.blink && pen.foreground == look.foreground);
}

// G0 as the glyph needs it, where that changes what it shows.
void Designate(FrameBuffer& frame, TerminalPen& terminal, const CharsetGlyph& glyph) {
    if (!terminal.designates || !CharsetGlyphNeedsDesignation(glyph)) return;
    if (terminal.lineDrawingKnown && terminal.lineDrawing == glyph.lineDrawing) return;
    FrameAppend(frame, glyph.lineDrawing ? esc::kLineDrawingSet : esc::kAsciiSet);
    terminal.lineDrawingKnown = true;
    terminal.lineDrawing = glyph.lineDrawing;
    if (glyph.lineDrawing) terminal.lineDrawingSent = true;
}

// The glyph goes out as it is, G0 as it stands.
bool SentAsIs(const TerminalPen& terminal, const CharsetGlyph& glyph) {
    return !terminal.designates || !CharsetGlyphNeedsDesignation(glyph) ||
           (terminal.lineDrawingKnown && terminal.lineDrawing == glyph.lineDrawing);
}

void AdvanceCursor(TerminalPen& terminal) {
    // Past the last column the terminal holds a pending wrap; the next glyph gets an explicit move,
    // so nothing ever wraps or scrolls.
    if (terminal.cursorColumn + 1 >= terminal.columns) {
        terminal.wrapPending = true;
    } else {
        ++terminal.cursorColumn;
    }
}

}  // namespace

void PlaceCursor(TerminalPen& terminal, int row, int column) {
    terminal.cursorPlaceKnown = true;
    terminal.cursorRow = row;
    terminal.cursorColumn = column;
    terminal.wrapPending = false;
}

void MoveCursor(FrameBuffer& frame, TerminalPen& terminal, int row, int column) {
    if (CursorIsAt(terminal, row, column)) return;
    const bool sameRow = terminal.cursorPlaceKnown && terminal.cursorRow == row;
    if (sameRow && column == 0) {
        FrameAppend(frame, esc::kCarriageReturn);
        PlaceCursor(terminal, row, column);
        return;
    }
    const int cupBytes = 3 + DigitCount(row + 1) + (column > 0 ? 1 + DigitCount(column + 1) : 0);
    const int distance = column - terminal.cursorColumn;
    if (sameRow && !terminal.wrapPending && distance > 0 && 3 + (distance > 1 ? DigitCount(distance) : 0) < cupBytes) {
        FrameAppend(frame, esc::kCsi);
        if (distance > 1) FrameAppendNumber(frame, distance);
        FrameAppend(frame, esc::kCursorForwardFinal);
        PlaceCursor(terminal, row, column);
        return;
    }
    FrameAppend(frame, esc::kCsi);
    FrameAppendNumber(frame, row + 1);
    if (column > 0) {
        FrameAppend(frame, ';');
        FrameAppendNumber(frame, column + 1);
    }
    FrameAppend(frame, esc::kCursorPositionFinal);
    PlaceCursor(terminal, row, column);
}

CellLook PutGlyph(FrameBuffer& frame, TerminalPen& terminal, int row, int column, const CellLook& look) {
    CellLook painted = look;
    if (look.glyph == kBlankGlyph && terminal.penKnown) {
        painted.foreground = terminal.pen.foreground;
        painted.blink = terminal.pen.blink;
    }
    if (!CursorIsAt(terminal, row, column)) MoveCursor(frame, terminal, row, column);  // mostly it is
    if (PenChanges(terminal, painted)) SetPen(frame, terminal, painted);
    const CharsetGlyph& glyph = terminal.glyphs.glyphs[painted.glyph];
    Designate(frame, terminal, glyph);
    FrameAppendGlyph(frame, glyph.text);
    AdvanceCursor(terminal);
    return painted;
}

void PutBlanks(FrameBuffer& frame, TerminalPen& terminal, int row, int column, int count, const CellLook& blank) {
    if (count <= 0) return;
    PutGlyph(frame, terminal, row, column, blank);  // the move and the pen, as the first glyph needs them
    // The rest take neither: a blank keeps the pen's foreground, and the cursor moves on with them.
    static constexpr char kSpaces[] = "                                                                ";
    for (int left = count - 1; left > 0;) {
        const int piece = std::min(left, static_cast<int>(sizeof kSpaces - 1));
        FrameAppend(frame, kSpaces, static_cast<std::size_t>(piece));
        left -= piece;
    }
    // As AdvanceCursor leaves it after the last one.
    const int last = column + count - 1;
    terminal.wrapPending = last + 1 >= terminal.columns;
    terminal.cursorColumn = terminal.wrapPending ? last : last + 1;
}

void SetPenForErase(FrameBuffer& frame, TerminalPen& terminal, const CellLook& blank) {
    CellLook pen = blank;
    if (terminal.penKnown) {
        pen.foreground = terminal.pen.foreground;
        pen.blink = terminal.pen.blink;
    }
    if (PenChanges(terminal, pen)) SetPen(frame, terminal, pen);
}

void Bridge(FrameBuffer& frame, TerminalPen& terminal, const ScreenCells& cells, int row, int column, int columns) {
    if (!terminal.cursorPlaceKnown || terminal.wrapPending || terminal.cursorRow != row) return;
    const int gap = column - terminal.cursorColumn;
    if (gap <= 0 || gap > kMaxBridgeCells) return;
    const std::size_t first = static_cast<std::size_t>(row * columns + terminal.cursorColumn);
    const std::size_t moveBytes = gap > 1 ? 3 + static_cast<std::size_t>(DigitCount(gap)) : 3;  // CUF
    std::size_t bytes = 0;
    for (std::size_t cell = first; cell < first + static_cast<std::size_t>(gap); ++cell) {
        if (!cells.shadow[cell].painted || !PenFits(terminal, cells.shadow[cell].look)) return;
        const CharsetGlyph& glyph = terminal.glyphs.glyphs[cells.shadow[cell].look.glyph];
        if (!SentAsIs(terminal, glyph)) return;
        bytes += std::strlen(glyph.text);
    }
    if (bytes >= moveBytes) return;
    for (std::size_t cell = first; cell < first + static_cast<std::size_t>(gap); ++cell) {
        FrameAppendGlyph(frame, terminal.glyphs.glyphs[cells.shadow[cell].look.glyph].text);
    }
    terminal.cursorColumn = column;
}

void PresentCursor(FrameBuffer& frame, TerminalPen& terminal, const AdapterState& adapter) {
    const int row = adapter.cursorRow;
    const int column = adapter.cursorColumn;
    const bool onScreen =
        row < adapter.rows && column < adapter.columns && row < terminal.rows && column < terminal.columns;
    const bool visible = !CursorOff(adapter.cursorShape) && onScreen;

    if (!visible && (terminal.cursorVisible || !terminal.cursorVisibilityKnown)) FrameAppend(frame, esc::kCursorHide);
    // A hidden cursor is still left where the emulated one is, or as near as the terminal allows.
    MoveCursor(frame, terminal, std::min(row, terminal.rows - 1), std::min(column, terminal.columns - 1));
    if (visible) {
        const CursorShape shape = ShapeOf(adapter.cursorShape);
        if (shape != terminal.cursorShape && terminal.cursorStyleKnown) {
            // Blinking, as the VGA cursor blinks.
            FrameAppend(frame, shape == CursorShape::block ? esc::kCursorBlinkingBlock : esc::kCursorBlinkingUnderline);
            terminal.cursorShape = shape;
            terminal.cursorStyleSent = true;
        }
        if (!terminal.cursorVisible || !terminal.cursorVisibilityKnown) FrameAppend(frame, esc::kCursorShow);
    }
    terminal.cursorVisible = visible;
    terminal.cursorVisibilityKnown = true;
    terminal.cursorMayBeHidden = false;
}
