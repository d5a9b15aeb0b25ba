#pragma once
// The file's bytes on their way into the loader: read into the current text block by the loader
// itself, piece by piece, or, for a file of a megabyte or more, by a helper thread that reads the
// whole file into its block while the lines already in are split, so that the kernel's copy into
// fresh memory runs beside the split. Either way the loader sees one run of bytes that grows.
#include <cstddef>

#include "platform/dos_file.h"

namespace loader {

// The file's bytes not yet split into lines: [next, end) of the current text block. One byte of
// the block past its room is kept, so the byte at end is always there: a NUL, which becomes the
// NUL of a last line without a line feed.
struct Source {
    DosFile* file = nullptr;
    char* next = nullptr;
    char* end = nullptr;
    char* room = nullptr;  // end of what a read may fill
    bool done = false;     // nothing more comes: the end of the file, its Ctrl-Z, or a read error
    bool failed = false;   // ... a read error
    // The helper thread reads into the block from aheadStart on. The last byte it has told of is
    // not taken yet: its place holds the NUL at end, and the byte itself is held here, since the
    // helper may be writing the bytes after it.
    bool readAhead = false;
    char* aheadStart = nullptr;
    char held = 0;
    bool holding = false;
};

// A fresh text block for the bytes still to come, the whole file where its size is known; false
// when memory runs out. A file large enough is read into it by the helper thread from here on.
bool NewTextBlock(Source& source);

// Reads the next piece of the file into the text block's room, or takes what the helper has read
// since. False when nothing came: the end of the file, a read error (both set done) or a full block.
bool Refill(Source& source);

// The file ends at a Ctrl-Z found at `at`: nothing from it on is read.
void EndAtCtrlZ(Source& source, char* at);

// The helper thread, where one reads, is done with the file: what it read stays, and the file is
// the loader's again. Called whenever a load ends.
void EndReadAhead(Source& source);

}  // namespace loader
