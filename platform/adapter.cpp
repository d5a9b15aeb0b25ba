// The emulated VGA: text memory, DAC, attribute palette, cursor and the INT 10h services the
// programs call. Hardware facts it models:
//  - mode set (AH=00h): 16,384 cells of 0720h in the mode's text window unless AL bit 7 is set;
//    the 64-entry text palette in DAC 0-63 (each component 42 * capital bit + 21 * small bit of
//    the register number read as rgbRGB), black in 64-255; cursor at (0, 0), shape 0607h.
//  - rows: 25 after a mode set; the 8x8 font load (1112h) gives scanLines / 8, the 8x16 load
//    (1114h) scanLines / 16; select scan lines (12h/30h) takes effect at the next mode set.
//  - DAC components keep their low 6 bits.
#include "platform/adapter.h"
#include "platform/adapter_testing.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "platform/pacing.h"

namespace {
// Zeros until VgaReset, which every start runs first: so the adapter, text memory and all, takes no
// room in the program file.
AdapterState adapter{.videoMode = 0,
                     .columns = 0,
                     .rows = 0,
                     .scanLines = 0,
                     .nextScanLines = 0,
                     .characterHeight = 0,
                     .cursorShape = 0,
                     .paletteRegisters = {},
                     .biosLog = {}};
bool logRequests = false;

constexpr std::size_t kBiosLogLimit = 1 << 20;  // a runaway caller must not eat the memory
constexpr std::uint16_t kStatusPortColour = 0x3DA;
constexpr std::uint16_t kStatusPortMono = 0x3BA;
constexpr std::uint8_t kRetraceBit = 0x08;
constexpr std::uint8_t kDisplayDisabledBit = 0x01;

void LoadTextPalette() {
    for (std::size_t reg = 0; reg < kDacRegisters; ++reg) {
        for (int component = 0; component < 3; ++component) {
            std::uint8_t value = 0;
            if (reg < 64) {
                const unsigned capital = (reg >> (2 - component)) & 1U;  // R G B at bits 2 1 0
                const unsigned small = (reg >> (5 - component)) & 1U;    // r g b at bits 5 4 3
                value = static_cast<std::uint8_t>(42 * capital + 21 * small);
            }
            adapter.dac[reg][component] = value;
        }
    }
    static const std::uint8_t colourRegisters[16] = {0, 1, 2, 3, 4, 5, 20, 7, 56, 57, 58, 59, 60, 61, 62, 63};
    std::memcpy(adapter.paletteRegisters, colourRegisters, sizeof colourRegisters);
}

void LoadMonoPalette() {
    for (std::size_t reg = 0; reg < kDacRegisters; ++reg) {
        std::uint8_t value = 0;
        if (reg < 64) {
            const std::size_t step = reg % 32;
            value = step < 8 ? 0 : step < 24 ? 0x2A : 0x3F;
        }
        adapter.dac[reg][0] = adapter.dac[reg][1] = adapter.dac[reg][2] = value;
    }
    static const std::uint8_t monoRegisters[16] = {0x00, 0x08, 0x08, 0x08, 0x08, 0x08, 0x08, 0x08,
                                                   0x10, 0x18, 0x18, 0x18, 0x18, 0x18, 0x18, 0x18};
    std::memcpy(adapter.paletteRegisters, monoRegisters, sizeof monoRegisters);
}

std::uint8_t* WindowOf(std::uint16_t segment) {
    if (segment == kColourTextSegment) return adapter.colourText;
    if (segment == kMonoTextSegment) return adapter.monoText;
    return nullptr;
}

// count cells of word from at on: one cell, then copies of what is filled so far (a handful of
// block copies for the 32 KB window).
void FillCells(std::uint8_t* at, std::uint16_t word, std::size_t count) {
    if (count == 0) return;
    const std::size_t bytes = count * 2;
    at[0] = LowByte(word);
    at[1] = HighByte(word);
    for (std::size_t filled = 2; filled < bytes; filled *= 2) {
        std::memcpy(at + filled, at, std::min(filled, bytes - filled));
    }
}

void FillWindow(std::uint8_t* window, std::uint16_t word) { FillCells(window, word, kTextWindowBytes / 2); }

void MarkWritten(std::uint16_t segment, std::int64_t firstCell, std::int64_t cellCount) {
    ++adapter.changeCount;
    if (segment != VgaTextSegment()) return;
    bool* written = adapter.cellWritten;
    std::fill(written + firstCell, written + firstCell + cellCount, true);
}

void SetMode(std::uint8_t al) {
    const std::uint8_t mode = al & 0x7F;
    adapter.videoMode = mode;
    adapter.columns = (mode == 0 || mode == 1) ? 40 : 80;
    adapter.scanLines = adapter.nextScanLines;
    adapter.characterHeight = adapter.scanLines == 400 ? 16 : adapter.scanLines == 350 ? 14 : 8;
    adapter.rows = 25;
    adapter.cursorRow = 0;
    adapter.cursorColumn = 0;
    adapter.cursorShape = 0x0607;
    if ((al & 0x80) == 0) FillWindow(mode == 7 ? adapter.monoText : adapter.colourText, 0x0720);
    if (mode == 7) {
        LoadMonoPalette();
    } else {
        LoadTextPalette();
    }
    std::memset(adapter.cellWritten, true, sizeof adapter.cellWritten);
    ++adapter.modeSetCount;
}

void LoadFont(std::uint8_t height) {
    adapter.characterHeight = height;
    adapter.rows = static_cast<std::uint16_t>(adapter.scanLines / height);
}

void DacBlock(VideoRegisters& regs, bool write) {
    if (regs.esdx == nullptr) return;
    const std::size_t first = regs.bx;
    if (first >= kDacRegisters) return;
    const std::size_t count = std::min<std::size_t>(regs.cx, kDacRegisters - first);
    for (std::size_t i = 0; i < count; ++i) {
        for (std::size_t component = 0; component < 3; ++component) {
            std::uint8_t& table = regs.esdx[i * 3 + component];
            std::uint8_t& reg = adapter.dac[first + i][component];
            if (write) {
                reg = table & 0x3F;
            } else {
                table = reg;
            }
        }
    }
}
}  // namespace

