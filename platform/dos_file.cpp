#include "platform/dos_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#if defined(_WIN32)
#include <io.h>
#endif

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <new>

#include "platform/byte_search.h"
#include "platform/heap.h"

namespace {
constexpr std::size_t kBlockBytes = 256 * 1024;  // fits a core's second-level cache
// The kernel copies into a block that starts on a cache line several times faster than into one
// that is only 16-byte aligned.
constexpr std::size_t kBlockAlignment = 64;
constexpr unsigned char kLineFeed = 10;
constexpr unsigned char kCarriageReturn = 13;
constexpr unsigned char kEndOfFile = 26;  // Ctrl-Z

// One read() of the descriptor; Windows' C library counts in an unsigned int (every caller asks
// for a block or at most a gigabyte).
inline long long ReadDescriptor(int descriptor, void* into, std::size_t bytes) {
#if defined(_WIN32)
    return read(descriptor, into, static_cast<unsigned>(bytes));
#else
    return read(descriptor, into, bytes);
#endif
}

// The descriptor of path for reading, or -1. Without O_NONBLOCK, opening a FIFO waits for a
// writer that may never come; the caller takes only a regular file and turns the flag off again.
// Windows has no FIFO to wait for, and its C library would drop CRs and end the file at a Ctrl-Z
// in text mode: there the file is opened in binary, and the DOS rules above are this stream's.
int OpenForReading(const char* path) {
    int descriptor = -1;
    do {
#if defined(_WIN32)
        descriptor = open(path, O_RDONLY | O_BINARY | O_NOINHERIT);
#else
        descriptor = open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
#endif
    } while (descriptor < 0 && errno == EINTR);
    return descriptor;
}

void EndNonBlocking(int descriptor) {
#if defined(_WIN32)
    static_cast<void>(descriptor);
#else
    const int flags = fcntl(descriptor, F_GETFL);
    if (flags >= 0) fcntl(descriptor, F_SETFL, flags & ~O_NONBLOCK);
#endif
}

// Reads the next block and cuts it at a Ctrl-Z. False when it brought nothing: the end of the
// file, a Ctrl-Z as its first byte, or a read error (readFailed tells which).
bool FillBlock(DosFile* file) {
    while (!file->atEnd && !file->readFailed) {
        long long got = 0;
        do {
            got = ReadDescriptor(file->descriptor, file->block, file->blockBytes);
        } while (got < 0 && errno == EINTR);
        if (got < 0) {
            file->readFailed = true;
            file->readError = errno;
            return false;
        }
        if (got == 0) {
            file->atEnd = true;
            return false;
        }
        auto count = static_cast<std::size_t>(got);
        const void* stop = std::memchr(file->block, kEndOfFile, count);
        if (stop != nullptr) {
            count = static_cast<std::size_t>(static_cast<const unsigned char*>(stop) - file->block);
            file->atEnd = true;
        }
        file->nextByte = 0;
        file->endByte = count;
        if (count > 0) return true;
    }
    return false;
}

// One read as the stream hands it out.
struct LineRead {
    const char* chars = nullptr;  // none at the end of the file and after a read error
    std::size_t count = 0;        // characters, a line feed not counted
    bool lineFeed = false;        // the read ended at a line feed
};

// The usual read of at most room characters (room >= 1): a line that lies in the block with no
// CR but one right before its line feed, or a full read with neither, handed out where it lies.
// False, with nothing taken from the block, for any other read.
inline bool ReadInPlace(DosFile* file, std::size_t room, LineRead* read) {
    const unsigned char* start = file->block + file->nextByte;
    const std::size_t available = file->endByte - file->nextByte;
    // A line feed at offset room still ends the read when a CR stands before it.
    const std::size_t window = available < room + 1 ? available : room + 1;
    const std::size_t found = BytesFindEither(start, window, kLineFeed, kCarriageReturn);
    read->chars = reinterpret_cast<const char*>(start);
    if (found < window && found < room) {
        std::size_t lineBytes = 0;
        if (start[found] == kLineFeed) {
            lineBytes = found + 1;
        } else if (found + 1 < available && start[found + 1] == kLineFeed) {
            lineBytes = found + 2;
        } else {
            return false;
        }
        file->nextByte += lineBytes;
        read->count = found;
        read->lineFeed = true;
        return true;
    }
    if (found >= room) {
        file->nextByte += room;
        read->count = room;
        read->lineFeed = false;
        return true;
    }
    return false;  // the read goes on in the next block
}

// Any read of at most room characters (room >= 1), copied into buffer with its CRs dropped, across
// blocks as needed, and ending with its line feed if it has one.
LineRead ReadCopied(DosFile* file, char* buffer, std::size_t room) {
    LineRead read;
    std::size_t written = 0;
    while (written < room && !read.lineFeed) {
        if (file->nextByte == file->endByte && !FillBlock(file)) {
            if (file->readFailed || written == 0) return LineRead{};
            break;
        }
        const unsigned char* run = file->block + file->nextByte;
        std::size_t take = file->endByte - file->nextByte;
        if (take > room - written) take = room - written;
        const void* carriageReturn = std::memchr(run, kCarriageReturn, take);
        if (carriageReturn != nullptr) {
            take = static_cast<std::size_t>(static_cast<const unsigned char*>(carriageReturn) - run);
        }
        const void* lineEnd = std::memchr(run, kLineFeed, take);
        if (lineEnd != nullptr) {
            take = static_cast<std::size_t>(static_cast<const unsigned char*>(lineEnd) - run) + 1;
            read.lineFeed = true;
        }
        std::memcpy(buffer + written, run, take);
        written += take;
        file->nextByte += take;
        if (!read.lineFeed && carriageReturn != nullptr) ++file->nextByte;
    }
    read.chars = buffer;
    read.count = read.lineFeed ? written - 1 : written;
    return read;
}

// The next read of at most room characters (room >= 1), in place where it can be.
inline LineRead ReadOne(DosFile* file, char* buffer, std::size_t room) {
    LineRead read;
    if (file->readFailed) return read;
    if (ReadInPlace(file, room, &read)) return read;
    return ReadCopied(file, buffer, room);
}
}  // namespace

