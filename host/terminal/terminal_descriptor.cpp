#include "host/terminal/terminal_descriptor.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

int TermOpenOwnDescriptor(int fd, int accessMode) {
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
