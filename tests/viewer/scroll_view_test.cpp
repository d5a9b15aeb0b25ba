// The scroll view over hand-linked documents. After every command the whole screen is compared
// with what the view's state says it must show: the lines from topLine on, from columnOffset on,
// in attribute 3, blanks elsewhere in the rectangle, and the untouched background outside it.
// A marker cell planted in the view tells a shift from a redraw: a move must carry it along.
#include "viewer/scroll_view.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "platform/adapter.h"
#include "platform/heap.h"
#include "support/headless.h"
#include "support/linked_document.h"
#include "viewer/app.h"

namespace {
using enum ScrollCommand;

// The tables below are worked out for a view 23 rows high and 78 columns wide, so a change to the
// layout's rectangle means recomputing their line indexes and offsets.
const Rect kViewRect = AppLayout().viewRect;
// A space in attribute 3.
constexpr std::uint16_t kBlank = 0x0320;
// Its attribute 0x0E differs from the 3 used for text and blanks, so no cell the view draws can
// pass for the marker.
constexpr std::uint16_t kMarker = 0x0E00 | '#';

// Runs from 4096 to 4096 + 1999 * 3 = 10093. That is above kBlank, kMarker and all text in
// attribute 3, so a background cell cannot be mistaken for a drawn one.
std::uint16_t Background(int cell) { return static_cast<std::uint16_t>(0x1000 + cell * 3); }

// Lines of varied lengths (some empty, some past the view's width) whose characters differ from
// line to line and column to column, so a line drawn on the wrong row or column shows.
std::vector<std::string> Numbered(int count) {
    std::vector<std::string> texts;
    for (int i = 0; i < count; ++i) {
        // The first lengths are 11, 48, 85 and 122, so lines shorter and longer than the 78-column
        // view turn up close together.
        const int length = (i * 37 + 11) % 130;
        std::string text;
        for (int k = 0; k < length; ++k) text += static_cast<char>('A' + (i + k) % 26);
        texts.push_back(text);
    }
    return texts;
}

// Turns a position in the view into a screen cell: with the view at row 2, column 0, position (5,
// 10) is cell 7 * 80 + 10 = 570. Nothing is clipped, so callers must stay inside the rectangle.
int Cell(const Rect& rect, int row, int column) { return (rect.top + row) * 80 + rect.left + column; }

// Table tests call StartScreen again for each case, so one case cannot leave cells behind for the
// next. Views from Open stay in views_ until TearDown frees them; a view created directly must be
// freed by its test.
class ScrollViewTest : public ::testing::Test {
protected:
    void SetUp() override { StartScreen(); }
    void TearDown() override {
        ViewerReset();
        for (ScrollView* view : views_) MemFree(view);
    }

    // A fresh platform and viewer, every cell of the screen a background of its own.
    static void StartScreen() {
        PlatStartHeadless();
        ViewerReset();
        ScrSetMode(3, 25);
        // Stored after the mode set, so nothing that does to text memory can disturb the
        // background. 2000 cells are the 25 rows of 80.
        for (int cell = 0; cell < 2000; ++cell) VgaStoreWord(kColourTextSegment, cell * 2, Background(cell));
        // Must follow ScrSetMode, which resets the attribute to 7.
        ScrSetAttribute(3);
    }

    // Creating a view draws nothing and leaves bottomLine null, so the Redraw is needed before the
    // screen or the bottom line can be checked. The view points into doc's lines, so no command
    // may be applied once doc is gone.
    ScrollView* Open(LinkedDocument& doc, Rect rect = kViewRect) {
        ScrollView* view = CreateScrollView(rect, FirstLine(doc), LastLine(doc));
        views_.push_back(view);
        ApplyScrollCommand(view, Redraw);
        return view;
    }

    // Stores straight into text memory, so the view knows nothing of it: shifting the screen
    // carries the marker along, while drawing the lines afresh wipes it out.
    static void PutMarker(const Rect& rect, int row, int column) {
        VgaStoreWord(kColourTextSegment, Cell(rect, row, column) * 2, kMarker);
    }

