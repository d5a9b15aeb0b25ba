/*
 * Builds a doubly linked list over one vector, so a line's index is its distance from the vector's
 * start.
 */
#include "support/linked_document.h"

#include <utility>

// texts is declared before lines and so is filled first; its size is used because lineTexts has
// been moved from.
LinkedDocument::LinkedDocument(std::vector<std::string> lineTexts) : texts(std::move(lineTexts)), lines(texts.size()) {
    for (std::size_t i = 0; i < lines.size(); ++i) {
        lines[i].text = texts[i].data();
        if (i > 0) lines[i].prev = &lines[i - 1];
        if (i + 1 < lines.size()) lines[i].next = &lines[i + 1];
    }
}

TextLine* FirstLine(LinkedDocument& document) { return document.lines.empty() ? nullptr : &document.lines.front(); }

TextLine* LastLine(LinkedDocument& document) { return document.lines.empty() ? nullptr : &document.lines.back(); }

int LineIndex(const LinkedDocument& document, const TextLine* line) {
    return line == nullptr ? -1 : static_cast<int>(line - document.lines.data());
}

int LineCount(const LinkedDocument& document) { return static_cast<int>(document.lines.size()); }
