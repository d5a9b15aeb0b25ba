#pragma once
// The info file in memory: one TextLine per line, in file order, as a doubly linked list.
// Tabs are expanded when a line is read. Nothing is ever freed: the document lives until the
// program ends.
#include <cstddef>

#include "platform/dos_file.h"

// One line of the document.
struct TextLine {
    char* text = nullptr;      // the line after tab expansion, NUL-terminated, without its line feed
    TextLine* next = nullptr;  // none at the last line
    TextLine* prev = nullptr;  // none at the first line
};

// The list: first and last line, both none while the document is empty.
extern TextLine* documentHead;
extern TextLine* documentTail;

// Both line buffers of LoadDocument: one read of at most 511 characters, or one expanded line,
// and the NUL.
constexpr int kDocumentLineBytes = 512;

// Reads file (open as DOS text, at its start) to its end and appends one TextLine per line, tabs
// expanded to stops every tabSize columns. A line longer than 511 characters goes on as the next
// line. 1 when the end of the file is reached (a read error counts as the end), 0 when memory for
// a line runs out; the lines appended before stay. Does not close the file.
int LoadDocument(DosFile* file, int tabSize);

// Copies the NUL-terminated source into destination, each tab replaced by the spaces up to the
// next stop (stops every tabSize columns from column 0), and ends it with a NUL. Writes at most
// destinationBytes bytes, NUL included: what does not fit is cut off. A tabSize below 1 counts
// as 1.
void ExpandTabs(char* destination, const char* source, int tabSize, std::size_t destinationBytes);

// For tests and tools: gives every line back to the heap and empties the list (head and tail
// become none). The viewer itself keeps its document until the program ends.
void FreeDocument();