void VgaReset() {
    adapter.videoMode = 3;
    adapter.columns = 80;
    adapter.rows = 25;
    adapter.scanLines = 400;
    adapter.nextScanLines = 400;
    adapter.characterHeight = 16;
    adapter.cursorRow = 0;
    adapter.cursorColumn = 0;
    adapter.cursorShape = 0x0607;
    LoadTextPalette();
    FillWindow(adapter.colourText, 0x0720);
    FillWindow(adapter.monoText, 0x0720);
    std::fill(std::begin(adapter.cellWritten), std::end(adapter.cellWritten), false);
    adapter.modeSetCount = 0;
    ++adapter.changeCount;
    adapter.biosLog.clear();
}

const AdapterState& VgaState() { return adapter; }

AdapterState& VgaStateForTests() {
    ++adapter.changeCount;
    return adapter;
}

void VgaLogRequests(bool on) { logRequests = on; }

void VgaClearRequestLog() { adapter.biosLog.clear(); }

void VgaInt10(VideoRegisters& regs) {
    if (logRequests && adapter.biosLog.size() < kBiosLogLimit) {
        adapter.biosLog.push_back(BiosRequest{regs.ax, regs.bx, regs.cx, regs.dx});
    }
    const std::uint8_t ah = HighByte(regs.ax);
    const std::uint8_t al = LowByte(regs.ax);
    // Only the reads leave what the screen shows alone: 03h, 08h, 0Fh and 1017h.
    const bool read = ah == 0x03 || ah == 0x08 || ah == 0x0F || (ah == 0x10 && al == 0x17);
    if (!read) ++adapter.changeCount;
    switch (ah) {
        case 0x00: SetMode(al); break;
        case 0x01: adapter.cursorShape = regs.cx; break;
        case 0x02:
            if (HighByte(regs.bx) == 0) {
                adapter.cursorRow = HighByte(regs.dx);
                adapter.cursorColumn = LowByte(regs.dx);
            }
            break;
        case 0x03:
            regs.dx = MakeWord(adapter.cursorRow, adapter.cursorColumn);
            regs.cx = adapter.cursorShape;
            break;
        case 0x08: {
            const std::int64_t offset = (adapter.cursorRow * adapter.columns + adapter.cursorColumn) * 2;
            regs.ax = VgaLoadWord(VgaTextSegment(), offset);
            break;
        }
        case 0x0F:
            regs.ax = MakeWord(static_cast<std::uint8_t>(adapter.columns), adapter.videoMode);
            regs.bx = regs.bx & 0x00FF;
            break;
        case 0x10:
            if (al == 0x12) {
                DacBlock(regs, true);
                ++adapter.dacWriteCount;
            }
            if (al == 0x17) DacBlock(regs, false);
            break;
        case 0x11:
            if (al == 0x12) LoadFont(8);
            if (al == 0x14) LoadFont(16);
            break;
        case 0x12:
            if (LowByte(regs.bx) == 0x30 && al <= 2) {
                static const std::uint16_t lines[3] = {200, 350, 400};
                adapter.nextScanLines = lines[al];
                regs.ax = MakeWord(ah, 0x12);
            }
            break;
        default: break;
    }
}

