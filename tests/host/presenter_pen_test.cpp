// A run of blanks built at once paints what as many single glyphs would, and leaves the pen and
// the cursor as they would.
#include <gtest/gtest.h>

#include <string>

#include "host/presenter/presenter_pen.h"

namespace {

// What one paint leaves to compare: all the bytes it sent, and the pen state after it.
struct Painted {
    std::string bytes;
    TerminalPen pen;
};

// Appends rather than assigns, so a frame handed over in several writes is still gathered whole
// and in order. The user pointer must be the string given to FrameBegin.
void Collect(void* user, const char* bytes, std::size_t byteCount) {
    static_cast<std::string*>(user)->append(bytes, byteCount);
}

template <typename Paint>
Painted PaintWith(const TerminalPen& start, Paint paint) {
    // Each lambda type instantiates its own copy of this buffer, which then serves every case in
    // turn.
    static FrameBuffer frame;  // 64 KB: not on the stack
    Painted painted{{}, start};
    FrameBegin(frame, PresenterOutput{&painted.bytes, Collect}, FrameOpenings{}, 0);
    paint(frame, painted.pen);
    FrameEnd(frame);
    return painted;
}

TEST(PresenterPen, BlanksAtOnceAreTheGlyphsOneByOne) {
    CellLook blank;
    blank.background = TermColour{Rgb{0, 0, 170}, -1};
    blank.foreground = TermColour{Rgb{170, 170, 170}, -1};
    // Same background as blank, but another foreground and blink, so a known pen never equals the
    // look to be painted.
    CellLook otherPen = blank;
    otherPen.foreground = TermColour{Rgb{255, 255, 85}, -1};
    otherPen.blink = true;

    struct Case {
        const char* name;
        int columns;
        int column;
        int count;
        bool penKnown;
        bool cursorThere;
    };
    // Column plus count decides whether a run touches the right edge: 80 + 20 fills a row of 100,
    // while 10 + 30 stops at 40. With a count of 0 the loop below paints nothing, so PutBlanks
    // must add nothing either.
    const Case cases[] = {
        {"whole row", 80, 0, 80, false, false},           {"to the last column", 100, 80, 20, true, false},
        {"short of the edge", 100, 10, 30, true, true},   {"one cell", 80, 79, 1, true, false},
        {"longer than a piece", 300, 0, 300, true, true}, {"none", 80, 5, 0, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TerminalPen start;
        start.columns = c.columns;
        start.glyphs = CharsetGlyphsOf(Charset{}, false);
        start.penKnown = c.penKnown;
        start.pen = otherPen;
        // The row and column below name the target in every case; this flag alone says whether
        // they hold.
        start.cursorPlaceKnown = c.cursorThere;
        start.cursorRow = 3;
        start.cursorColumn = c.column;

        const Painted atOnce = PaintWith(
            start, [&](FrameBuffer& frame, TerminalPen& pen) { PutBlanks(frame, pen, 3, c.column, c.count, blank); });
        const Painted oneByOne = PaintWith(start, [&](FrameBuffer& frame, TerminalPen& pen) {
            for (int column = c.column; column < c.column + c.count; ++column) PutGlyph(frame, pen, 3, column, blank);
        });
        EXPECT_EQ(atOnce.bytes, oneByOne.bytes);
        EXPECT_EQ(atOnce.pen.cursorColumn, oneByOne.pen.cursorColumn);
        EXPECT_EQ(atOnce.pen.wrapPending, oneByOne.pen.wrapPending);
        EXPECT_EQ(atOnce.pen.cursorPlaceKnown, oneByOne.pen.cursorPlaceKnown);
        EXPECT_EQ(atOnce.pen.penKnown, oneByOne.pen.penKnown);
        EXPECT_TRUE(atOnce.pen.pen == oneByOne.pen.pen);
    }
}

}  // namespace
