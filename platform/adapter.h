#pragma once
// The PC colour display adapter (a VGA) in text mode, as the programs drive it.
//
//  - Text memory: two 32 KB windows, B800:0000 (colour modes) and B000:0000 (mode 7). A cell is two
//    bytes, character then attribute; cell (row, column) lies at (row * columns + column) * 2.
//    Every access is checked against the window: an address outside it reads 0 and stores nothing.
//  - DAC: 256 registers of red, green, blue, 6 bits each (0-63). Text colour c is shown through the
//    attribute controller's palette register c: 0-5, 20, 7, 56-63 after a mode set.
//  - Vertical retrace: 70.087 frames a second; input status register 1 (3DAh, 3BAh in mode 7)
//    has bit 3 set during the 2-line sync pulse (63.6 us) of each frame.
//  - BIOS video services (INT 10h): 00h, 01h, 02h, 03h, 08h, 0Fh, 1012h, 1017h, 1112h, 1114h, 12h/30h.
//    Where tests turn it on, every request is appended to a log they read; the programs keep none.
#include <cstddef>
#include <cstdint>
#include <vector>

constexpr std::uint16_t kColourTextSegment = 0xB800;
constexpr std::uint16_t kMonoTextSegment = 0xB000;
constexpr std::size_t kTextWindowBytes = 0x8000;
constexpr std::size_t kDacRegisters = 256;
constexpr std::size_t kPaletteBytes = kDacRegisters * 3;

// Register values of one INT 10h request. esdx stands for the ES:DX table of the DAC block calls.
struct VideoRegisters {
    std::uint16_t ax = 0;
    std::uint16_t bx = 0;
    std::uint16_t cx = 0;
    std::uint16_t dx = 0;
    std::uint8_t* esdx = nullptr;
};

// One logged INT 10h request, the registers as the caller loaded them.
struct BiosRequest {
    std::uint16_t ax = 0;
    std::uint16_t bx = 0;
    std::uint16_t cx = 0;
    std::uint16_t dx = 0;
};

constexpr std::uint8_t HighByte(std::uint16_t word) { return static_cast<std::uint8_t>(word >> 8); }
constexpr std::uint8_t LowByte(std::uint16_t word) { return static_cast<std::uint8_t>(word & 0xFF); }
constexpr std::uint16_t MakeWord(std::uint8_t high, std::uint8_t low) {
    return static_cast<std::uint16_t>((high << 8) | low);
}

struct AdapterState {
    std::uint8_t videoMode = 3;
    std::uint16_t columns = 80;
    std::uint16_t rows = 25;
    std::uint16_t scanLines = 400;      // vertical display size of the current mode set
    std::uint16_t nextScanLines = 400;  // chosen by 12h/30h, used by the next mode set
    std::uint8_t characterHeight = 16;  // scan lines per text row
    std::uint8_t cursorRow = 0;         // page 0; a row at or past `rows` hides the cursor
    std::uint8_t cursorColumn = 0;
    std::uint16_t cursorShape = 0x0607;  // CX as last given to AH=01h
    std::uint8_t paletteRegisters[16] = {0, 1, 2, 3, 4, 5, 20, 7, 56, 57, 58, 59, 60, 61, 62, 63};
    std::uint8_t dac[kDacRegisters][3] = {};
    std::uint8_t colourText[kTextWindowBytes] = {};
    std::uint8_t monoText[kTextWindowBytes] = {};
    std::uint32_t modeSetCount = 0;   // bumped by every mode set: the presenter clears the terminal
    std::uint32_t dacWriteCount = 0;  // bumped by every write of DAC registers, changed or not
    // Cells the program has stored into since start (all of them after a mode set). The terminal as
    // found is the screen as found: the presenter paints only these.
    bool cellWritten[kTextWindowBytes / 2] = {};
    // Bumped by every change of what the screen shows (text memory, DAC, palette registers, cursor,
    // mode) and by every VgaStateForTests() call: a frame with the same count as the last has
    // nothing new.
    std::uint64_t changeCount = 0;
    std::vector<BiosRequest> biosLog;  // empty unless VgaLogRequests(true)
};

// The adapter as at the DOS prompt of a freshly booted PC: mode 3, 80 by 25, standard palette,
// blank cells of attribute 07h, cursor at the top left. Clears the request log.
void VgaReset();
// Read access, no change. Only the adapter's own operations change the state (tests that must
// poke it use platform/adapter_testing.h).
const AdapterState& VgaState();
// Whether INT 10h requests are appended to biosLog (up to a million): on only for tests, so the
// programs never allocate for it. Cleared, not turned off, by VgaReset.
void VgaLogRequests(bool on);
// Empties biosLog, so that it holds only the requests made from now on.
void VgaClearRequestLog();

// INT 10h.
void VgaInt10(VideoRegisters& regs);
// An IN from an I/O port: 3DAh (3BAh in mode 7) gives input status register 1; other ports give FFh.
// Outside the retrace the read waits for the next one to start (see the header of platform/pacing.h).
std::uint8_t VgaReadPort(std::uint16_t port);

// Text memory by segment and byte offset. Out-of-window accesses are dropped (stores) or give 0 (loads).
void VgaStoreWord(std::uint16_t segment, std::int64_t byteOffset, std::uint16_t word);
std::uint16_t VgaLoadWord(std::uint16_t segment, std::int64_t byteOffset);
// Stores word into wordCount cells from byteOffset on, as that many VgaStoreWord calls would.
void VgaFillWords(std::uint16_t segment, std::int64_t byteOffset, std::uint16_t word, std::int64_t wordCount);
// Moves wordCount cells inside one window, safe for overlap; the part of either range that lies
// outside the window is left out.
void VgaMoveWords(std::uint16_t segment, std::int64_t destinationOffset, std::int64_t sourceOffset,
                  std::int64_t wordCount);

// The segment and window of the current mode's text memory.
std::uint16_t VgaTextSegment();
const std::uint8_t* VgaTextMemory();

// The 6-bit colour a text colour 0-15 shows as now, through the palette registers and the DAC.
struct DacColour {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;
};
DacColour VgaTextColour(std::uint8_t colour);
