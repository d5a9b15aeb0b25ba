/*
 * Asks a descriptor through console ioctls whether it is a virtual console and what palette it
 * holds, and turns such a palette into the escape sequences that set it again. Outside Linux both
 * questions are answered false.
 */
#include "host/terminal/linux_console.h"

#include <sys/ioctl.h>

#if defined(__linux__)
#include <linux/kd.h>
#endif

bool TermIsLocalConsole(int fd) {
#if defined(__linux__)
    int mode = 0;
    return ioctl(fd, KDGETMODE, &mode) == 0;
#else
    (void)fd;
    return false;
#endif
}

bool TermReadConsolePalette(int fd, std::uint8_t (&palette)[kConsolePaletteBytes]) {
#if defined(__linux__)
    return ioctl(fd, GIO_CMAP, palette) == 0;
#else
    (void)fd;
    (void)palette;
    return false;
#endif
}

ConsolePaletteSetsBytes ConsolePaletteSets(const std::uint8_t (&palette)[kConsolePaletteBytes]) {
    ConsolePaletteSetsBytes sets;
    for (std::size_t entry = 0; entry < 16; ++entry) {
        // Three bytes an entry: entry 1 is bytes 3 to 5.
        const std::uint8_t* rgb = palette + entry * 3;
        AppendBuilt(sets, ConsoleEntrySet(static_cast<int>(entry), rgb[0], rgb[1], rgb[2]));
    }
    return sets;
}
