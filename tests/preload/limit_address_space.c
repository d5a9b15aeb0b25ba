/* Preloaded into the intro by a test: once the loader has mapped the program and its libraries,
   its address space is limited to what it holds then plus QUOR_HEADROOM_KB kilobytes. The limit is
   so measured from the program as it runs on this machine, with these libraries, not fitted to one.
   Without /proc to measure from, the program ends at once with exit code 99. */
#include <fcntl.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <unistd.h>

/* The program's size in pages, the first number of /proc/self/statm; 0 where it cannot be read.
   Read without stdio, whose buffers would come from the heap being measured. */
static unsigned long HeldPages(void) {
    char text[64];
    const int fd = open("/proc/self/statm", O_RDONLY);
    if (fd < 0) return 0;
    const ssize_t count = read(fd, text, sizeof text - 1);
    close(fd);
    if (count <= 0) return 0;
    text[count] = '\0';
    return strtoul(text, NULL, 10);
}

__attribute__((constructor)) static void LimitAddressSpace(void) {
    const char* headroom = getenv("QUOR_HEADROOM_KB");
    const unsigned long pages = HeldPages();
    if (headroom == NULL || pages == 0) _exit(99);
    const rlim_t held = (rlim_t)pages * (rlim_t)sysconf(_SC_PAGESIZE);
    struct rlimit limit;
    limit.rlim_cur = held + (rlim_t)strtoul(headroom, NULL, 10) * 1024;
    limit.rlim_max = limit.rlim_cur;
    if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(99);
}
