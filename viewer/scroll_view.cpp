#include "viewer/scroll_view.h"

#include <cstddef>
#include <cstring>
#include <new>

#include "platform/heap.h"

namespace {
constexpr std::uint16_t kMaxColumnOffset = 0xFFFF;

// An absent line has no neighbours.
TextLine* Prev(const TextLine* line) { return line != nullptr ? line->prev : nullptr; }
TextLine* Next(const TextLine* line) { return line != nullptr ? line->next : nullptr; }

// True when the line's text holds at least count characters. Lengths are size_t, so an offset
// near the top of its 16-bit range cannot wrap, and the text is read no further than count.
bool LengthReaches(const TextLine* line, std::size_t count) {
    if (line->text == nullptr) return count == 0;
    return strnlen(line->text, count) == count;
}

std::int16_t Row(int row) { return static_cast<std::int16_t>(row); }

// The line from columnOffset on, on one row of the view; a line that ends before the offset
// leaves the row as it is (blank, after the scroll or clear that came first).
void DrawLine(const ScrollView& view, int row, const TextLine* line) {
    const std::size_t offset = view.columnOffset;
    if (LengthReaches(line, offset + 1)) ScrPutString(Row(row), 0, line->text + offset);
}

void ApplyRedraw(ScrollView& view) {
    ScrClearRect(view.rect);
    TextLine* line = view.topLine;
    for (int row = 0; row < view.rect.height && line != nullptr; ++row, line = line->next) {
        DrawLine(view, row, line);
        view.bottomLine = line;
    }
}

void ApplyLineUp(ScrollView& view) {
    if (Prev(view.topLine) == nullptr) return;
    ScrScrollRect(view.rect, 1, 0);
    view.topLine = view.topLine->prev;
    view.bottomLine = Prev(view.bottomLine);
    DrawLine(view, 0, view.topLine);
}

void ApplyLineDown(ScrollView& view) {
    if (Next(view.bottomLine) == nullptr) return;
    ScrScrollRect(view.rect, -1, 0);
    view.bottomLine = view.bottomLine->next;
    view.topLine = Next(view.topLine);
    DrawLine(view, view.rect.height - 1, view.bottomLine);
}

void ApplyColumnLeft(ScrollView& view) {
    if (view.columnOffset == 0) return;
    --view.columnOffset;
    ScrScrollRect(view.rect, 0, 1);
    const std::size_t offset = view.columnOffset;
    const TextLine* line = view.topLine;
    for (int row = 0; row < view.rect.height && line != nullptr; ++row, line = line->next) {
        if (LengthReaches(line, offset + 1)) ScrPutChar(Row(row), 0, line->text[offset]);
    }
}

void ApplyColumnRight(ScrollView& view) {
    // Lines are far shorter than the 16-bit count, so the view is long blank when it tops out;
    // it stays there rather than wrapping back to column 0.
    if (view.columnOffset == kMaxColumnOffset) return;
    ++view.columnOffset;
    ScrScrollRect(view.rect, 0, -1);
    if (view.rect.width <= 0) return;
    const std::size_t last = std::size_t{view.columnOffset} + static_cast<std::size_t>(view.rect.width) - 1;
    const TextLine* line = view.topLine;
    for (int row = 0; row < view.rect.height && line != nullptr; ++row, line = line->next) {
        if (LengthReaches(line, last + 1)) ScrPutChar(Row(row), Row(view.rect.width - 1), line->text[last]);
    }
}

void ApplyPageUp(ScrollView& view) {
    if (Prev(view.topLine) == nullptr) return;
    int moved = 0;
    while (Prev(view.topLine) != nullptr && moved < view.rect.height) {
        view.topLine = view.topLine->prev;
        view.bottomLine = Prev(view.bottomLine);
        ++moved;
    }
    ScrScrollRect(view.rect, Row(moved), 0);
    const TextLine* line = view.topLine;
    for (int row = 0; row < moved; ++row, line = line->next) DrawLine(view, row, line);
}

void ApplyPageDown(ScrollView& view) {
    if (Next(view.bottomLine) == nullptr) return;
    int moved = 0;
    while (Next(view.bottomLine) != nullptr && moved < view.rect.height) {
        view.bottomLine = view.bottomLine->next;
        view.topLine = Next(view.topLine);
        ++moved;
    }
    ScrScrollRect(view.rect, Row(-moved), 0);
    const TextLine* line = view.bottomLine;
    for (int i = 0; i < moved; ++i, line = line->prev) DrawLine(view, view.rect.height - 1 - i, line);
}

void ApplyHome(ScrollView& view) {
    if (Prev(view.topLine) == nullptr && view.columnOffset == 0) return;
    view.columnOffset = 0;
    view.topLine = view.firstLine;
    ApplyRedraw(view);
}

void ApplyEnd(ScrollView& view) {
    if (Next(view.bottomLine) == nullptr && view.columnOffset == 0) return;
    view.columnOffset = 0;
    view.bottomLine = view.lastLine;
    view.topLine = view.lastLine;
    for (int i = 0; i < view.rect.height - 1 && Prev(view.topLine) != nullptr; ++i) {
        view.topLine = view.topLine->prev;
    }
    ApplyRedraw(view);
}
}  // namespace

ScrollView* CreateScrollView(Rect rect, TextLine* firstLine, TextLine* lastLine) {
    void* block = MemAllocZeroed(1, sizeof(ScrollView));
    if (block == nullptr) return nullptr;
    auto* view = new (block) ScrollView{};
    view->rect = rect;
    view->topLine = firstLine;
    view->firstLine = firstLine;
    view->lastLine = lastLine;
    return view;
}

void ApplyScrollCommand(ScrollView* view, ScrollCommand command) {
    if (view == nullptr) return;
    ScrSetWindow(view->rect);
    switch (command) {
        using enum ScrollCommand;
        case Redraw: ApplyRedraw(*view); break;
        case LineUp: ApplyLineUp(*view); break;
        case LineDown: ApplyLineDown(*view); break;
        case ColumnLeft: ApplyColumnLeft(*view); break;
        case ColumnRight: ApplyColumnRight(*view); break;
        case PageUp: ApplyPageUp(*view); break;
        case PageDown: ApplyPageDown(*view); break;
        case Home: ApplyHome(*view); break;
        case End: ApplyEnd(*view); break;
        default: break;
    }
}
