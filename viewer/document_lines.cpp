#include "viewer/document_lines.h"

#include "viewer/tab_expansion.h"

namespace loader {

[[gnu::noinline]] bool AppendExpandedLine(List& list, const char* text, std::size_t rawChars, int tabSize, bool wide) {
    if (!AppendLine(list, nullptr)) return false;
    wide = wide && WideExpansionFor(tabSize);
    // Room for the longest expansion, then given back but for what it took.
    char* copy = CutCopy(wide ? kWideExpansionBytes : kDocumentLineBytes);
    if (copy == nullptr) {
        DropTail(list);  // the node that got no text is not part of the list
        return false;
    }
    const std::size_t length = ExpandTabsCounted(copy, kDocumentLineBytes, text, rawChars, tabSize, wide);
    memory.copies.next = copy + length + 1;
    list.tail->text = copy;
    return true;
}

}  // namespace loader
