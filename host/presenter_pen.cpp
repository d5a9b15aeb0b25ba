// The pen and the cursor: the SGR state glyphs are painted with, the moves between the cells that
// change, and the terminal's own cursor shown, hidden and shaped as the emulated one.
#include <algorithm>
#include <cstring>

#include "host/cp437.h"
#include "host/escapes.h"
#include "host/presenter_internal.h"

namespace {

// Unchanged cells between two changed ones are painted again, rather than skipped with a cursor
// move, when that takes fewer bytes; a gap longer than this is always skipped.
constexpr int kMaxBridgeCells = 8;

// Prices a number before it is written: 9 takes 1 byte, 10 takes 2. The minus of a negative value
// would not be counted.
int DigitCount(int value) {
    int digits = 1;
    for (; value >= 10; value /= 10) ++digits;
    return digits;
}

// A cursor that starts in the lower half of its span (0607h, 0D0Eh) is an underline, else a block.
CursorShape ShapeOf(std::uint16_t cursorShape) {
    const int start = CursorFirstLine(cursorShape);
    const int end = CursorLastLine(cursorShape);
    // Start 6 and end 7 give 12 > 7, an underline; start 0 and end 7 give a block, as does a start
    // beyond the end.
    return (start <= end && start * 2 > end) ? CursorShape::underline : CursorShape::block;
}

void AppendColour(const char* sgrPrefix, const TermColour& colour) {
    FrameAppend(sgrPrefix);
    if (colour.index >= 0) {
        FrameAppend(esc::kSgr256Colour);
        FrameAppendNumber(colour.index);
        return;
    }
    FrameAppend(esc::kSgrTrueColour);
    FrameAppendNumber(colour.rgb.red);
    FrameAppend(';');
    FrameAppendNumber(colour.rgb.green);
    FrameAppend(';');
    FrameAppendNumber(colour.rgb.blue);
}

// One SGR with only the parts that differ from the pen; a full one, from a reset, the first time.
void SetPen(const CellLook& look) {
    const CellLook& pen = presenter.pen;
    FrameAppend(esc::kCsi);
    if (!presenter.penKnown) {
        FrameAppend('0');
        if (look.blink) {
            FrameAppend(';');
            FrameAppend(esc::kSgrBlinkOn);
        }
        FrameAppend(';');
        AppendColour(esc::kSgrForeground, look.foreground);
        FrameAppend(';');
        AppendColour(esc::kSgrBackground, look.background);
    } else {
        const char* separator = "";
        if (look.blink != pen.blink) {
            FrameAppend(look.blink ? esc::kSgrBlinkOn : esc::kSgrBlinkOff);
            separator = ";";
        }
        if (!(look.foreground == pen.foreground)) {
            FrameAppend(separator);
            AppendColour(esc::kSgrForeground, look.foreground);
            separator = ";";
        }
        if (!(look.background == pen.background)) {
            FrameAppend(separator);
            AppendColour(esc::kSgrBackground, look.background);
        }
    }
    FrameAppend(esc::kSgrFinal);
    presenter.penKnown = true;
    presenter.attributesSent = true;
    presenter.pen = look;
}

bool PenChanges(const CellLook& look) {
    const CellLook& pen = presenter.pen;
    return !presenter.penKnown || look.blink != pen.blink || !(look.foreground == pen.foreground) ||
           !(look.background == pen.background);
}

// True when the pen already paints the cell as it should look, so no SGR is needed for it.
bool PenFits(const CellLook& look) {
    const CellLook& pen = presenter.pen;
    if (!presenter.penKnown || !(pen.background == look.background)) return false;
    return look.glyph == kBlankGlyph || (pen.blink == look.blink && pen.foreground == look.foreground);
}

void AdvanceCursor() {
    // Past the last column the terminal holds a pending wrap; the next glyph gets an explicit move,
    // so nothing ever wraps or scrolls.
    if (presenter.cursorColumn + 1 >= presenter.terminalColumns) {
        presenter.wrapPending = true;
    } else {
        ++presenter.cursorColumn;
    }
}

}  // namespace

void PlaceCursor(int row, int column) {
    presenter.cursorPlaceKnown = true;
    presenter.cursorRow = row;
    presenter.cursorColumn = column;
    presenter.wrapPending = false;
}

