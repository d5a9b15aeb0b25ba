#pragma once
// A view onto the document's line list inside one screen rectangle, moved by line, page and
// column or to either end. Moves shift what is on the screen with the driver's rectangle scroll
// and draw only what the move uncovers. The view only reads the lines.
#include <cstdint>

#include "viewer/document.h"
#include "viewer/screen.h"

struct ScrollView {
    Rect rect = {};                  // where the view lies, in screen rows and columns
    TextLine* topLine = nullptr;     // shown on the view's row 0
    TextLine* bottomLine = nullptr;  // shown on the last occupied row; none until the first Redraw
    TextLine* firstLine = nullptr;   // the document's first line
    TextLine* lastLine = nullptr;    // the document's last line
    std::uint16_t columnOffset = 0;  // index in each line's text of the character in column 0
};

enum class ScrollCommand : int {
    Redraw = 0,
    LineUp = 1,
    LineDown = 2,
    ColumnLeft = 3,
    ColumnRight = 4,
    PageUp = 5,
    PageDown = 6,
    Home = 7,
    End = 8,
};

// A view over the lines firstLine to lastLine (both none for an empty document), at line 1 and
// column 0. Draws nothing: send Redraw first. None when memory runs out.
ScrollView* CreateScrollView(Rect rect, TextLine* firstLine, TextLine* lastLine);

// Makes the view's rectangle the driver's window and carries out the command with the driver's
// current attribute. A move past either end of the document or left of column 0 changes nothing;
// a code above 8 does nothing but set the window.
void ApplyScrollCommand(ScrollView* view, ScrollCommand command);
