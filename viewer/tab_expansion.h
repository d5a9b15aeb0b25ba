#pragma once
// Tab expansion, for ExpandTabs and for the loader's lines with tabs: one expansion, whose runs
// between tabs and whose spaces are moved a byte range at a time, or 16 bytes at a time where the
// caller has room around the line for it.
#include <cstddef>

#include "viewer/document.h"

namespace loader {

// The room a wide expansion into a line buffer may write: the buffer, and what its 16-byte stores
// write past the NUL.
constexpr std::size_t kWideExpansionBytes = kDocumentLineBytes + 32;

// ExpandTabs over at most sourceLength characters of source, up to a NUL among them, giving the
// length of the expanded text. wide (taken only where the processor has SSE2 and tabSize is 1 to
// 16): there is no NUL among the characters, the 15 bytes past them may be read, and the 15 bytes
// past destinationBytes may be written (kWideExpansionBytes of room for a line buffer).
std::size_t ExpandTabsCounted(char* destination, std::size_t destinationBytes, const char* source,
                              std::size_t sourceLength, int tabSize, bool wide);

// Whether ExpandTabsCounted takes the wide way for tabSize.
constexpr bool WideExpansionFor([[maybe_unused]] int tabSize) {
#if defined(__SSE2__)
    return tabSize >= 1 && tabSize <= 16;
#else
    return false;
#endif
}

}  // namespace loader
