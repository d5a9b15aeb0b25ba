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

#include "platform/heap.h"

namespace {
// One read() of the descriptor; Windows' C library counts in an unsigned int (a caller asks for at
// most a gigabyte).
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
// in text mode: there the file is opened in binary, and the DOS rules are the loader's.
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
    void* memory = MemAlloc(sizeof(DosFile));
    if (memory == nullptr) {
        close(descriptor);
        return nullptr;
    }
    auto* file = new (memory) DosFile{};
    file->descriptor = descriptor;
    return file;
}

long DosReadStoredBytes(DosFile* file, void* bytes, std::size_t room) {
    if (file == nullptr || bytes == nullptr) return -1;
    if (file->readFailed) return -1;
    if (room == 0 || file->atEnd) return 0;
    constexpr std::size_t kMostBytes = 1u << 30;  // one read() gives no more than 2 GB anyway
    if (room > kMostBytes) room = kMostBytes;
    long long got = 0;
    do {
        got = ReadDescriptor(file->descriptor, bytes, room);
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
