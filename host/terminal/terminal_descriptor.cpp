#include "host/terminal/terminal_descriptor.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Opens the terminal fd is open on again with accessMode (O_RDONLY, O_WRONLY or O_RDWR); -1 where
// that terminal cannot be opened as the same device.
int OpenOwn(int fd, int accessMode) {
    char name[PATH_MAX];
    struct stat found {};
    struct stat own {};
    if (ttyname_r(fd, name, sizeof name) != 0 || fstat(fd, &found) != 0) return -1;
    const int ownFd = open(name, accessMode | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (ownFd < 0) return -1;
    if (fstat(ownFd, &own) == 0 && own.st_rdev == found.st_rdev) return ownFd;
    close(ownFd);
    return -1;
}

bool SameTerminal(int a, int b) {
    struct stat first {};
    struct stat second {};
    return fstat(a, &first) == 0 && fstat(b, &second) == 0 && first.st_rdev == second.st_rdev;
}

// What the program opens after the terminal's own descriptors: the viewer's file, and, where the
// heap maps its memory through /dev/zero (a system with no anonymous mapping), that one for a moment.
#if defined(MAP_ANONYMOUS) || defined(MAP_ANON)
constexpr int kDescriptorsAfter = 1;
#else
constexpr int kDescriptorsAfter = 2;
#endif

// Keeps fd only where the descriptors the program opens after it can still be had; else closes it.
int KeptWithRoomLeft(int fd) {
    if (fd < 0) return fd;
    int probes[kDescriptorsAfter];
    int probed = 0;
    while (probed < kDescriptorsAfter && (probes[probed] = fcntl(fd, F_DUPFD_CLOEXEC, 0)) >= 0) ++probed;
    for (int i = 0; i < probed; ++i) close(probes[i]);
    if (probed == kDescriptorsAfter) return fd;
    close(fd);
    return -1;
}

}  // namespace

TermOwnDescriptors TermOpenOwnDescriptors(int inputFd, bool inputIsTerminal, int outputFd, bool outputIsTerminal) {
    TermOwnDescriptors own;
    if (inputIsTerminal && outputIsTerminal && SameTerminal(inputFd, outputFd)) {
        const int fd = KeptWithRoomLeft(OpenOwn(outputFd, O_RDWR));
        if (fd >= 0) {
            own.read = fd;
            own.write = fd;
            return own;
        }
    }
    if (outputIsTerminal) own.write = KeptWithRoomLeft(OpenOwn(outputFd, O_WRONLY));
    if (inputIsTerminal) own.read = KeptWithRoomLeft(OpenOwn(inputFd, O_RDONLY));
    return own;
}

void TermCloseOwnDescriptors(TermOwnDescriptors& own) {
    if (own.read >= 0) close(own.read);
    if (own.write >= 0 && own.write != own.read) close(own.write);
    own = TermOwnDescriptors{};
}
