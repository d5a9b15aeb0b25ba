// Any sequence of driver requests with any arguments: nothing may be written outside text memory,
// and no other part of the adapter may change.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "host/headless.h"
#include "platform/adapter.h"
#include "viewer/screen.h"

namespace {
struct Reader {
    const std::uint8_t* data;
    std::size_t size;
    std::size_t at = 0;
    std::int16_t Next16() {
        std::uint16_t value = 0;
        for (int i = 0; i < 2; ++i) value = static_cast<std::uint16_t>((value << 8) | (at < size ? data[at++] : 0));
        return static_cast<std::int16_t>(value);
    }
    Rect NextRect() { return Rect{Next16(), Next16(), Next16(), Next16()}; }
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    PlatStartHeadless();
    Reader in{data, size};
    ScrSetMode(static_cast<std::uint16_t>(in.Next16()), in.Next16());
    const std::uint8_t dacBefore = VgaState().dac[63][0];
    const std::uint8_t registersBefore = VgaState().paletteRegisters[6];
    char text[40];
    for (int request = 0; request < 64 && in.at < size; ++request) {
        switch (static_cast<std::uint16_t>(in.Next16()) % 8) {
            case 0: ScrSetWindow(in.NextRect()); break;
            case 1: ScrScrollRect(in.NextRect(), in.Next16(), in.Next16()); break;
            case 2: ScrClearRect(in.NextRect()); break;
            case 3: ScrPutChar(in.Next16(), in.Next16(), static_cast<char>(in.Next16())); break;
            case 4: {
                const std::int16_t row = in.Next16();
                const std::int16_t column = in.Next16();
                const std::size_t length = static_cast<std::uint16_t>(in.Next16()) % sizeof text;
                std::memset(text, 'x', length);
                text[length] = '\0';
                ScrPutString(row, column, text);
                break;
            }
            case 5: ScrSetAttribute(static_cast<std::uint16_t>(in.Next16())); break;
            case 6: ScrClearScreen(); break;
            default: ScrSetCursor(static_cast<std::uint16_t>(in.Next16()), static_cast<std::uint16_t>(in.Next16())); break;
        }
    }
    if (VgaState().dac[63][0] != dacBefore || VgaState().paletteRegisters[6] != registersBefore) std::abort();
    return 0;
}