void MoveCursor(int row, int column) {
    const bool sameRow = presenter.cursorPlaceKnown && presenter.cursorRow == row;
    if (sameRow && !presenter.wrapPending && presenter.cursorColumn == column) return;
    if (sameRow && column == 0) {
        FrameAppend(esc::kCarriageReturn);
        PlaceCursor(row, column);
        return;
    }
    const int cupBytes = 3 + DigitCount(row + 1) + (column > 0 ? 1 + DigitCount(column + 1) : 0);
    const int distance = column - presenter.cursorColumn;
    if (sameRow && !presenter.wrapPending && distance > 0 && 3 + (distance > 1 ? DigitCount(distance) : 0) < cupBytes) {
        FrameAppend(esc::kCsi);
        if (distance > 1) FrameAppendNumber(distance);
        FrameAppend(esc::kCursorForwardFinal);
        PlaceCursor(row, column);
        return;
    }
    FrameAppend(esc::kCsi);
    FrameAppendNumber(row + 1);
    if (column > 0) {
        FrameAppend(';');
        FrameAppendNumber(column + 1);
    }
    FrameAppend(esc::kCursorPositionFinal);
    PlaceCursor(row, column);
}

CellLook PutGlyph(int row, int column, const CellLook& look) {
    CellLook painted = look;
    if (look.glyph == kBlankGlyph && presenter.penKnown) {
        painted.foreground = presenter.pen.foreground;
        painted.blink = presenter.pen.blink;
    }
    MoveCursor(row, column);
    if (PenChanges(painted)) SetPen(painted);
    FrameAppend(Cp437Utf8(painted.glyph));
    AdvanceCursor();
    return painted;
}

void SetPenForErase(const CellLook& blank) {
    CellLook pen = blank;
    if (presenter.penKnown) {
        pen.foreground = presenter.pen.foreground;
        pen.blink = presenter.pen.blink;
    }
    if (PenChanges(pen)) SetPen(pen);
}

void Bridge(int row, int column, int columns) {
    if (!presenter.cursorPlaceKnown || presenter.wrapPending || presenter.cursorRow != row) return;
    const int gap = column - presenter.cursorColumn;
    if (gap <= 0 || gap > kMaxBridgeCells) return;
    const std::size_t first = static_cast<std::size_t>(row * columns + presenter.cursorColumn);
    const std::size_t moveBytes = gap > 1 ? 3 + static_cast<std::size_t>(DigitCount(gap)) : 3;  // CUF
    std::size_t bytes = 0;
    for (std::size_t cell = first; cell < first + static_cast<std::size_t>(gap); ++cell) {
        if (!shadow[cell].painted || !PenFits(shadow[cell].look)) return;
        bytes += std::strlen(Cp437Utf8(shadow[cell].look.glyph));
    }
    if (bytes >= moveBytes) return;
    for (std::size_t cell = first; cell < first + static_cast<std::size_t>(gap); ++cell) {
        FrameAppend(Cp437Utf8(shadow[cell].look.glyph));
    }
    presenter.cursorColumn = column;
}

void PresentCursor(const AdapterState& adapter) {
    const int row = adapter.cursorRow;
    const int column = adapter.cursorColumn;
    const bool onScreen = row < adapter.rows && column < adapter.columns && row < presenter.terminalRows &&
                          column < presenter.terminalColumns;
    const bool visible = !CursorOff(adapter.cursorShape) && onScreen;

    if (!visible && (presenter.cursorVisible || !presenter.cursorVisibilityKnown)) FrameAppend(esc::kCursorHide);
    // A hidden cursor is still left where the emulated one is, or as near as the terminal allows.
    MoveCursor(std::min(row, presenter.terminalRows - 1), std::min(column, presenter.terminalColumns - 1));
    if (visible) {
        const CursorShape shape = ShapeOf(adapter.cursorShape);
        if (shape != presenter.cursorShape && presenter.cursorStyleKnown) {
            // Blinking, as the VGA cursor blinks.
            FrameAppend(shape == CursorShape::block ? esc::kCursorBlinkingBlock : esc::kCursorBlinkingUnderline);
            presenter.cursorShape = shape;
            presenter.cursorStyleSent = true;
        }
        if (!presenter.cursorVisible || !presenter.cursorVisibilityKnown) FrameAppend(esc::kCursorShow);
    }
    presenter.cursorVisible = visible;
    presenter.cursorVisibilityKnown = true;
    presenter.cursorMayBeHidden = false;
}