    // The whole screen as the view's state says it must be; `extra` overrides single cells.
    static void ExpectScreen(const LinkedDocument& doc, const ScrollView& view,
                             const std::map<int, std::uint16_t>& extra = {}) {
        const Rect& rect = view.rect;
        const int top = LineIndex(doc, view.topLine);
        for (int cell = 0; cell < 2000; ++cell) {
            const int row = cell / 80 - rect.top;
            const int column = cell % 80 - rect.left;
            // Stays the expected value for cells outside the rectangle, which catches drawing
            // beyond its edges.
            std::uint16_t expected = Background(cell);
            if (row >= 0 && row < rect.height && column >= 0 && column < rect.width) {
                expected = kBlank;
                const int index = top + row;
                // An empty document has no top line and gives a negative top. Without the first
                // test, row 0 would pass the second one with index -1 and read before the start of
                // texts.
                if (top >= 0 && index < LineCount(doc)) {
                    const std::string& text = doc.texts[static_cast<std::size_t>(index)];
                    // Widened before the addition, so an offset of 65535 plus a column does not
                    // wrap round to the start of the line. Positions past the end of the text stay
                    // blank.
                    const std::size_t at = std::size_t{view.columnOffset} + static_cast<std::size_t>(column);
                    if (at < text.size())
                        expected = static_cast<std::uint16_t>(0x0300 | static_cast<unsigned char>(text[at]));
                }
            }
            // Applied last, so a marker wins over the text or blank that would be expected there.
            if (auto it = extra.find(cell); it != extra.end()) expected = it->second;
            ASSERT_EQ(VgaLoadWord(kColourTextSegment, cell * 2), expected)
                << "screen row " << cell / 80 << ", column " << cell % 80;
        }
    }

    // bottomLine is height - 1 lines after topLine, or the last line when fewer follow.
    static void ExpectBottom(const LinkedDocument& doc, const ScrollView& view) {
        const int top = LineIndex(doc, view.topLine);
        // With 60 lines and topLine at 37 this is min(37 + 22, 59) = 59; with 10 lines from the
        // top it is min(22, 9) = 9. -1 stands for no line, as in an empty document.
        const int expected = top < 0 ? -1 : std::min(top + view.rect.height - 1, LineCount(doc) - 1);
        EXPECT_EQ(LineIndex(doc, view.bottomLine), expected);
    }

private:
    // Holds the views to be freed at the end of the test, including those of earlier cases in a
    // loop.
    std::vector<ScrollView*> views_;
};

TEST_F(ScrollViewTest, CreateSetsTheFieldsAndDrawsNothing) {
    LinkedDocument doc(Numbered(5));
    // Calls CreateScrollView directly because Open would redraw, which fills in bottomLine and
    // changes the screen. The view is therefore not in views_ and is freed at the end of the test.
    ScrollView* view = CreateScrollView(Rect{3, 4, 5, 6}, FirstLine(doc), LastLine(doc));
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->rect.top, 3);
    EXPECT_EQ(view->rect.left, 4);
    EXPECT_EQ(view->rect.height, 5);
    EXPECT_EQ(view->rect.width, 6);
    EXPECT_EQ(view->topLine, FirstLine(doc));
    EXPECT_EQ(view->bottomLine, nullptr);
    EXPECT_EQ(view->firstLine, FirstLine(doc));
    EXPECT_EQ(view->lastLine, LastLine(doc));
    EXPECT_EQ(view->columnOffset, 0);
    for (int cell = 0; cell < 2000; ++cell) ASSERT_EQ(VgaLoadWord(kColourTextSegment, cell * 2), Background(cell));
    MemFree(view);
}

TEST_F(ScrollViewTest, CreateGivesNoneWhenMemoryRunsOut) {
    // The hook answers true to every request, so the view's allocation fails and null must come
    // back instead of a half-built view.
    MemSetFailureHook([](std::size_t, void*) { return true; }, nullptr);
    LinkedDocument doc(Numbered(5));
    EXPECT_EQ(CreateScrollView(kViewRect, FirstLine(doc), LastLine(doc)), nullptr);
}

