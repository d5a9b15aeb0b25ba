// The viewer's text screen driver. What it relies on from the adapter:
//  - INT 10h AH=00h sets the mode (and blanks the screen); AH=12h BL=30h selects the scan lines
//    for the next mode set (AL 2: 400 lines); AH=11h loads a ROM font into block 0 (AL 12h: 8x8,
//    AL 14h: 8x16), which sets the row count; AH=02h moves the cursor (BH page, DH row, DL column).
//  - Text memory at B800:0000 (B000:0000 in mode 7): cell (row, column) is the little-endian word
//    attribute * 256 + character at byte (row * columns + column) * 2.
// Offsets are computed in 64 bits, so no rectangle, however wrong, makes them wrap; the adapter
// drops every store that falls outside text memory.
#include "viewer/screen.h"

#include <algorithm>
#include <cstdlib>

#include "platform/adapter.h"

namespace {
ScreenState screen;

constexpr std::uint16_t kMonoMode = 7;
constexpr std::int16_t kScreenColumns = 80;
constexpr std::uint16_t kDefaultAttribute = 7;
constexpr std::uint8_t kBlankCharacter = 0x20;
constexpr std::int64_t kWindowBytes = static_cast<std::int64_t>(kTextWindowBytes);

// Byte offset of screen cell (row, column) from the segment's start.
std::int64_t CellOffset(std::int64_t row, std::int64_t column) {
    return screen.videoBase.offset + (row * screen.columns + column) * 2;
}

std::uint16_t Cell(std::uint16_t attribute, char character) {
    return static_cast<std::uint16_t>((attribute << 8) | static_cast<unsigned char>(character));
}

void MoveCells(std::int64_t destination, std::int64_t source, std::int64_t count) {
    VgaMoveWords(screen.videoBase.segment, destination, source, count);
}

// Stores count blank cells from offset on. The run is first cut to text memory: nothing outside
// it could be written anyway, and a rectangle far too wide must not cost a store per cell.
void BlankCells(std::int64_t offset, std::int64_t count, std::uint16_t blank) {
    std::int64_t begin = offset;
    std::int64_t end = offset + count * 2;
    if (begin < 0) begin += (-begin + 1) / 2 * 2;
    end = std::min(end, kWindowBytes);
    if (end > begin) VgaFillWords(screen.videoBase.segment, begin, blank, (end - begin + 1) / 2);
}

// A window size below 0 counts as 0, so a wrong window refuses everything.
std::uint16_t Extent(std::int16_t size) { return size < 0 ? 0 : static_cast<std::uint16_t>(size); }

bool InWindow(std::int16_t row, std::int16_t column) {
    return static_cast<std::uint16_t>(row) < Extent(screen.window.height) &&
           static_cast<std::uint16_t>(column) < Extent(screen.window.width);
}

// Loads AL, AH, BL and BH and issues INT 10h.
void BiosVideoCall(std::uint8_t al, std::uint8_t ah, std::uint8_t bl, std::uint8_t bh) {
    VideoRegisters regs;
    regs.ax = MakeWord(ah, al);
    regs.bx = MakeWord(bh, bl);
    VgaInt10(regs);
}

std::int64_t WindowCellOffset(std::int16_t row, std::int16_t column) {
    return CellOffset(std::int64_t{screen.window.top} + row, std::int64_t{screen.window.left} + column);
}
}  // namespace

const ScreenState& ScrState() { return screen; }

void ScrReset() { screen = ScreenState{}; }

