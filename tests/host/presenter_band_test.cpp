// Bands of moved rows scrolled by the terminal.
#include "host/presenter/presenter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>

#include "host/shared/cp437.h"
#include "platform/adapter.h"
#include "platform/adapter_testing.h"
#include "support/vterm_screen.h"
#include "tests/host/presenter_fixture.h"

namespace {

// Rows whose content moved as a band are scrolled by the terminal where it holds the whole emulated
// screen, and, right of it, only blanks of one look; elsewhere the cells are painted as usual.
// Either way the terminal shows text memory, keeps its scrollback, and has the cursor where the
// emulated one is, though the reset of the scroll region sent it home.
struct BandCase {
    const char* what;
    int terminalRows;
    int terminalColumns;
    bool cleared;  // a mode set cleared the whole terminal before
    int top;       // the rows that move, and how far (up when positive)
    int bottom;
    int shift;
    bool moves;
    bool deleteLineMoves = true;  // the terminal keeps no line deleted in a region
};

TEST_F(PresenterTest, ABandOfMovedRowsIsScrolledWhereTheTerminalHoldsIt) {
    const BandCase cases[] = {
        {"up by one", 25, 80, true, 2, 24, 1, true},
        {"down by three", 25, 80, true, 2, 24, -3, true},
        {"the whole screen up, never from the top row", 25, 80, true, 0, 24, 1, true},
        {"the whole screen down by two", 25, 80, true, 0, 24, -2, true},
        {"a terminal one row short", 24, 80, true, 2, 24, 1, false},
        {"a terminal one column short", 25, 79, true, 2, 24, 1, false},
        {"a wider terminal after a clear", 30, 100, true, 2, 24, 1, true},
        {"a wider terminal as found", 30, 100, false, 2, 24, 1, false},
        {"up, where delete line would keep lines", 25, 80, true, 2, 24, 1, false, false},
        {"down by three there too", 25, 80, true, 2, 24, -3, true, false},
    };
    for (const BandCase& band : cases) {
        SCOPED_TRACE(band.what);
        deleteLineMoves = band.deleteLineMoves;
        Start(band.terminalRows, band.terminalColumns);
        for (int row = 0; row < band.terminalRows && band.terminalColumns > 86; ++row) {
            VtermFeed(*terminal, "\x1b[" + std::to_string(row + 1) + ";82Hshell");
        }
        VtermFeed(*terminal, "\x1b[H");
        if (band.cleared) SetMode3();
        for (int row = 0; row < 25; ++row) PutLine(row, row);
        // The cursor shows where the first uncovered row starts: a glyph painted right after the
        // region's reset lands there only if the cursor was placed anew.
        AdapterState& adapter = VgaStateForTests();
        adapter.cursorShape = 0x0607;
        adapter.cursorRow = static_cast<std::uint8_t>(band.shift > 0 ? band.bottom : band.top);
        adapter.cursorColumn = 0;
        Present();

        for (int row = band.top; row <= band.bottom; ++row) PutLine(row, row + band.shift);
        const FrameGrammar grammar = ParseFrame(Present());
        EXPECT_EQ(grammar.regionMoves, band.moves ? 1 : 0);
        EXPECT_EQ(grammar.deletes, band.moves && band.shift > 0 ? 1 : 0);

        const int rows = std::min(25, band.terminalRows);
        const int columns = std::min(80, band.terminalColumns);
        const std::uint8_t* memory = VgaTextMemory();
        for (int row = 0; row < rows; ++row) {
            for (int column = 0; column < columns; ++column) {
                const std::size_t cell = static_cast<std::size_t>(row * 80 + column);
                const VtermCell shown = Cell(row, column);
                ASSERT_EQ(shown.text, Cp437Utf8(memory[cell * 2])) << row << "," << column;
                ASSERT_EQ(shown.background, ExpectedRgb(memory[cell * 2 + 1] >> 4)) << row << "," << column;
                if (memory[cell * 2] != ' ') {
                    ASSERT_EQ(shown.foreground, ExpectedRgb(memory[cell * 2 + 1] & 0x0F)) << row << "," << column;
                }
            }
            for (int column = 80; column < band.terminalColumns; ++column) {
                const VtermCell shown = Cell(row, column);
                if (band.cleared) {
                    ASSERT_EQ(shown.text, " ") << row << "," << column;
                    ASSERT_EQ(shown.background, ExpectedRgb(0)) << row << "," << column;
                } else {
                    ASSERT_EQ(shown.text, column >= 81 && column < 86 ? std::string(1, "shell"[column - 81]) : "")
                        << row << "," << column;
                }
            }
        }
        EXPECT_EQ(terminal->events.scrolledLines, 0);
        const VtermCursor cursor = VtermCursorState(*terminal);
        EXPECT_EQ(cursor.visible, adapter.cursorRow < band.terminalRows);
        EXPECT_EQ(cursor.row, std::min<int>(adapter.cursorRow, band.terminalRows - 1));
        EXPECT_EQ(cursor.column, 0);
    }
}

}  // namespace
