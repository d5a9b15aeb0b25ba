/*
 * Hands out lines from a block of stored bytes. DosTextReadLine copies runs out of the block and
 * calls FillBlock whenever nextByte has caught up with endByte. Both keep their place in the
 * DosTextStream, so a line can start in one block and end in the next. Once atEnd is set nothing
 * more is read from the file, but bytes still in the block are handed out.
 */
#include "support/dos_text_stream.h"

#include <cstring>

namespace {
constexpr unsigned char kLineFeed = 10;
constexpr unsigned char kCarriageReturn = 13;
constexpr unsigned char kEndOfFile = 26;  // Ctrl-Z

// Reads the next block and cuts it at a Ctrl-Z. False when it brought nothing: the end of the
// file, a Ctrl-Z as its first byte, or a read error (readFailed tells which).
bool FillBlock(DosTextStream& stream) {
    while (!stream.atEnd && !stream.readFailed) {
        const long got = DosReadStoredBytes(stream.file, stream.block.data(), stream.block.size());
        if (got < 0) {
            stream.readFailed = true;
            return false;
        }
        if (got == 0) {
            stream.atEnd = true;
            return false;
        }
        auto count = static_cast<std::size_t>(got);
        const void* stop = std::memchr(stream.block.data(), kEndOfFile, count);
        if (stop != nullptr) {
            count = static_cast<std::size_t>(static_cast<const unsigned char*>(stop) - stream.block.data());
            stream.atEnd = true;
        }
        stream.nextByte = 0;
        stream.endByte = count;
        // The count is 0 only when a Ctrl-Z came first; atEnd is then set and ends the loop.
        if (count > 0) return true;
    }
    return false;
}
}  // namespace

char* DosTextReadLine(char* buffer, int size, DosTextStream& stream) {
    if (buffer == nullptr || size < 1 || stream.file == nullptr) return nullptr;
    if (size == 1) {
        buffer[0] = '\0';
        return nullptr;
    }
    if (stream.readFailed) return nullptr;
    const auto room = static_cast<std::size_t>(size - 1);
    std::size_t written = 0;
    bool lineFeed = false;
    while (written < room && !lineFeed) {
        if (stream.nextByte == stream.endByte && !FillBlock(stream)) {
            if (stream.readFailed || written == 0) return nullptr;
            // Characters before the end of the file form a last line without a line feed.
            break;
        }
        const unsigned char* run = stream.block.data() + stream.nextByte;
        std::size_t take = stream.endByte - stream.nextByte;
        if (take > room - written) take = room - written;
        const void* carriageReturn = std::memchr(run, kCarriageReturn, take);
        // The line feed is then sought only before the carriage return, so whichever comes first
        // decides. "ab", CR, LF takes two passes: "ab" is copied and the CR skipped, then the LF
        // is copied.
        if (carriageReturn != nullptr) {
            take = static_cast<std::size_t>(static_cast<const unsigned char*>(carriageReturn) - run);
        }
        const void* lineEnd = std::memchr(run, kLineFeed, take);
        if (lineEnd != nullptr) {
            take = static_cast<std::size_t>(static_cast<const unsigned char*>(lineEnd) - run) + 1;
            lineFeed = true;
        }
        std::memcpy(buffer + written, run, take);
        written += take;
        stream.nextByte += take;
        if (!lineFeed && carriageReturn != nullptr) ++stream.nextByte;
    }
    buffer[written] = '\0';
    return buffer;
}
