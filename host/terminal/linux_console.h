#pragma once
// The Linux console, where the program's terminal is one of its virtual consoles: what it is found
// to hold at start, so that what the frames change on it is given back.
#include <cstddef>
#include <cstdint>

#include "host/shared/terminal_colours.h"

// The console's 16 palette entries as GIO_CMAP reads them: red, green, blue of each, entry order
// (SGR's: 1 is red).
constexpr std::size_t kConsolePaletteBytes = 48;

// True where fd is a virtual console of this machine (KDGETMODE succeeds on it): the Linux console
// itself, not an emulator nor a console reached over ssh.
bool TermIsLocalConsole(int fd);
// The console's palette as GIO_CMAP gives it (the map ESC ] R also goes back to); false where it
// cannot be read.
bool TermReadConsolePalette(int fd, std::uint8_t (&palette)[kConsolePaletteBytes]);
// The 16 sets of ESC ] P n rrggbb that put the palette back.
constexpr std::size_t kConsolePaletteSetsBytes = 16 * kConsoleEntrySetBytes;
struct ConsolePaletteSetsBytes : ByteBuilder<kConsolePaletteSetsBytes> {};
ConsolePaletteSetsBytes ConsolePaletteSets(const std::uint8_t (&palette)[kConsolePaletteBytes]);
