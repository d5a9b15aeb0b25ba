#include "viewer/dos_line_reader.h"

#include <cstring>

#include "platform/byte_search.h"
#include "viewer/document_arena.h"
#include "viewer/document_bytes.h"

namespace loader {
namespace {

// One read as the stream gives it, into buffer: at most 511 characters with the carriage returns
// dropped, up to and including a line feed, taken across text blocks as needed. Its characters
// without the line feed are counted in count. A read error loses the read's characters: end.
ReadResult ReadCopied(Source& source, char* buffer, std::size_t* count) {
    std::size_t written = 0;
    bool lineFeed = false;
    while (written < kReadChars && !lineFeed) {
        if (source.next == source.end && !Refill(source)) {
            if (source.failed) return ReadResult::end;
            if (source.done) {
                if (written == 0) return ReadResult::end;
                break;
            }
            if (!NewTextBlock(source)) return ReadResult::outOfMemory;  // the block is full
            continue;
        }
        const char* run = source.next;
        std::size_t take = static_cast<std::size_t>(source.end - source.next);
        if (take > kReadChars - written) take = kReadChars - written;
        if (void* endOfFile = std::memchr(source.next, kEndOfFile, take)) {
            EndAtCtrlZ(source, static_cast<char*>(endOfFile));
            take = static_cast<std::size_t>(source.end - source.next);
            if (take == 0) continue;
        }
        const void* carriageReturn = std::memchr(run, kCarriageReturn, take);
        if (carriageReturn != nullptr) take = static_cast<std::size_t>(static_cast<const char*>(carriageReturn) - run);
        const void* lineEnd = std::memchr(run, kLineFeed, take);
        if (lineEnd != nullptr) {
            take = static_cast<std::size_t>(static_cast<const char*>(lineEnd) - run);
            lineFeed = true;
        }
        std::memcpy(buffer + written, run, take);
        written += take;
        source.next += take + (lineFeed || carriageReturn != nullptr ? 1 : 0);
    }
    *count = written;
    return ReadResult::line;
}

}  // namespace

ReadResult LoadCopiedLine(Source& source, List& list, int tabSize) {
    char readBuffer[kDocumentLineBytes];
    std::size_t count = 0;
    const ReadResult read = ReadCopied(source, readBuffer, &count);
    if (read != ReadResult::line) return read;
    const char* text = readBuffer;
    // The text ends at a NUL; one search finds it unless a tab comes first.
    const std::size_t length = BytesFindEither(text, count, '\0', '\t');
    if (length < count && text[length] == '\t') {
        // A line whose tabs take it past 511 characters is cut there.
        return AppendExpandedLine(list, text, count, tabSize) ? ReadResult::line : ReadResult::outOfMemory;
    }
    if (!AppendLine(list, nullptr)) return ReadResult::outOfMemory;
    char* copy = CutCopy(length + 1);
    if (copy == nullptr) {
        DropTail(list);  // the node that got no text is not part of the list
        return ReadResult::outOfMemory;
    }
    std::memcpy(copy, text, length);
    copy[length] = '\0';
    list.tail->text = copy;
    return ReadResult::line;
}

}  // namespace loader