DosFile* DosOpen(const char* path, const char* mode) {
    if (path == nullptr || mode == nullptr) return nullptr;
    if (std::strcmp(mode, "r") != 0 && std::strcmp(mode, "rt") != 0) return nullptr;
    // Only a regular file has an end to read to (a device such as /dev/zero has none), so nothing
    // else is taken.
    const int descriptor = OpenForReading(path);
    if (descriptor < 0) return nullptr;
    struct stat status {};
    const bool known = fstat(descriptor, &status) == 0;
    if (!known || !S_ISREG(status.st_mode)) {
        const int why = !known ? errno : S_ISDIR(status.st_mode) ? EISDIR : EINVAL;
        close(descriptor);
        errno = why;
        return nullptr;
    }
    EndNonBlocking(descriptor);
    DosFile* file = DosOpenDescriptor(descriptor);
    // A size past what memory can hold (4 GiB or more on a 32-bit system) is told as the most that
    // can be said, rather than cut to its low bits.
    constexpr std::size_t kMostBytes = SIZE_MAX / 2;
    if (file != nullptr && status.st_size > 0) {
        file->fileBytes = static_cast<std::uintmax_t>(status.st_size) > kMostBytes
                              ? kMostBytes
                              : static_cast<std::size_t>(status.st_size);
    }
    return file;
}

DosFile* DosOpenDescriptor(int descriptor) {
    if (descriptor < 0) return nullptr;
    // The record and its block in one allocation; the block follows the record.
    void* memory = MemAlloc(sizeof(DosFile) + kBlockAlignment + kBlockBytes);
    if (memory == nullptr) {
        close(descriptor);
        return nullptr;
    }
    auto* file = new (memory) DosFile{};
    file->descriptor = descriptor;
    const auto blockAddress =
        (reinterpret_cast<std::uintptr_t>(file + 1) + kBlockAlignment - 1) & ~(kBlockAlignment - 1);
    file->block = reinterpret_cast<unsigned char*>(blockAddress);
    file->blockBytes = kBlockBytes;
    return file;
}

char* DosReadLine(char* buffer, int size, DosFile* file) {
    if (buffer == nullptr || size < 1 || file == nullptr) return nullptr;
    if (size == 1) {
        buffer[0] = '\0';
        return nullptr;
    }
    const LineRead read = ReadOne(file, buffer, static_cast<std::size_t>(size - 1));
    if (read.chars == nullptr) return nullptr;
    std::size_t length = read.count;
    if (read.chars != buffer) std::memcpy(buffer, read.chars, length);
    if (read.lineFeed) buffer[length++] = '\n';
    buffer[length] = '\0';
    return buffer;
}

long DosReadStoredBytes(DosFile* file, void* bytes, std::size_t room) {
    if (file == nullptr || bytes == nullptr) return -1;
    if (file->readFailed) return -1;
    if (room == 0) return 0;
    auto* into = static_cast<unsigned char*>(bytes);
    if (file->nextByte < file->endByte) {
        std::size_t count = file->endByte - file->nextByte;
        if (count > room) count = room;
        std::memcpy(into, file->block + file->nextByte, count);
        file->nextByte += count;
        return static_cast<long>(count);
    }
    if (file->atEnd) return 0;
    constexpr std::size_t kMostBytes = 1u << 30;  // one read() gives no more than 2 GB anyway
    if (room > kMostBytes) room = kMostBytes;
    long long got = 0;
    do {
        got = ReadDescriptor(file->descriptor, into, room);
    } while (got < 0 && errno == EINTR);
    if (got < 0) {
        file->readFailed = true;
        file->readError = errno;
        return -1;
    }
    if (got == 0) file->atEnd = true;
    return static_cast<long>(got);
}

std::size_t DosFileSize(const DosFile* file) { return file == nullptr ? 0 : file->fileBytes; }

int DosClose(DosFile* file) {
    if (file == nullptr) return -1;
    // No retry on EINTR: on Linux the descriptor is gone whatever close reports.
    const int result = close(file->descriptor);
    file->~DosFile();
    MemFree(file);
    return result == 0 ? 0 : -1;
}
