/*
 * Swaps the console's font and Unicode map for the program's own and puts them back, through
 * ioctls on the console's descriptor. Loading first reads both into the ConsoleFontState of the
 * handler state, then sets the kTermStateConsoleFont bit in layerStates, then changes the console;
 * restoring acts only while that bit is set and clears it at the end. The bit thus means that the
 * saved copy is good and may have to be written back. A separate query reports which code page 437
 * glyphs the console's current map lacks.
 */
#include "host/terminal/linux_console_font.h"

#include <signal.h>
#include <sys/ioctl.h>

#include "host/shared/cp437.h"
#include "host/terminal/terminal_handler_state.h"

#if defined(__linux__)
#include <linux/kd.h>
#endif

#if defined(QUOR_CONSOLE_FONT)
extern const std::uint8_t kConsoleFontGlyphs[256][16];  // made at build time (web/console_font_main.cpp)
#endif

namespace {

// Changes this one bit and keeps the others in layerStates as they are.
void SetHeld(TermHandlerState& handlerState, bool held) {
    const auto states = static_cast<unsigned>(handlerState.layerStates);
    handlerState.layerStates =
        static_cast<sig_atomic_t>(held ? states | kTermStateConsoleFont : states & ~kTermStateConsoleFont);
}

#if defined(__linux__) && defined(QUOR_CONSOLE_FONT)

bool SetFont(int fd, unsigned width, unsigned height, unsigned glyphCount, std::uint8_t* glyphs) {
    console_font_op op{};
    op.op = KD_FONT_OP_SET;
    op.width = width;
    op.height = height;
    op.charcount = glyphCount;
    op.data = glyphs;
    return ioctl(fd, KDFONTOP, &op) == 0;
}

// The old map is cleared first, so that no entry of it is left pointing into the new font.
bool SetMap(int fd, unipair* entries, unsigned short count) {
    unimapinit init{};
    if (ioctl(fd, PIO_UNIMAPCLR, &init) != 0) return false;
    unimapdesc map{};
    map.entry_ct = count;
    map.entries = entries;
    return ioctl(fd, PIO_UNIMAP, &map) == 0;
}

// The sizes and counts passed in state the room in the buffers; the kernel replaces them with the
// real ones, which the restore needs. Nothing on the console changes here.
bool ReadOwn(ConsoleFontState& font) {
    console_font_op op{};
    op.op = KD_FONT_OP_GET;
    op.width = 32;
    op.height = 32;
    op.charcount = 512;
    op.data = font.glyphs;
    if (ioctl(font.fd, KDFONTOP, &op) != 0) return false;
    font.width = op.width;
    font.height = op.height;
    font.glyphCount = op.charcount;
    unimapdesc map{};
    map.entry_ct = static_cast<unsigned short>(kConsoleMapEntries);
    map.entries = reinterpret_cast<unipair*>(font.map);
    if (ioctl(font.fd, GIO_UNIMAP, &map) != 0) return false;
    font.mapCount = map.entry_ct;
    return true;
}

bool LoadOurs(int fd) {
    static std::uint8_t glyphs[256 * 32];
    for (std::size_t glyph = 0; glyph < 256; ++glyph) {
        // The kernel takes 32 bytes a glyph whatever its height, so glyph 1 starts at byte 32;
        // rows 16 to 31 stay zero.
        for (std::size_t line = 0; line < 16; ++line) glyphs[glyph * 32 + line] = kConsoleFontGlyphs[glyph][line];
    }
    // Every glyph under its code page 437 character; the blanks 00h and FFh stay unreached (a
    // blank goes as a space), but for the no-break space.
    static unipair map[256];
    // Bytes 1 to 254 and the no-break space make 255 entries, within the 256 of map.
    unsigned short count = 0;
    for (int byte = 1; byte < 255; ++byte) {
        map[count++] = {static_cast<unsigned short>(Cp437CodePoint(static_cast<std::uint8_t>(byte))),
                        static_cast<unsigned short>(byte)};
    }
    map[count++] = {0x00A0, 0xFF};
    return SetFont(fd, 8, 16, 256, glyphs) && SetMap(fd, map, count);
}

#endif

}  // namespace

bool TermConsoleGlyphsMissing(int fd, bool (&missing)[256]) {
#if defined(__linux__)
    static unipair entries[kConsoleMapEntries];
    unimapdesc map{};
    map.entry_ct = static_cast<unsigned short>(kConsoleMapEntries);
    map.entries = entries;
    if (ioctl(fd, GIO_UNIMAP, &map) != 0) return false;
    for (int byte = 0; byte < 256; ++byte) {
        const std::uint32_t code = Cp437CodePoint(static_cast<std::uint8_t>(byte));
        // 00h and FFh count as found here too, since their code point is the space.
        bool found = code < 0x80;  // ASCII: in every console font
        for (unsigned short entry = 0; entry < map.entry_ct && !found; ++entry) found = entries[entry].unicode == code;
        missing[byte] = !found;
    }
    return true;
#else
    (void)fd;
    (void)missing;
    return false;
#endif
}

bool TermHasConsoleFont() {
#if defined(__linux__) && defined(QUOR_CONSOLE_FONT)
    return true;
#else
    return false;
#endif
}

void TermLoadConsoleFont(TermHandlerState& handlerState) {
#if defined(__linux__) && defined(QUOR_CONSOLE_FONT)
    ConsoleFontState& font = handlerState.consoleFont;
    // A second load while ours is in would read our font as the console's own and lose the saved
    // one.
    if (!font.wanted || (static_cast<unsigned>(handlerState.layerStates) & kTermStateConsoleFont) != 0) return;
    // The console is still untouched, so there is nothing to undo.
    if (!ReadOwn(font)) return;
    SetHeld(handlerState, true);  // before the first change, so a failed load is put back too
    if (!LoadOurs(font.fd)) TermRestoreConsoleFont(handlerState);
#else
    (void)handlerState;
    (void)SetHeld;
#endif
}

void TermRestoreConsoleFont(TermHandlerState& handlerState) {
    if ((static_cast<unsigned>(handlerState.layerStates) & kTermStateConsoleFont) == 0) return;
#if defined(__linux__) && defined(QUOR_CONSOLE_FONT)
    ConsoleFontState& font = handlerState.consoleFont;
    // Font before map, as in the load, since the map's entries are glyph numbers of that font.
    SetFont(font.fd, font.width, font.height, font.glyphCount, font.glyphs);
    SetMap(font.fd, reinterpret_cast<unipair*>(font.map), font.mapCount);
#endif
    // Cleared last: a restore interrupted before this point is still marked as due.
    SetHeld(handlerState, false);
}
