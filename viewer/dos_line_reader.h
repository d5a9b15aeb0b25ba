#pragma once
// The way of the few lines that cannot stay where they were read (a carriage return or a NUL
// inside, more than 511 characters, across the end of a text block, a Ctrl-Z in them): each read
// as a DOS text stream gives it, carriage returns dropped and at most 511 characters, into a line
// buffer, and copied from there.
#include "viewer/document_lines.h"
#include "viewer/document_source.h"

namespace loader {

enum class ReadResult { line, end, outOfMemory };

// The next read from source.next, its tabs expanded, appended as a line of its own: line, end (at
// the end of the file, or a read error, which loses the read's characters) or outOfMemory.
ReadResult LoadCopiedLine(Source& source, List& list, int tabSize);

}  // namespace loader
