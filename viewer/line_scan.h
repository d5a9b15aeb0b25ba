#pragma once
// The usual lines found where they were read: under 511 characters, with no control code up to
// Ctrl-Z in them but tabs, ending at a line feed or a carriage return and line feed. A line without
// tabs stays where it is, its line end becoming its NUL; one with tabs is expanded from there, and
// the bytes it was read into become room for nodes. Found a line at a time, and 64 bytes at a time
// with SSE2 or AVX2 where the processor has them.
#include <cstddef>

#include "viewer/document_bytes.h"
#include "viewer/document_lines.h"
#include "viewer/document_source.h"

namespace loader {

// What the line-at-a-time scan looks at: a read's characters, and a carriage return and line feed
// after them.
constexpr std::size_t kLookaheadBytes = kReadChars + 2;

// The group scan reads 64 bytes at a time.
constexpr std::size_t kGroupBytes = 64;

enum class UsualLines {
    groupsUsedUp,  // up to a line that does not end in the whole groups read
    otherLine,     // up to a line that is not a usual one
    outOfMemory,
};

// Appends the usual lines from source.next on, found 64 bytes at a time, and moves source.next past
// them. Needs at least kGroupBytes of bytes read.
using UsualLinesScan = UsualLines (*)(Source& source, List& list, int tabSize);

// The group scan the loads use: AVX2's where the processor has it, SSE2's on any other x86 and for
// a text block under 256 KB, none elsewhere, chosen at the first call for a larger block (a test
// may choose another, or none).
UsualLinesScan ChosenScan(std::size_t blockBytes);

enum class InPlace {
    again,      // a line was taken, or the file ended at a Ctrl-Z: look again
    otherLine,  // the line at source.next is no usual one, or does not lie whole in the bytes read
    outOfMemory,
};

// The usual line at source.next, found by a search of its own, of which available bytes are read;
// also a last line without a line feed.
InPlace LoadLineInPlace(Source& source, List& list, int tabSize, std::size_t available);

}  // namespace loader
