#pragma once
// For tests only: which scan the loader runs over the usual lines, so that a test runs each one
// this build and processor have, and the way of the few for every line; and when its helper
// thread reads ahead, so that a test runs it on small files, in pieces that end anywhere.
#include <cstddef>

enum class DocumentScan {
    none,  // no scan: every line takes the way a line with other control codes takes
    sse2,  // 16 bytes at a time (x86 with SSE2)
    avx2,  // 32 bytes at a time (x86-64 with AVX2)
};

// The loads from here on run scan. False, with nothing changed, where this build or processor has
// no such scan.
bool DocumentUseScan(DocumentScan scan);

// The loads from here on read a file of leastFileBytes or more (by its size when opened) on the
// helper thread, pieceBytes at a time (0 counts as 1).
void DocumentUseReadAhead(std::size_t leastFileBytes, std::size_t pieceBytes);
// ... as the viewer does.
void DocumentUseDefaultReadAhead();
