// The terminal's cursor following the emulated one: place, visibility, shape.
#include "host/presenter/presenter.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "platform/adapter.h"
#include "platform/adapter_testing.h"
#include "support/vterm_screen.h"
#include "tests/host/presenter_fixture.h"

namespace {

struct CursorCase {
    std::uint16_t shape;
    int row;
    int column;
    bool visible;
    VtermCursorShape look;
    int terminalRow;  // where the terminal's cursor is left, shown or not
    int terminalColumn;
};

TEST_F(PresenterTest, CursorFollowsTheEmulatedCursor) {
    Start();
    PutText(0, 0, "cursor", 0x07);
    const CursorCase cases[] = {
        {0x0607, 3, 4, true, VtermCursorShape::underline, 3, 4},
        {0x0007, 3, 4, true, VtermCursorShape::block, 3, 4},
        {0x0D0E, 10, 79, true, VtermCursorShape::underline, 10, 79},
        {0x2000, 7, 9, false, VtermCursorShape::underline, 7, 9},
        {0x2607, 7, 9, false, VtermCursorShape::underline, 7, 9},
        {0x0007, 25, 0, false, VtermCursorShape::underline, 24, 0},  // below the screen: hidden
        {0x0007, 24, 79, true, VtermCursorShape::block, 24, 79},
    };
    for (const CursorCase& cursorCase : cases) {
        SCOPED_TRACE(cursorCase.shape);
        AdapterState& adapter = VgaStateForTests();
        adapter.cursorShape = cursorCase.shape;
        adapter.cursorRow = static_cast<std::uint8_t>(cursorCase.row);
        adapter.cursorColumn = static_cast<std::uint8_t>(cursorCase.column);
        Present();
        const VtermCursor cursor = VtermCursorState(*terminal);
        EXPECT_EQ(cursor.visible, cursorCase.visible);
        if (cursorCase.visible) {
            EXPECT_EQ(cursor.shape, cursorCase.look);
        }
        EXPECT_EQ(cursor.row, cursorCase.terminalRow);
        EXPECT_EQ(cursor.column, cursorCase.terminalColumn);
    }
}

// A terminal that did not answer its cursor style keeps it: the cursor is placed, shown and hidden,
// never shaped, so nothing needs giving back.
TEST_F(PresenterTest, ACursorStyleNotAnsweredIsLeftAlone) {
    cursorStyleKnown = false;
    Start();
    for (const int shape : {0x0607, 0x0007, 0x2000, 0x0D0E}) {
        AdapterState& adapter = VgaStateForTests();
        adapter.cursorShape = static_cast<std::uint16_t>(shape);
        adapter.cursorRow = 2;
        EXPECT_EQ(ParseFrame(Present()).cursorShapes, 0) << shape;
        EXPECT_EQ(VtermCursorState(*terminal).visible, (shape & 0x2000) == 0) << shape;
    }
    EXPECT_EQ(PresenterLeftStates() & kTermStateCursorStyle, 0u);
}

}  // namespace
