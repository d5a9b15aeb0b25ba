#include "platform/dos_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>

#include "platform/heap.h"

namespace {
constexpr std::size_t kBlockBytes = 256 * 1024;
constexpr unsigned char kLineFeed = 10;
constexpr unsigned char kCarriageReturn = 13;
constexpr unsigned char kEndOfFile = 26;  // Ctrl-Z

// Squeezes every carriage return out of bytes[0, count); gives the count left.
std::size_t DropCarriageReturns(unsigned char* bytes, std::size_t count) {
    unsigned char* const end = bytes + count;
    auto* out = static_cast<unsigned char*>(std::memchr(bytes, kCarriageReturn, count));
    if (out == nullptr) return count;
    const unsigned char* in = out + 1;
    while (in < end) {
        auto* next = static_cast<const unsigned char*>(
            std::memchr(in, kCarriageReturn, static_cast<std::size_t>(end - in)));
        const unsigned char* runEnd = next != nullptr ? next : end;
        const auto runBytes = static_cast<std::size_t>(runEnd - in);
        std::memmove(out, in, runBytes);
        out += runBytes;
        in = next != nullptr ? next + 1 : end;
    }
    return static_cast<std::size_t>(out - bytes);
}

// Reads the next block and translates it. False when it brought nothing: the end of the file,
// a Ctrl-Z before any other byte, or a read error (readFailed tells which).
bool FillBlock(DosFile* file) {
    while (!file->atEnd && !file->readFailed) {
        ssize_t got = 0;
        do {
            got = read(file->descriptor, file->block, file->blockBytes);
        } while (got < 0 && errno == EINTR);
        if (got < 0) {
            file->readFailed = true;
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
        file->endByte = DropCarriageReturns(file->block, count);
        if (file->endByte > 0) return true;
    }
    return false;
}
}  // namespace

DosFile* DosOpen(const char* path, const char* mode) {
    if (path == nullptr || mode == nullptr) return nullptr;
    if (std::strcmp(mode, "r") != 0 && std::strcmp(mode, "rt") != 0) return nullptr;
    int descriptor = -1;
    do {
        descriptor = open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY);
    } while (descriptor < 0 && errno == EINTR);
    if (descriptor < 0) return nullptr;
    struct stat status {};
    if (fstat(descriptor, &status) != 0 || S_ISDIR(status.st_mode)) {
        close(descriptor);
        return nullptr;
    }
    return DosOpenDescriptor(descriptor);
}

DosFile* DosOpenDescriptor(int descriptor) {
    if (descriptor < 0) return nullptr;
    // The record and its block in one allocation; the block follows the record.
    void* memory = MemAlloc(sizeof(DosFile) + kBlockBytes);
    if (memory == nullptr) {
        close(descriptor);
        return nullptr;
    }
    auto* file = new (memory) DosFile{};
    file->descriptor = descriptor;
    file->block = reinterpret_cast<unsigned char*>(file + 1);
    file->blockBytes = kBlockBytes;
    return file;
}

char* DosReadLine(char* buffer, int size, DosFile* file) {
    if (buffer == nullptr || size < 1 || file == nullptr) return nullptr;
    if (size == 1) {
        buffer[0] = '\0';
        return nullptr;
    }
    if (file->readFailed) return nullptr;
    const auto room = static_cast<std::size_t>(size - 1);
    std::size_t written = 0;
    for (;;) {
        if (file->nextByte == file->endByte && !FillBlock(file)) {
            if (file->readFailed || written == 0) return nullptr;
            break;
        }
        const unsigned char* start = file->block + file->nextByte;
        std::size_t take = file->endByte - file->nextByte;
        if (take > room - written) take = room - written;
        const void* lineFeed = std::memchr(start, kLineFeed, take);
        if (lineFeed != nullptr) {
            take = static_cast<std::size_t>(static_cast<const unsigned char*>(lineFeed) - start) + 1;
        }
        std::memcpy(buffer + written, start, take);
        written += take;
        file->nextByte += take;
        if (lineFeed != nullptr || written == room) break;
    }
    buffer[written] = '\0';
    return buffer;
}

int DosClose(DosFile* file) {
    if (file == nullptr) return -1;
    // No retry on EINTR: on Linux the descriptor is gone whatever close reports.
    const int result = close(file->descriptor);
    file->~DosFile();
    MemFree(file);
    return result == 0 ? 0 : -1;
}
