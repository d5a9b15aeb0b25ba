// Any sequence of driver requests with any arguments, rectangles and windows far off the screen
// included. What the driver promises, checked byte for byte against a plain model of text memory:
//  - text memory ends exactly as the requests' cell-by-cell meaning gives it: a put stores only
//    inside the window, a scroll or clear changes only the cells its rectangle names by the address
//    formula, in the stated order, and nothing outside text memory (the model's cells) is reached;
//  - the other text window, the DAC, the palette registers and the cursor shape never change, and
//    the cursor is where the last cursor request put it;
//  - the video BIOS is asked only for the mode, the font, the scan lines and the cursor;
//  - the puts' results are the cells they wrote.
//
// Each input starts from one snapshot of the adapter taken after the first start, so a run costs
// what its requests cost; nothing is presented.
#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "platform/adapter.h"
#include "platform/adapter_testing.h"
#include "support/headless.h"
#include "viewer/screen.h"

namespace {

constexpr std::int64_t kCells = static_cast<std::int64_t>(kTextWindowBytes / 2);
constexpr std::int64_t kColumns = 80;

struct Reader {
    const std::uint8_t* data;
    std::size_t size;
    std::size_t at = 0;
    std::uint8_t Next8() { return at < size ? data[at++] : 0; }
    std::int16_t Next16() {
        const auto high = Next8();
        return static_cast<std::int16_t>((high << 8) | Next8());
    }
    // Mostly values on the screen or just beside it (-4 up to 4 past the span), now and then any
    // 16-bit value. Screen-sized rectangles keep an input cheap: blanks are stored cell by cell.
    std::int16_t NextCoordinate(int span) {
        const std::uint8_t kind = Next8();
        if (kind < 0xF0) return static_cast<std::int16_t>(kind % (span + 8) - 4);
        return Next16();
    }
    std::int16_t NextRow() { return NextCoordinate(50); }
    std::int16_t NextColumn() { return NextCoordinate(80); }
    Rect NextRect() { return Rect{NextRow(), NextColumn(), NextRow(), NextColumn()}; }
};

// Text memory as the requests' meaning gives it: cells addressed by row * 80 + column; a cell
// outside the window of kCells does not exist, so a move or a store reaching it does nothing there.
struct Model {
    std::uint16_t cells[kCells];
    Rect window;
    std::uint16_t attribute;
    std::int16_t rows;

    static std::int64_t Address(std::int64_t row, std::int64_t column) { return row * kColumns + column; }

