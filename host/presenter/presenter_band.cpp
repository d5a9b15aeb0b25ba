// Bands of whole rows that moved (a line or page scroll of the view), moved by the terminal itself:
// a scroll region around the band, the cursor on its top row, then delete line (content moves up)
// or insert line (down). Every common terminal and the Linux console know these. Insert line puts
// nothing into any terminal's history; delete line does in GNU screen and alacritty, as scroll up
// (SU) and a line feed at the region's bottom do there too (and in tmux), so content moving up is
// moved only where the terminal is known to keep nothing (PresenterSetup::deleteLineMoves). Only
// the rows the move uncovered are painted, whole.
#include "host/presenter/presenter_band.h"

#include <algorithm>

#include "host/shared/escapes.h"

namespace {

// What setting, moving and resetting a scroll region costs, counted in cells painted instead.
constexpr int kBandCostCells = 8;

// A band of whole rows that moved: the scroll region's rows top to bottom, and how far its content
// moved (up when positive, down when negative).
struct BandMove {
    int top = 0;
    int bottom = 0;
    int shift = 0;
    int savedCells = 0;  // cells that need not be painted when the terminal moves the band
};

// Rows compared by a hash of their cells' keys first, then cell by cell.
struct RowSummaries {
    bool newComplete[kMaxScreenRows] = {};  // every cell of the row written by the program
    bool oldComplete[kMaxScreenRows] = {};  // every cell of the row painted on the terminal
    std::uint64_t newHash[kMaxScreenRows] = {};
    std::uint64_t oldHash[kMaxScreenRows] = {};
    int changedCells[kMaxScreenRows] = {};  // cells the cell diff would paint
};

std::uint64_t MixKey(std::uint64_t hash, std::uint64_t key) {
    hash ^= key + 0x9E3779B97F4A7C15u + (hash << 6) + (hash >> 2);
    return hash;
}

void Summarize(RowSummaries& summary, const ScreenCells& cells, const AdapterState& adapter, int rows, int columns) {
    for (int row = 0; row < rows; ++row) {
        bool newComplete = true;
        bool oldComplete = true;
        std::uint64_t newHash = 0;
        std::uint64_t oldHash = 0;
        int changed = 0;
        for (int column = 0; column < columns; ++column) {
            const std::size_t cell = static_cast<std::size_t>(row * columns + column);
            const ShadowCell& old = cells.shadow[cell];
            const bool written = adapter.cellWritten[cell];
            newComplete = newComplete && written;
            oldComplete = oldComplete && old.painted;
            newHash = MixKey(newHash, cells.targetKey[cell]);
            oldHash = MixKey(oldHash, old.key);
            if (written && (!old.painted || old.key != cells.targetKey[cell])) ++changed;
        }
        summary.newComplete[row] = newComplete;
        summary.oldComplete[row] = oldComplete;
        summary.newHash[row] = newHash;
        summary.oldHash[row] = oldHash;
        summary.changedCells[row] = changed;
    }
}

// The new row shows what the terminal shows on the old one now.
bool RowMatches(const RowSummaries& summary, const ScreenCells& cells, int newRow, int oldRow, int columns) {
    if (!summary.newComplete[newRow] || !summary.oldComplete[oldRow]) return false;
    if (summary.newHash[newRow] != summary.oldHash[oldRow]) return false;
    const std::size_t newFirst = static_cast<std::size_t>(newRow * columns);
    const std::size_t oldFirst = static_cast<std::size_t>(oldRow * columns);
    for (std::size_t column = 0; column < static_cast<std::size_t>(columns); ++column) {
        if (cells.targetKey[newFirst + column] != cells.shadow[oldFirst + column].key) return false;
    }
    return true;
}

// Weighs the band whose rows first to last (new rows) came from `shift` rows below (shift > 0) or
// above: the cells it spares minus the rows it uncovers, which are painted whole.
void Weigh(const RowSummaries& summary, int outsideCells, int first, int last, int shift, int columns, BandMove& best) {
    const int top = shift > 0 ? first : first + shift;
    const int bottom = shift > 0 ? last + shift : last;
    const int firstUncovered = shift > 0 ? last + 1 : top;
    const int lastUncovered = shift > 0 ? bottom : first - 1;
    int saved = -kBandCostCells;
    for (int row = first; row <= last; ++row) saved += summary.changedCells[row];
    for (int row = firstUncovered; row <= lastUncovered; ++row) {
        if (!summary.newComplete[row]) return;  // an uncovered row must be painted whole
        saved -= columns - summary.changedCells[row] + outsideCells;
    }
    if (saved > best.savedCells) best = {top, bottom, shift, saved};
}

// The band move that spares the most painting, if one spares any. Only where the terminal holds the
// whole emulated screen, and right of it only blanks of the clear (or nothing), since the terminal
// moves whole terminal rows. Content never leaves by the top row: some terminals keep a line
// deleted there, with the region the whole screen, in their scrollback.
BandMove FindBandMove(const TerminalPen& terminal, const ScreenCells& cells, const AdapterState& adapter,
                      const BandRoom& room) {
    BandMove best;
    const int rows = room.rows;
    const int columns = room.columns;
    if (rows < 2 || rows > kMaxScreenRows || terminal.rows < rows || terminal.columns < columns || terminal.cut ||
        (terminal.columns > columns && !room.outsideKnown)) {
        return best;
    }
    RowSummaries summary;
    Summarize(summary, cells, adapter, rows, columns);
    const int outsideCells = terminal.columns - columns;
    for (int shift = 1; shift < rows - 1; ++shift) {
        // Up: new row r shows old row r + shift, for r from 1. Only by delete line, and only where
        // the terminal keeps no deleted line in its history; elsewhere the cell diff paints them.
        for (int row = 1, first = -1; room.deleteLineMoves && row <= rows - shift; ++row) {
            const bool matches = row < rows - shift && RowMatches(summary, cells, row, row + shift, columns);
            if (matches && first < 0) first = row;
            if (!matches && first >= 0) {
                Weigh(summary, outsideCells, first, row - 1, shift, columns, best);
                first = -1;
            }
        }
        // Down: new row r shows old row r - shift.
        for (int row = shift, first = -1; row <= rows; ++row) {
            const bool matches = row < rows && RowMatches(summary, cells, row, row - shift, columns);
            if (matches && first < 0) first = row;
            if (!matches && first >= 0) {
                Weigh(summary, outsideCells, first, row - 1, -shift, columns, best);
                first = -1;
            }
        }
    }
    return best;
}

}  // namespace

