#include "viewer/document.h"

#include <cstring>

#include "platform/byte_search.h"
#include "platform/heap.h"

TextLine* documentHead = nullptr;
TextLine* documentTail = nullptr;

namespace {
// ExpandTabs over at most sourceLength characters of source, up to a NUL among them, giving the
// length of the expanded text.
std::size_t ExpandTabsCounted(char* destination, const char* source, std::size_t sourceLength,
                              int tabSize, std::size_t destinationBytes) {
    if (destinationBytes == 0) return 0;
    const std::size_t stop = tabSize < 1 ? 1 : static_cast<std::size_t>(tabSize);
    const std::size_t room = destinationBytes - 1;  // characters that fit before the NUL
    const char* const sourceEnd = source + sourceLength;
    std::size_t written = 0;
    while (written < room && source < sourceEnd) {
        // Runs without a tab are copied whole.
        std::size_t run = BytesFindEither(source, static_cast<std::size_t>(sourceEnd - source), '\t',
                                        '\0');
        if (run > room - written) run = room - written;
        std::memcpy(destination + written, source, run);
        written += run;
        source += run;
        if (source == sourceEnd || *source != '\t' || written == room) break;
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
    ExpandTabsCounted(destination, source, std::strlen(source), tabSize, destinationBytes);
}

int LoadDocument(DosFile* file, int tabSize) {
    char readBuffer[kDocumentLineBytes];
    char expanded[kDocumentLineBytes];
    std::size_t count = 0;
    for (;;) {
        // Most reads are handed out in place, in the stream's block.
        const char* text = DosReadLineView(readBuffer, kDocumentLineBytes, file, &count);
        if (text == nullptr) break;
        // The text ends at a NUL; one search finds it unless a tab comes first.
        std::size_t length = BytesFindEither(text, count, '\0', '\t');
        if (length < count && text[length] == '\t') {
            // A line whose tabs take it past 511 characters is cut there.
            length = ExpandTabsCounted(expanded, text, count, tabSize, sizeof expanded);
            text = expanded;
        }

        auto* line = static_cast<TextLine*>(MemAllocZeroed(1, sizeof(TextLine)));
        if (line == nullptr) return 0;
        line->text = static_cast<char*>(MemAlloc(length + 1));
        if (line->text == nullptr) {
            MemFree(line);  // never linked, so nothing else refers to it
            return 0;
        }
        std::memcpy(line->text, text, length);
        line->text[length] = '\0';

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

void FreeDocument() {
    for (TextLine* line = documentHead; line != nullptr;) {
        TextLine* next = line->next;
        MemFree(line->text);
        MemFree(line);
        line = next;
    }
    documentHead = nullptr;
    documentTail = nullptr;
}