    void Move(std::int64_t destination, std::int64_t source, std::int64_t count) {
        const std::int64_t low = std::max<std::int64_t>({0, -destination, -source});
        const std::int64_t high = std::min({count, kCells - destination, kCells - source});
        if (high > low) {
            std::memmove(cells + destination + low, cells + source + low, static_cast<std::size_t>(high - low) * 2);
        }
    }
    void Blank(std::int64_t start, std::int64_t count, std::uint16_t blank) {
        const std::int64_t low = std::max<std::int64_t>(0, -start);
        const std::int64_t high = std::min(count, kCells - start);
        if (high > low) std::fill(cells + start + low, cells + start + high, blank);
    }
    void Scroll(Rect rect, std::int64_t rowShift, std::int64_t columnShift) {
        if (rect.height <= 0 || rect.width <= 0) return;
        const std::uint16_t blank = static_cast<std::uint16_t>((attribute << 8) | 0x20);
        const std::int64_t height = rect.height;
        const std::int64_t width = rect.width;
        auto row = [&](std::int64_t i) { return Address(rect.top + i, rect.left); };
        if (rowShift < 0) {
            const std::int64_t n = std::min(-rowShift, height);
            for (std::int64_t i = 0; i < height - n; ++i) Move(row(i), row(i + n), width);
            for (std::int64_t i = height - n; i < height; ++i) Blank(row(i), width, blank);
        } else if (rowShift > 0) {
            const std::int64_t n = std::min(rowShift, height);
            for (std::int64_t i = height - 1; i >= n; --i) Move(row(i), row(i - n), width);
            for (std::int64_t i = 0; i < n; ++i) Blank(row(i), width, blank);
        }
        if (columnShift == 0) return;
        const std::int64_t m = std::min(std::abs(columnShift), width);
        for (std::int64_t i = 0; i < height; ++i) {
            if (columnShift > 0) {
                Move(row(i) + m, row(i), width - m);
                Blank(row(i), m, blank);
            } else {
                Move(row(i), row(i) + m, width - m);
                Blank(row(i) + width - m, m, blank);
            }
        }
    }
    bool InWindow(std::int16_t row, std::int16_t column) const {
        const int height = std::max<int>(window.height, 0);
        const int width = std::max<int>(window.width, 0);
        return static_cast<std::uint16_t>(row) < height && static_cast<std::uint16_t>(column) < width;
    }
    void Store(std::int64_t address, char character) {
        if (address >= 0 && address < kCells) {
            cells[address] = static_cast<std::uint16_t>((attribute << 8) | static_cast<unsigned char>(character));
        }
    }
    int PutString(std::int16_t row, std::int16_t column, const char* text) {
        if (!InWindow(row, column)) return 0;
        const std::int64_t start = Address(std::int64_t{window.top} + row, std::int64_t{window.left} + column);
        int written = 0;
        while (written < window.width - column && text[written] != '\0') {
            Store(start + written, text[written]);
            ++written;
        }
        return written;
    }
};

struct Fixture {
    AdapterState snapshot;      // the adapter after the first start: every input begins from it
    AdapterState afterMode[2];  // the adapter right after a mode set: colour, mono
    Model model;
};

Fixture* fixture = nullptr;

// A property that does not hold: its line in the report, then the crash the fuzzer keeps.
void Check(bool holds, int line = __builtin_LINE()) {
    if (holds) return;
    std::fprintf(stderr, "%s:%d: the property does not hold\n", __FILE_NAME__, line);
    std::abort();
}

bool SameBytes(const void* a, const void* b, std::size_t size) { return std::memcmp(a, b, size) == 0; }

// The model keeps its cells as the adapter does, little-endian words: a byte compare is exact.
static_assert(std::endian::native == std::endian::little);

void Setup() {
    fixture = new Fixture;
    PlatStartHeadless();
    fixture->snapshot = VgaState();
    for (int mono = 0; mono < 2; ++mono) {
        ScrSetMode(mono != 0 ? 7 : 3, 25);
        fixture->afterMode[mono] = VgaState();
        VgaStateForTests() = fixture->snapshot;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (fixture == nullptr) Setup();
    VgaStateForTests() = fixture->snapshot;
    ScrReset();
    Reader in{data, size};

    const auto mode = static_cast<std::uint16_t>(in.Next16());
    const std::int16_t rows = in.Next16();
    ScrSetMode(mode, rows);
    const bool mono = mode == 7;  // the driver's text memory; the adapter's mode is the low byte's
    const AdapterState& expected = fixture->afterMode[(mode & 0x7F) == 7 ? 1 : 0];
    Model& model = fixture->model;
    std::fill(std::begin(model.cells), std::end(model.cells), std::uint16_t{0x0720});
    model.rows = ScrState().rows;
    model.window = Rect{0, 0, model.rows, static_cast<std::int16_t>(kColumns)};
    model.attribute = 7;
    std::uint8_t cursorRow = 0;
    std::uint8_t cursorColumn = 0;

    char text[100];
    for (int request = 0; request < 32 && in.at < size; ++request) {
        switch (in.Next8() % 10) {
            case 0: {
                const Rect window = in.NextRect();
                ScrSetWindow(window);
                model.window = window;
                break;
            }
            case 1: {
                const Rect rect = in.NextRect();
                const auto rowShift = static_cast<std::int16_t>(in.NextRow() - 25);
                const auto columnShift = static_cast<std::int16_t>(in.NextColumn() - 40);
                ScrScrollRect(rect, rowShift, columnShift);
                model.Scroll(rect, rowShift, columnShift);
                break;
            }
            case 2: {
                const Rect rect = in.NextRect();
                ScrClearRect(rect);
                model.Scroll(rect, rect.height, 0);
                break;
            }
            case 3: {
                const std::int16_t row = in.NextRow();
                const std::int16_t column = in.NextColumn();
                const char character = static_cast<char>(in.Next8());
                const int result = ScrPutChar(row, column, character);
                const bool inWindow = model.InWindow(row, column);
                Check(result == (inWindow ? 1 : 0));
                if (inWindow) {
                    model.Store(
                        Model::Address(std::int64_t{model.window.top} + row, std::int64_t{model.window.left} + column),
                        character);
                }
                break;
            }
            case 4: {
                const std::int16_t row = in.NextRow();
                const std::int16_t column = in.NextColumn();
                const std::size_t length = in.Next8() % sizeof text;
                for (std::size_t i = 0; i < length; ++i)
                    text[i] = static_cast<char>('A' + (static_cast<std::size_t>(request) + i) % 26);
                text[length] = '\0';
                Check(ScrPutString(row, column, text) == model.PutString(row, column, text));
                break;
            }
            case 5: {
                const auto attribute = static_cast<std::uint16_t>(in.Next16());
                Check(ScrSetAttribute(attribute) == model.attribute);
                model.attribute = attribute;
                break;
            }
            case 6:
                ScrClearScreen();
                model.Scroll(Rect{0, 0, model.rows, static_cast<std::int16_t>(kColumns)}, model.rows, 0);
                break;
            case 7: {
                const auto row = static_cast<std::uint16_t>(in.Next16());
                const auto column = static_cast<std::uint16_t>(in.Next16());
                ScrSetCursor(row, column);
                cursorRow = LowByte(row);
                cursorColumn = LowByte(column);
                break;
            }
            case 8:
                ScrHideCursor();
                cursorRow = static_cast<std::uint8_t>(model.rows + 1);
                cursorColumn = 0;
                break;
            default:
                Check(ScrState().window.top == model.window.top && ScrState().window.left == model.window.left &&
                      ScrState().window.height == model.window.height && ScrState().window.width == model.window.width);
                break;
        }
    }

    const AdapterState& adapter = VgaState();
    Check(SameBytes(mono ? adapter.monoText : adapter.colourText, model.cells, kTextWindowBytes));
    const AdapterState& start = fixture->snapshot;
    Check(SameBytes(mono ? adapter.colourText : adapter.monoText, mono ? start.colourText : start.monoText,
                    kTextWindowBytes));
    Check(SameBytes(adapter.dac, expected.dac, sizeof adapter.dac));
    Check(SameBytes(adapter.paletteRegisters, expected.paletteRegisters, sizeof adapter.paletteRegisters));
    Check(adapter.cursorShape == expected.cursorShape);
    Check(adapter.cursorRow == cursorRow && adapter.cursorColumn == cursorColumn);
    for (const BiosRequest& request : adapter.biosLog) {
        const std::uint8_t ah = HighByte(request.ax);
        Check(ah == 0x00 || ah == 0x02 || ah == 0x11 || ah == 0x12);
    }
    return 0;
}