void ScrSetMode(std::uint16_t mode, std::int16_t rows) {
    BiosVideoCall(LowByte(mode), 0x00, 0x00, 0x00);  // set mode; the BIOS blanks the screen
    screen.videoMode = mode;
    screen.columns = kScreenColumns;
    if (rows == 50) {
        BiosVideoCall(0x02, 0x12, 0x30, 0x00);  // 400 scan lines from the next mode set on
        BiosVideoCall(0x12, 0x11, 0x00, 0x00);  // ROM 8x8 font into block 0
        screen.rows = 50;
    } else if (rows == 43) {
        BiosVideoCall(0x12, 0x11, 0x00, 0x00);  // 8x8 font on the current scan lines
        screen.rows = 43;
    } else {
        BiosVideoCall(0x02, 0x12, 0x30, 0x00);
        BiosVideoCall(0x14, 0x11, 0x00, 0x00);  // ROM 8x16 font into block 0
        screen.rows = 25;
    }
    screen.videoBase = FarAddress{mode == kMonoMode ? kMonoTextSegment : kColourTextSegment, 0};
    screen.window = Rect{0, 0, screen.rows, screen.columns};
    screen.attribute = kDefaultAttribute;
}

std::uint16_t ScrSetAttribute(std::uint16_t attribute) {
    const std::uint16_t previous = screen.attribute;
    screen.attribute = attribute;
    return previous;
}

void ScrSetWindow(Rect rect) { screen.window = rect; }

void ScrSetCursor(std::uint16_t row, std::uint16_t column) {
    VideoRegisters regs;
    regs.ax = 0x0200;  // AH=02h set cursor position, BH=0 display page 0
    regs.bx = 0x0000;
    regs.dx = MakeWord(LowByte(row), LowByte(column));
    VgaInt10(regs);
}

void ScrHideCursor() { ScrSetCursor(static_cast<std::uint16_t>(screen.rows + 1), 0); }

void ScrScrollRect(Rect rect, std::int16_t rowShift, std::int16_t columnShift) {
    if (rect.height <= 0 || rect.width <= 0) return;
    const std::uint16_t blank = Cell(screen.attribute, static_cast<char>(kBlankCharacter));
    const std::int64_t height = rect.height;
    const std::int64_t width = rect.width;
    auto rowOffset = [&rect](std::int64_t row) { return CellOffset(rect.top + row, rect.left); };

    if (rowShift != 0) {
        const std::int64_t n = std::min<std::int64_t>(std::abs(std::int64_t{rowShift}), height);
        if (rowShift < 0) {
            for (std::int64_t i = 0; i < height - n; ++i) MoveCells(rowOffset(i), rowOffset(i + n), width);
            for (std::int64_t i = height - n; i < height; ++i) BlankCells(rowOffset(i), width, blank);
        } else {
            for (std::int64_t i = height - 1; i >= n; --i) MoveCells(rowOffset(i), rowOffset(i - n), width);
            for (std::int64_t i = 0; i < n; ++i) BlankCells(rowOffset(i), width, blank);
        }
    }

    if (columnShift != 0) {
        const std::int64_t m = std::min<std::int64_t>(std::abs(std::int64_t{columnShift}), width);
        for (std::int64_t i = 0; i < height; ++i) {
            const std::int64_t row = rowOffset(i);
            if (columnShift > 0) {
                MoveCells(row + m * 2, row, width - m);
                BlankCells(row, m, blank);
            } else {
                MoveCells(row, row + m * 2, width - m);
                BlankCells(row + (width - m) * 2, m, blank);
            }
        }
    }
}

void ScrClearRect(Rect rect) { ScrScrollRect(rect, rect.height, 0); }

void ScrClearScreen() { ScrClearRect(Rect{0, 0, screen.rows, screen.columns}); }

int ScrPutChar(std::int16_t row, std::int16_t column, char character) {
    if (!InWindow(row, column)) return 0;
    VgaStoreWord(screen.videoBase.segment, WindowCellOffset(row, column), Cell(screen.attribute, character));
    return 1;
}

int ScrPutString(std::int16_t row, std::int16_t column, const char* text) {
    if (!InWindow(row, column)) return 0;
    const int room = screen.window.width - column;
    const std::int64_t start = WindowCellOffset(row, column);
    int written = 0;
    while (written < room && text[written] != '\0') {
        VgaStoreWord(screen.videoBase.segment, start + written * 2, Cell(screen.attribute, text[written]));
        ++written;
    }
    return written;
}
