#pragma once
// The document's list as the loader grows it: each line's node taken from the spare room of a text
// block or from the node blocks, linked in after the last.
#include <cstddef>

#include "viewer/document.h"
#include "viewer/document_arena.h"

namespace loader {

// The list as it grows; documentHead and documentTail are set from it whenever the loading ends.
struct List {
    TextLine* head = nullptr;
    TextLine* tail = nullptr;
};

// Links line, for text, in after tail.
inline void LinkLine(TextLine* line, TextLine*& head, TextLine*& tail, char* text) {
    line->text = text;
    line->next = nullptr;
    line->prev = tail;
    (tail == nullptr ? head : tail->next) = line;
    tail = line;
}

// A new line for text after tail; false when memory for its node runs out.
inline bool AppendLine(TextLine*& head, TextLine*& tail, char* text) {
    TextLine* line = memory.spareNext;
    if (line != memory.spareLimit) {
        ++memory.spareNext;
    } else {
        line = CutNode();
        if (line == nullptr) return false;
    }
    LinkLine(line, head, tail, text);
    return true;
}

inline bool AppendLine(List& list, char* text) { return AppendLine(list.head, list.tail, text); }

// Takes the last line back out of the list (its node is not reused).
inline void DropTail(List& list) {
    list.tail = list.tail->prev;
    if (list.tail == nullptr) {
        list.head = nullptr;
    } else {
        list.tail->next = nullptr;
    }
}

// A line whose tabs are expanded: its text copied, by the expansion, straight from the rawChars
// characters at text into the copies; false when memory runs out. wide: there is no NUL among the
// characters and the 15 bytes past them may be read, so the expansion may take its wide way.
bool AppendExpandedLine(List& list, const char* text, std::size_t rawChars, int tabSize, bool wide = false);

}  // namespace loader