TEST_F(ScrollViewTest, RedrawFillsTheViewAndLeavesTheRestBlank) {
    // More lines than the 23 rows, exactly as many, fewer, and a single one. The last line shown
    // has index 22, 22, 9 and 0.
    for (int count : {30, 23, 10, 1}) {
        SCOPED_TRACE(testing::Message() << count << " lines");
        StartScreen();
        LinkedDocument doc(Numbered(count));
        ScrollView* view = Open(doc);
        EXPECT_EQ(view->topLine, FirstLine(doc));
        ExpectBottom(doc, *view);
        ExpectScreen(doc, *view);
    }
}

struct MoveCase {
    const char* name;
    int lines;
    std::vector<ScrollCommand> before;
    ScrollCommand command;
    int top;        // line index shown on row 0 afterwards
    int offset;     // columnOffset afterwards
    int markerRow;  // a marker planted here (view row, column) before the command ...
    int markerColumn;
    int movedRow;  // ... must be found here afterwards; -1: the command redraws it away
    int movedColumn;
};

TEST_F(ScrollViewTest, MovesShiftTheScreenAndDrawWhatTheyUncover) {
    // The top stops where the last line sits on the last row: 60 - 23 = 37. A second PageDown from
    // 23 therefore moves only 14 lines and carries the marker from row 20 to row 6. A move of a
    // full page, or a Home or End that resets the offset, leaves no marker behind.
    const std::vector<MoveCase> cases = {
        {"line down", 60, {}, LineDown, 1, 0, 5, 10, 4, 10},
        {"line up", 60, {LineDown, LineDown}, LineUp, 1, 0, 5, 10, 6, 10},
        {"page down", 60, {}, PageDown, 23, 0, 5, 10, -1, 0},
        {"page down near the end", 60, {PageDown}, PageDown, 37, 0, 20, 3, 6, 3},
        {"page up 3 lines below the start", 60, {LineDown, LineDown, LineDown}, PageUp, 0, 0, 0, 3, 3, 3},
        {"page up", 60, {PageDown, PageDown}, PageUp, 14, 0, 5, 10, -1, 0},
        {"column right", 60, {}, ColumnRight, 0, 1, 5, 10, 5, 9},
        {"column left", 60, {ColumnRight, ColumnRight, ColumnRight}, ColumnLeft, 0, 2, 5, 10, 5, 11},
        {"home", 60, {PageDown, ColumnRight}, Home, 0, 0, 5, 10, -1, 0},
        {"home at the top resets the offset", 60, {ColumnRight}, Home, 0, 0, 5, 10, -1, 0},
        {"end of a long document", 60, {}, End, 37, 0, 5, 10, -1, 0},
        {"end of 30 lines shows 8 to 30", 30, {}, End, 7, 0, 5, 10, -1, 0},
        {"end of 10 lines after a column", 10, {ColumnRight}, End, 0, 0, 5, 10, -1, 0},
        {"end at the end resets the offset", 60, {End, ColumnRight}, End, 37, 0, 5, 10, -1, 0},
    };
    for (const MoveCase& c : cases) {
        SCOPED_TRACE(c.name);
        StartScreen();
        LinkedDocument doc(Numbered(c.lines));
        ScrollView* view = Open(doc);
        for (ScrollCommand command : c.before) ApplyScrollCommand(view, command);
        // Planted after the preparing commands, so only the command under test can move it or wipe
        // it out.
        PutMarker(view->rect, c.markerRow, c.markerColumn);
        ApplyScrollCommand(view, c.command);

        EXPECT_EQ(LineIndex(doc, view->topLine), c.top);
        EXPECT_EQ(view->columnOffset, c.offset);
        ExpectBottom(doc, *view);
        std::map<int, std::uint16_t> extra;
        // When no entry is added, ExpectScreen demands the document's own text where the marker
        // was, which proves that the cell was drawn again.
        if (c.movedRow >= 0) extra[Cell(view->rect, c.movedRow, c.movedColumn)] = kMarker;
        ExpectScreen(doc, *view, extra);
    }
}

