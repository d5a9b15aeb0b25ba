#pragma once
// For tests only: which scan the loader runs over the usual lines, so that a test runs each one
// this build and processor have, and the way of the few for every line.
enum class DocumentScan {
    none,  // no scan: every line takes the way a line with other control codes takes
    sse2,  // 16 bytes at a time (x86 with SSE2)
    avx2,  // 32 bytes at a time (x86-64 with AVX2)
};

// The loads from here on run scan. False, with nothing changed, where this build or processor has
// no such scan.
bool DocumentUseScan(DocumentScan scan);
