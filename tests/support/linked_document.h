#pragma once
// A document linked by hand, as LoadDocument links one, over texts the record holds: for tests
// and benchmarks of the scroll view that want lines of their own choosing without a file. The
// nodes point into the texts, so the record stays where it is built.
#include <string>
#include <vector>

#include "viewer/document.h"

struct LinkedDocument {
    std::vector<std::string> texts;
    std::vector<TextLine> lines;  // lines[i] shows texts[i]; prev and next link them in order

    explicit LinkedDocument(std::vector<std::string> lineTexts);
    LinkedDocument(const LinkedDocument&) = delete;
    LinkedDocument& operator=(const LinkedDocument&) = delete;
};

// The first and last line, none for an empty document.
TextLine* FirstLine(LinkedDocument& document);
TextLine* LastLine(LinkedDocument& document);
// The index of a line of the document, -1 for none.
int LineIndex(const LinkedDocument& document, const TextLine* line);
int LineCount(const LinkedDocument& document);
