#pragma once
// A file's stored bytes read on a helper thread into memory of the caller's, ahead of the caller,
// who works through them from their start: the kernel's copy into fresh memory, and its clearing
// of the pages the bytes land in, then run beside the caller's own work. One read-ahead at a time.
#include <cstddef>

#include "platform/dos_file.h"

// What has come in so far.
struct DosReadAheadState {
    std::size_t count = 0;  // bytes in, from the start of the room; none of them changes again
    bool ended = false;     // nothing more comes: the end of the file, a read error or a full room
    bool failed = false;    // ... a read error
};

// Starts reading file as DosReadStoredBytes does, pieceBytes (at least 1) at a time, into
// [bytes, bytes + room) on a helper thread, which stops at the end of the file, a read error or a
// full room. False where none could be started (one runs, or the system gives no thread): the
// caller then reads for itself. Until DosReadAheadStop the file is the helper's: the caller
// neither reads nor closes it, and touches no byte of the room past the count it was last given.
bool DosReadAheadStart(DosFile* file, char* bytes, std::size_t room, std::size_t pieceBytes);

// Waits until more than have bytes are in, or the reading has ended. Where no read-ahead runs,
// what the last one left.
DosReadAheadState DosReadAheadWait(std::size_t have);

// Ends the reading (after the piece being read, if it has not ended) and waits for the helper:
// the file is the caller's again, read up to the count given, which then stays. Where no
// read-ahead runs, what the last one left.
DosReadAheadState DosReadAheadStop();