bool MoveBand(FrameBuffer& frame, TerminalPen& terminal, ScreenCells& cells, const AdapterState& adapter,
              const BandRoom& room, bool uncovered[kMaxScreenRows]) {
    const BandMove band = FindBandMove(terminal, cells, adapter, room);
    if (band.shift == 0) return false;

    // DECSTBM: the region's rows from 1, the bottom left out when it is the last; the cursor goes home.
    FrameAppend(frame, esc::kCsi);
    FrameAppendNumber(frame, band.top + 1);
    if (band.bottom + 1 < terminal.rows) {
        FrameAppend(frame, ';');
        FrameAppendNumber(frame, band.bottom + 1);
    }
    FrameAppend(frame, esc::kScrollRegionFinal);
    FrameHold(frame, kTermStateScrollRegion);
    PlaceCursor(terminal, 0, 0);
    // Delete and insert line act at the cursor's row, and only inside the region.
    MoveCursor(frame, terminal, band.top, 0);
    const int lines = band.shift > 0 ? band.shift : -band.shift;
    FrameAppend(frame, esc::kCsi);
    if (lines > 1) FrameAppendNumber(frame, lines);
    FrameAppend(frame, band.shift > 0 ? esc::kDeleteLinesFinal : esc::kInsertLinesFinal);
    // An insert uncovers the rows from the cursor down: they are painted first, inside the region,
    // and the region is reset after them. A delete uncovers the bottom rows: the region goes now.
    if (band.shift > 0) EndBandMove(frame, terminal);

    const int columns = room.columns;
    ShadowCell* const shadow = cells.shadow;
    const auto rowAt = [shadow, columns](int row) { return shadow + static_cast<std::ptrdiff_t>(row * columns); };
    const std::size_t rowCells = static_cast<std::size_t>(columns);
    if (band.shift > 0) {
        for (int row = band.top; row + lines <= band.bottom; ++row)
            std::copy_n(rowAt(row + lines), rowCells, rowAt(row));
        for (int row = band.bottom - lines + 1; row <= band.bottom; ++row) uncovered[row] = true;
    } else {
        for (int row = band.bottom; row - lines >= band.top; --row)
            std::copy_n(rowAt(row - lines), rowCells, rowAt(row));
        for (int row = band.top; row < band.top + lines; ++row) uncovered[row] = true;
    }
    for (int row = band.top; row <= band.bottom; ++row) {
        if (!uncovered[row]) continue;
        for (std::size_t cell = 0; cell < rowCells; ++cell) rowAt(row)[cell].painted = false;
    }
    return band.shift < 0;
}

void EndBandMove(FrameBuffer& frame, TerminalPen& terminal) {
    FrameAppend(frame, esc::kScrollRegionReset);
    PlaceCursor(terminal, 0, 0);
}
