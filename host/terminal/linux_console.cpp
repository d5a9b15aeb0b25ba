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

std::size_t ConsolePaletteSets(const std::uint8_t (&palette)[kConsolePaletteBytes], char* out) {
    constexpr char kHex[] = "0123456789abcdef";
    std::size_t length = 0;
    for (std::size_t entry = 0; entry < 16; ++entry) {
        out[length++] = '\x1b';
        out[length++] = ']';
        out[length++] = 'P';
        out[length++] = kHex[entry];
        for (std::size_t component = 0; component < 3; ++component) {
            const std::uint8_t value = palette[entry * 3 + component];
            out[length++] = kHex[value >> 4];
            out[length++] = kHex[value & 15];
        }
    }
    return length;
}
