// The palette fader. The hardware it drives:
//  - INT 10h AX=1017h reads and AX=1012h writes a block of DAC registers: BX the first register,
//    CX the count, ES:DX a table of count x 3 bytes (red, green, blue; 6 bits each).
//  - Input status register 1, port 3DAh: bit 3 is 1 during the vertical retrace, once per frame
//    (70 frames a second in the 400-line text modes).
#include "intro/fader.h"

#include <cmath>
#include <cstdlib>

#include "platform/console.h"
#include "platform/heap.h"

namespace {
FaderState fader;

constexpr std::uint16_t kStatusPort = 0x3DA;
constexpr std::uint8_t kVerticalRetraceBit = 0x08;
constexpr unsigned kStepPauseMs = 5;
// The last palette BuildFadeTable computes. From a component of 63 at most, the first all-black
// palette is number 56, so it is always found within these.
constexpr int kLastComputedPalette = 62;
// Each step keeps 98% of a component. The double nearest 0.98 lies just below it, and the product is
// truncated, not rounded: 1-49 lose 1 and 50-63 lose 2 (50 becomes 48).
constexpr double kFadeFactor = 0.98;

// The exact product of a component and kFadeFactor, truncated toward zero. A product rounded to
// double would turn 50 x 0.98 (48.99999999999999911...) into exactly 49; the fused multiply-add
// gives the rounding error exactly, so a product that was rounded up to a whole number is one less.
int Darkened(int component) {
    const double value = component;
    const double product = value * kFadeFactor;
    double whole = std::trunc(product);
    if (whole == product && std::fma(value, kFadeFactor, -product) < 0) whole -= 1;
    return static_cast<int>(whole);
}

void DacBlock(std::uint16_t function, std::uint8_t* table) {
    VideoRegisters regs;
    regs.ax = function;
    regs.bx = 0;
    regs.cx = static_cast<std::uint16_t>(kDacRegisters);
    regs.esdx = table;
    VgaInt10(regs);
}
}  // namespace

const FaderState& Fader() { return fader; }

void FaderReset() {
    MemFree(fader.fadeTable);
    fader = FaderState{};
}

void ReadDacBlock(Palette& palette) { DacBlock(0x1017, palette.rgb); }

void WriteDacBlock(const Palette& palette) {
    // The set-block request only reads the table; the register record has one pointer for both.
    DacBlock(0x1012, const_cast<std::uint8_t*>(palette.rgb));
}

void WaitVerticalRetrace() {
    while ((VgaReadPort(kStatusPort) & kVerticalRetraceBit) == 0) {
    }
}

void BuildFadeTable() {
    Palette* table = fader.fadeTable;
    if (table == nullptr) return;
    ReadDacBlock(table[0]);
    for (int k = 1; k <= kLastComputedPalette; ++k) {
        const Palette& previous = table[k - 1];
        Palette& next = table[k];
        std::uint16_t sum = 0;  // at most 768 x 63 = 48,384
        for (std::size_t i = 0; i < kPaletteBytes; ++i) {
            const int darker = Darkened(previous.rgb[i]) & 0x3F;
            next.rgb[i] = static_cast<std::uint8_t>(darker);
            sum = static_cast<std::uint16_t>(sum + darker);
        }
        if (sum == 0) {
            fader.fadeStepCount = static_cast<std::int16_t>(k);
            return;
        }
    }
}

void PlayFade(std::int16_t direction) {
    if (fader.fadeTable == nullptr) return;
    const int count = fader.fadeStepCount;
    for (int step = 0; step < count; ++step) {
        const int index = direction == FadeOut ? step : count - 1 - step;
        WaitVerticalRetrace();
        WriteDacBlock(fader.fadeTable[index]);
        ConDelay(kStepPauseMs);
    }
}

std::int16_t DosFadeOut() {
    ReadDacBlock(fader.savedPalette);
    ConSetCursorShape(0);
    fader.fadeTable = static_cast<Palette*>(MemAllocZeroed(kFadeTablePalettes, sizeof(Palette)));
    if (fader.fadeTable == nullptr) {
        ConWrite("ERROR: Out of memory in DosFadeOut().\n");
        fader.tableRefused = true;
        // The normal program exit, so the terminal's exit handlers restore it.
        std::exit(1);
    }
    BuildFadeTable();
    PlayFade(FadeOut);
    ConClearWindow();
    PlayFade(FadeIn);
    return 0;
}

void RestorePalette() {
    WriteDacBlock(fader.savedPalette);
    MemFree(fader.fadeTable);
    fader.fadeTable = nullptr;
}