// The commands in before bring the view to a state where command has nothing left to do.
struct GuardCase {
    const char* name;
    int lines;
    std::vector<ScrollCommand> before;
    ScrollCommand command;
};

TEST_F(ScrollViewTest, GuardedMovesLeaveTheScreenUntouched) {
    // Builds command values from plain numbers; 9, 255 and -1 must be ignored like a refused move.
    const auto code = [](int value) { return static_cast<ScrollCommand>(value); };
    const std::vector<GuardCase> cases = {
        {"line up at the start", 60, {}, LineUp},
        {"page up at the start", 60, {}, PageUp},
        {"home at the start", 60, {}, Home},
        {"column left at column 0", 60, {}, ColumnLeft},
        {"line down at the end", 60, {End}, LineDown},
        {"page down at the end", 60, {End}, PageDown},
        {"end at the end", 60, {End}, End},
        {"line down on 23 lines", 23, {}, LineDown},
        {"page down on 23 lines", 23, {}, PageDown},
        {"end on 23 lines", 23, {}, End},
        {"end on 10 lines", 10, {}, End},
        {"line up on the empty document", 0, {}, LineUp},
        {"line down on the empty document", 0, {}, LineDown},
        {"page up on the empty document", 0, {}, PageUp},
        {"page down on the empty document", 0, {}, PageDown},
        {"home on the empty document", 0, {}, Home},
        {"end on the empty document", 0, {}, End},
        {"code 9", 60, {LineDown}, code(9)},
        {"code 255", 60, {LineDown}, code(255)},
        {"code -1", 60, {LineDown}, code(-1)},
    };
    for (const GuardCase& c : cases) {
        SCOPED_TRACE(c.name);
        StartScreen();
        LinkedDocument doc(Numbered(c.lines));
        ScrollView* view = Open(doc);
        for (ScrollCommand command : c.before) ApplyScrollCommand(view, command);
        // A copy of the fields, to compare with after the command. Its line pointers still refer
        // to the same document.
        const ScrollView before = *view;
        // A needless redraw would produce the same text and go unnoticed; the missing marker gives
        // it away.
        PutMarker(view->rect, 5, 10);
        // Replaces the window left by earlier commands, so the window checks below pass only if
        // this command sets it again.
        ScrSetWindow(Rect{0, 0, 25, 80});
        ApplyScrollCommand(view, c.command);

        EXPECT_EQ(view->topLine, before.topLine);
        EXPECT_EQ(view->bottomLine, before.bottomLine);
        EXPECT_EQ(view->columnOffset, before.columnOffset);
        ExpectScreen(doc, *view, {{Cell(view->rect, 5, 10), kMarker}});
        // Every command, refused or not, leaves the view's rectangle as the driver's window.
        EXPECT_EQ(ScrState().window.top, kViewRect.top);
        EXPECT_EQ(ScrState().window.height, kViewRect.height);
        EXPECT_EQ(ScrState().window.width, kViewRect.width);
    }
}

TEST_F(ScrollViewTest, ColumnsPastEveryLineEndAndBack) {
    // 80 = width + 2: at offset 2 it reaches the right edge, at 3 its right column is blank.
    LinkedDocument doc({"", "a", "short", std::string(77, 'p'), std::string(78, 'q'), std::string(79, 'r'),
                        std::string(80, 's'), std::string(100, 't'), std::string(511, 'u')});
    // Marks the last of the 80 characters. At offset 2 the view's column 77 shows character 79, so
    // a line cut one short would lose the 'S'.
    doc.texts[6][79] = 'S';
    ScrollView* view = Open(doc);
    // Goes beyond the longest line of 511 characters, so from offset 511 on the whole view must be
    // blank while the offset still grows.
    for (int offset = 1; offset <= 520; ++offset) {
        SCOPED_TRACE(testing::Message() << "right to " << offset);
        ApplyScrollCommand(view, ColumnRight);
        ASSERT_EQ(view->columnOffset, offset);
        ExpectScreen(doc, *view);
        if (offset == 2) {
            ASSERT_EQ(VgaLoadWord(kColourTextSegment, Cell(kViewRect, 6, 77) * 2), 0x0300 | 'S');
        }
    }
    // The way back uncovers the left column instead of the right, and lines must reappear from
    // blank at the right offset.
    for (int offset = 519; offset >= 0; --offset) {
        SCOPED_TRACE(testing::Message() << "left to " << offset);
        ApplyScrollCommand(view, ColumnLeft);
        ASSERT_EQ(view->columnOffset, offset);
        ExpectScreen(doc, *view);
    }
}

