#include "viewer/document.h"

#include <cstring>

#include "platform/heap.h"

TextLine* documentHead = nullptr;
TextLine* documentTail = nullptr;

namespace {
// ExpandTabs, giving the length of the expanded text.
std::size_t ExpandTabsCounted(char* destination, const char* source, int tabSize,
                              std::size_t destinationBytes) {
    if (destinationBytes == 0) return 0;
    const std::size_t stop = tabSize < 1 ? 1 : static_cast<std::size_t>(tabSize);
    const std::size_t room = destinationBytes - 1;  // characters that fit before the NUL
    std::size_t written = 0;
    while (written < room) {
        // Runs without a tab are copied whole.
        std::size_t run = std::strcspn(source, "\t");
        if (run > room - written) run = room - written;
        std::memcpy(destination + written, source, run);
        written += run;
        source += run;
        if (*source != '\t' || written == room) break;
        std::size_t spaces = stop - written % stop;
        if (spaces > room - written) spaces = room - written;
        std::memset(destination + written, ' ', spaces);
        written += spaces;
        ++source;
    }
    destination[written] = '\0';
    return written;
}
}  // namespace

void ExpandTabs(char* destination, const char* source, int tabSize, std::size_t destinationBytes) {
    ExpandTabsCounted(destination, source, tabSize, destinationBytes);
}

int LoadDocument(DosFile* file, int tabSize) {
    char readBuffer[kDocumentLineBytes];
    char expanded[kDocumentLineBytes];
    while (DosReadLine(readBuffer, kDocumentLineBytes, file) != nullptr) {
        // The text ends at the first line feed, or before it at a NUL. One scan finds that end
        // unless a tab comes first.
        std::size_t length = std::strcspn(readBuffer, "\n\t");
        const char* text = readBuffer;
        if (readBuffer[length] != '\t') {
            readBuffer[length] = '\0';
        } else {
            length += std::strcspn(readBuffer + length, "\n");
            readBuffer[length] = '\0';
            // A line whose tabs take it past 511 characters is cut there.
            length = ExpandTabsCounted(expanded, readBuffer, tabSize, sizeof expanded);
            text = expanded;
        }

        auto* line = static_cast<TextLine*>(MemAllocZeroed(1, sizeof(TextLine)));
        if (line == nullptr) return 0;
        line->text = static_cast<char*>(MemAlloc(length + 1));
        if (line->text == nullptr) {
            MemFree(line);  // never linked, so nothing else refers to it
            return 0;
        }
        std::memcpy(line->text, text, length + 1);

        if (documentHead == nullptr) {
            documentHead = line;
        } else {
            documentTail->next = line;
            line->prev = documentTail;
        }
        documentTail = line;
    }
    return 1;
}

void ResetDocument() {
    documentHead = nullptr;
    documentTail = nullptr;
}