std::uint8_t VgaReadPort(std::uint16_t port) {
    const std::uint16_t statusPort = adapter.videoMode == 7 ? kStatusPortMono : kStatusPortColour;
    if (port != statusPort) return 0xFF;
    // A poll outside the retrace would only spin until the next one starts: sleep until then.
    if (!PlatInRetrace()) PlatSleepUntilUs(PlatNextRetraceUs());
    PlatChargeNs(1000);  // one port read on the ISA bus, so a polling loop always sees time pass
    return kRetraceBit | kDisplayDisabledBit;
}

void VgaStoreWord(std::uint16_t segment, std::int64_t byteOffset, std::uint16_t word) {
    std::uint8_t* window = WindowOf(segment);
    if (window == nullptr || byteOffset < 0 || byteOffset > static_cast<std::int64_t>(kTextWindowBytes) - 2) {
        return;
    }
    const auto offset = static_cast<std::size_t>(byteOffset);
    window[offset] = LowByte(word);
    window[offset + 1] = HighByte(word);
    MarkWritten(segment, byteOffset / 2, 1);
}

void VgaFillWords(std::uint16_t segment, std::int64_t byteOffset, std::uint16_t word, std::int64_t wordCount) {
    std::uint8_t* window = WindowOf(segment);
    if (window == nullptr || wordCount <= 0) return;
    constexpr auto windowBytes = static_cast<std::int64_t>(kTextWindowBytes);
    // Past the words before the window's start (counted unsigned: any offset may come)...
    std::int64_t start = byteOffset;
    std::int64_t count = wordCount;
    if (byteOffset < 0) {
        const std::uint64_t skipped = (std::uint64_t{0} - static_cast<std::uint64_t>(byteOffset) + 1) / 2;
        if (skipped >= static_cast<std::uint64_t>(wordCount)) return;
        start = static_cast<std::int64_t>(static_cast<std::uint64_t>(byteOffset) + skipped * 2);
        count = wordCount - static_cast<std::int64_t>(skipped);
    }
    // ...up to the last that ends inside it.
    if (start > windowBytes - 2) return;
    count = std::min(count, (windowBytes - 2 - start) / 2 + 1);
    FillCells(window + start, word, static_cast<std::size_t>(count));
    MarkWritten(segment, start / 2, count);
}

std::uint16_t VgaLoadWord(std::uint16_t segment, std::int64_t byteOffset) {
    const std::uint8_t* window = WindowOf(segment);
    if (window == nullptr || byteOffset < 0 || byteOffset > static_cast<std::int64_t>(kTextWindowBytes) - 2) {
        return 0;
    }
    const auto offset = static_cast<std::size_t>(byteOffset);
    return MakeWord(window[offset + 1], window[offset]);
}

void VgaMoveWords(std::uint16_t segment, std::int64_t destinationOffset, std::int64_t sourceOffset,
                  std::int64_t wordCount) {
    std::uint8_t* window = WindowOf(segment);
    if (window == nullptr || wordCount <= 0) return;
    constexpr auto windowBytes = static_cast<std::int64_t>(kTextWindowBytes);
    if (wordCount > windowBytes) wordCount = windowBytes;
    // Cut both ranges to the part where source and destination both lie inside the window.
    std::int64_t skip = 0;
    if (destinationOffset < 0) skip = std::max(skip, -destinationOffset);
    if (sourceOffset < 0) skip = std::max(skip, -sourceOffset);
    std::int64_t begin = skip;
    std::int64_t end = wordCount * 2;
    end = std::min(end, windowBytes - destinationOffset);
    end = std::min(end, windowBytes - sourceOffset);
    begin += begin & 1;  // whole cells only
    end -= end & 1;
    if (end <= begin) return;
    std::memmove(window + destinationOffset + begin, window + sourceOffset + begin,
                 static_cast<std::size_t>(end - begin));
    ++adapter.changeCount;
    if ((destinationOffset & 1) == 0) {
        MarkWritten(segment, (destinationOffset + begin) / 2, (end - begin) / 2);
    }
}

std::uint16_t VgaTextSegment() { return adapter.videoMode == 7 ? kMonoTextSegment : kColourTextSegment; }

const std::uint8_t* VgaTextMemory() { return adapter.videoMode == 7 ? adapter.monoText : adapter.colourText; }

DacColour VgaTextColour(std::uint8_t colour) {
    const std::uint8_t reg = adapter.paletteRegisters[colour & 0x0F];
    return DacColour{adapter.dac[reg][0], adapter.dac[reg][1], adapter.dac[reg][2]};
}