TEST_F(ScrollViewTest, EmptyDocumentOnlyMovesTheOffset) {
    LinkedDocument doc({});
    ScrollView* view = Open(doc);
    EXPECT_EQ(view->bottomLine, nullptr);
    ExpectScreen(doc, *view);
    ApplyScrollCommand(view, ColumnRight);
    ApplyScrollCommand(view, ColumnRight);
    // Two steps right and one left give offset 1: the offset moves even with no text to show.
    ApplyScrollCommand(view, ColumnLeft);
    EXPECT_EQ(view->columnOffset, 1);
    ExpectScreen(doc, *view);

    // The ColumnRight first makes the offset non-zero. At offset 0, Home and End on an empty
    // document change nothing, so the marker would survive.
    for (ScrollCommand command : {Home, End}) {
        ApplyScrollCommand(view, ColumnRight);
        PutMarker(view->rect, 5, 10);
        ApplyScrollCommand(view, command);  // resets the offset and redraws the marker away
        EXPECT_EQ(view->columnOffset, 0);
        EXPECT_EQ(view->topLine, nullptr);
        ExpectScreen(doc, *view);
    }
}

TEST_F(ScrollViewTest, OffsetAtTheTopOfItsRangeStaysThere) {
    LinkedDocument doc({std::string(511, 'x'), "y"});
    ScrollView* view = Open(doc);
    // Set directly to avoid 65534 single steps. The Redraw that follows brings the screen in line
    // with the new offset before any command shifts it.
    view->columnOffset = 65534;
    ApplyScrollCommand(view, Redraw);
    ApplyScrollCommand(view, ColumnRight);
    EXPECT_EQ(view->columnOffset, 65535);
    // One more step must stay at 65535. Wrapping to 0 would bring the start of both lines back
    // into view.
    ApplyScrollCommand(view, ColumnRight);
    EXPECT_EQ(view->columnOffset, 65535);
    ExpectScreen(doc, *view);
    ApplyScrollCommand(view, ColumnLeft);
    EXPECT_EQ(view->columnOffset, 65534);
    ExpectScreen(doc, *view);
}

TEST_F(ScrollViewTest, LongRunOfCommandsInASmallRectangleKeepsTheInvariants) {
    LinkedDocument doc(Numbered(15));
    // 15 lines in 4 rows put the last possible top at 11, so a random walk meets both ends of the
    // document often.
    ScrollView* view = Open(doc, Rect{5, 10, 4, 20});
    std::uint32_t seed = 12345;
    for (int step = 0; step < 3000; ++step) {
        // Unsigned arithmetic wraps in a defined way, so every run takes the same 3000 steps and a
        // failing step number can be reproduced. The remainder below gives 0 to 9, which includes
        // code 9, a command that must do nothing.
        seed = seed * 1103515245U + 12345U;
        // Right and left weighted alike, so the offset wanders over and past the line ends.
        const auto command = static_cast<ScrollCommand>((seed >> 16) % 10);
        ApplyScrollCommand(view, command);
        SCOPED_TRACE(testing::Message() << "step " << step << ", command " << static_cast<int>(command));
        ExpectBottom(doc, *view);
        ExpectScreen(doc, *view);
        // A failed ASSERT in ExpectScreen returns only from that helper. Without this check the
        // loop would go on and report the same damage at each later step.
        if (testing::Test::HasFatalFailure()) return;
    }
}

}  // namespace
