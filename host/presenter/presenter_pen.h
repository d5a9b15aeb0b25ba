#pragma once
// The pen and the cursor: the SGR state glyphs are painted with, the moves between the cells that
// change, and the terminal's own cursor shown, hidden and shaped as the emulated one.
#include <cstdint>

#include "host/presenter/presenter_buffer.h"
#include "host/shared/charset.h"
#include "host/presenter/presenter_cells.h"
#include "platform/adapter.h"

enum class CursorShape { unknown, block, underline };

// The terminal the frames paint on, and its pen and cursor as the frames so far have left it.
struct TerminalPen {
    int rows = 25;  // as reported, cut to the largest side the presenter takes
    int columns = 80;
    bool cut = false;               // the terminal is larger than rows x columns
    bool cursorStyleKnown = false;  // PresenterSetup's: the cursor may take the emulated shape
    CharsetGlyphs glyphs;           // each glyph as the terminal's character set sends it
    bool consoleColours = false;    // the Linux console's 16-colour SGR forms (presenter_console.h)
    bool designates = false;        // some glyphs go in the DEC line-drawing set: G0 is switched

    bool penKnown = false;  // the SGR state is `pen` (its glyph unused); unknown before the first frame
    CellLook pen;
    bool cursorPlaceKnown = false;
    int cursorRow = 0;
    int cursorColumn = 0;
    bool wrapPending = false;  // a glyph went into the last column: the terminal waits to wrap
    bool cursorVisibilityKnown = false;
    bool cursorVisible = false;
    bool cursorMayBeHidden = false;  // the visibility is unknown, but a frame may have hidden it
    CursorShape cursorShape = CursorShape::unknown;
    bool attributesSent = false;   // an SGR other than the default went out
    bool cursorStyleSent = false;  // a DECSCUSR went out
    bool lineDrawingKnown = true;  // G0 is known: line drawing where lineDrawing, else ASCII
    bool lineDrawing = false;
    bool lineDrawingSent = false;  // ESC ( 0 went out
};

// Where the cursor now stands, as a sequence just sent left it.
void PlaceCursor(TerminalPen& terminal, int row, int column);
// The cheapest move there: none, a carriage return, a forward move on the same row, or CUP.
void MoveCursor(FrameBuffer& frame, TerminalPen& terminal, int row, int column);
// Paints one cell; gives the look it was painted with (a blank keeps the pen's foreground and
// blink, which it does not show).
CellLook PutGlyph(FrameBuffer& frame, TerminalPen& terminal, int row, int column, const CellLook& look);
// Paints count cells of a row from column on as the blank look: the bytes count PutGlyph calls
// would give, built at once (a clear paints thousands of them).
void PutBlanks(FrameBuffer& frame, TerminalPen& terminal, int row, int column, int count, const CellLook& blank);
// Sets the pen to the blank's background, for an erase that fills with it (foreground and blink kept).
void SetPenForErase(FrameBuffer& frame, TerminalPen& terminal, const CellLook& blank);
// Before painting (row, column) of a screen `columns` wide: paints the few unchanged cells between
// the cursor and there again, as the shadow has them, when that is shorter than a move.
void Bridge(FrameBuffer& frame, TerminalPen& terminal, const ScreenCells& cells, int row, int column, int columns);
// The terminal's cursor where the emulated one is, shown or hidden, in its shape.
void PresentCursor(FrameBuffer& frame, TerminalPen& terminal, const AdapterState& adapter);
