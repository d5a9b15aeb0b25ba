#include "viewer/document_source.h"

#include "platform/dos_read_ahead.h"
#include "viewer/document_arena.h"
#include "viewer/document_testing.h"

namespace loader {
namespace {
constexpr std::size_t kReadPieceBytes = 256 * 1024;      // read at a time, so a piece is parsed while in cache
constexpr std::size_t kFirstTextBlockBytes = 64 * 1024;  // for a file whose size is not known
constexpr std::size_t kLargestTextBlockBytes = std::size_t{1} << 30;

// A file of this size or more is read by a helper thread ahead of the scan, in pieces of the size
// of the loader's own reads (a test may choose others).
struct ReadAheadChoice {
    std::size_t leastFileBytes = 1u << 20;
    std::size_t pieceBytes = kReadPieceBytes;
};
ReadAheadChoice readAheadChoice;

// The loader's own read of the next piece of the file into the text block's room. False when
// nothing came: the end of the file or a read error (both set done).
bool ReadPiece(Source& source) {
    std::size_t want = static_cast<std::size_t>(source.room - source.end);
    if (want > kReadPieceBytes) want = kReadPieceBytes;
    const long got = DosReadStoredBytes(source.file, source.end, want);
    if (got > 0) {
        source.end += got;
        *source.end = '\0';
        return true;
    }
    source.done = true;
    source.failed = got < 0;
    return false;
}

// Takes what the helper thread has read since the last time, waiting for it where it has not read
// more yet. False as ReadPiece, or at a full block.
bool TakeReadAhead(Source& source) {
    char* const before = source.end;
    // At least two bytes more: one to take and one to hold.
    const DosReadAheadState state = DosReadAheadWait(static_cast<std::size_t>(before - source.aheadStart) + 1);
    if (source.holding) {
        *source.end = source.held;
        source.holding = false;
    }
    char* const in = source.aheadStart + state.count;
    if (state.ended) {
        // The helper has stopped at the end of the file, a read error or the end of the room: a
        // read of the loader's own, from where the helper stopped, tells which.
        EndReadAhead(source);
        source.end = in;
        *source.end = '\0';
        return in > before || (source.end != source.room && ReadPiece(source));
    }
    source.end = in - 1;
    source.held = *source.end;
    source.holding = true;
    *source.end = '\0';
    return true;
}
}  // namespace

bool NewTextBlock(Source& source) {
    std::size_t bytes = 0;
    const std::size_t fileBytes = DosFileSize(source.file);
    const bool wholeFile = memory.textBlockBytes == 0 && fileBytes > 0;
    if (wholeFile) {
        // The whole file, a byte for a NUL after its last line, and a byte more, so that the read
        // that finds the end needs no other block.
        bytes = sizeof(BlockHeader) + fileBytes + 2;
        if (bytes > kLargestTextBlockBytes) bytes = kLargestTextBlockBytes;
    } else {
        bytes = NextBlockBytes(memory.textBlockBytes, kFirstTextBlockBytes, kLargestTextBlockBytes);
    }
    char* start = NewBlock(memory.lastTextBlock, bytes);
    if (start == nullptr) return false;
    memory.textBlockBytes = bytes;
    source.next = start;
    source.end = start;
    source.room = start + (bytes - sizeof(BlockHeader) - 1);
    *source.end = '\0';
    if (wholeFile && fileBytes >= readAheadChoice.leastFileBytes) {
        source.aheadStart = start;
        source.readAhead = DosReadAheadStart(source.file, start, static_cast<std::size_t>(source.room - start),
                                             readAheadChoice.pieceBytes);
    }
    return true;
}

bool Refill(Source& source) {
    if (source.done || source.end == source.room) return false;
    return source.readAhead ? TakeReadAhead(source) : ReadPiece(source);
}

void EndReadAhead(Source& source) {
    if (!source.readAhead) return;
    DosReadAheadStop();
    source.readAhead = false;
}

void EndAtCtrlZ(Source& source, char* at) {
    EndReadAhead(source);  // nothing after the Ctrl-Z is wanted
    source.end = at;
    *at = '\0';
    source.done = true;
}

}  // namespace loader

void DocumentUseReadAhead(std::size_t leastFileBytes, std::size_t pieceBytes) {
    loader::readAheadChoice = loader::ReadAheadChoice{leastFileBytes, pieceBytes == 0 ? 1 : pieceBytes};
}

void DocumentUseDefaultReadAhead() { loader::readAheadChoice = loader::ReadAheadChoice{}; }
