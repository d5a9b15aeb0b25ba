#pragma once
// Bands of whole rows that moved (a line or page scroll of the view), moved by the terminal itself:
// a scroll region around the band, the cursor on its top row, then delete line (content moves up)
// or insert line (down). Only the rows the move uncovered are then painted, whole, by the cell diff.
#include "host/presenter/presenter_buffer.h"
#include "host/presenter/presenter_cells.h"
#include "host/presenter/presenter_pen.h"
#include "platform/adapter.h"

// What the frame allows a band move.
struct BandRoom {
    int rows = 0;  // the emulated screen's, as the frame's cells are laid out
    int columns = 0;
    // Content may move up by delete line: the terminal keeps no deleted line in its history.
    bool deleteLineMoves = true;
    // The terminal's cells right of the emulated screen all show the clear's blanks.
    bool outsideKnown = false;
};

// Finds the band of rows whose move by the terminal spares the most painting and, if one spares
// any, has the terminal move it and the shadow with it; the rows it uncovered (uncovered[row]) are
// then to be painted whole. Needs the frame's cells filled for the visible cells. Gives whether the
// move's scroll region is still set: EndBandMove once the uncovered rows are painted.
bool MoveBand(FrameBuffer& frame, TerminalPen& terminal, ScreenCells& cells, const AdapterState& adapter,
              const BandRoom& room, bool uncovered[kMaxScreenRows]);
// Resets the scroll region a band move left set (the cursor then stands at the top left).
void EndBandMove(FrameBuffer& frame, TerminalPen& terminal);
