// The text console on the emulated adapter. Writes go straight into text memory at the display's
// cursor (read with INT 10h AH=03h when a write starts, set with AH=02h when it ends), in the
// console's attribute; LF, CR, BS and BEL act, every other byte is stored as its glyph.
#include "platform/console.h"

#include "platform/adapter.h"
#include "platform/hang_up.h"
#include "platform/host_seam.h"
#include "platform/pacing.h"

namespace {
ConsoleState console;

struct Cursor {
    int column = 1;  // from 1, within the window
    int row = 1;
};

Cursor ReadCursor() {
    VideoRegisters regs;
    regs.ax = 0x0300;
    VgaInt10(regs);
    return Cursor{LowByte(regs.dx) + 1, HighByte(regs.dx) + 1};
}

void SetCursor(Cursor cursor) {
    VideoRegisters regs;
    regs.ax = 0x0200;
    regs.dx = MakeWord(static_cast<std::uint8_t>(cursor.row - 1), static_cast<std::uint8_t>(cursor.column - 1));
    VgaInt10(regs);
}

std::int64_t CellOffset(int column, int row) {
    return (static_cast<std::int64_t>(row - 1) * VgaState().columns + (column - 1)) * 2;
}

std::uint16_t Blank() { return MakeWord(console.attribute, ' '); }

void BlankRows(int firstRow, int lastRow) {
    const std::uint16_t segment = VgaTextSegment();
    for (int row = firstRow; row <= lastRow; ++row) {
        for (int column = 1; column <= console.screenWidth; ++column) {
            VgaStoreWord(segment, CellOffset(column, row), Blank());
        }
    }
}

void ScrollWindowUp() {
    const std::uint16_t segment = VgaTextSegment();
    for (int row = 1; row < console.screenHeight; ++row) {
        VgaMoveWords(segment, CellOffset(1, row), CellOffset(1, row + 1), console.screenWidth);
    }
    BlankRows(console.screenHeight, console.screenHeight);
}

void PutByte(Cursor& cursor, unsigned char byte) {
    switch (byte) {
        case '\a':  // the speaker is not emulated: nothing stored, the cursor stays
            return;
        case '\b':
            if (cursor.column > 1) --cursor.column;
            return;
        case '\n': ++cursor.row; break;
        case '\r': cursor.column = 1; return;
        default:
            VgaStoreWord(VgaTextSegment(), CellOffset(cursor.column, cursor.row), MakeWord(console.attribute, byte));
            ++cursor.column;
            break;
    }
    if (cursor.column > console.screenWidth) {
        cursor.column = 1;
        ++cursor.row;
    }
    if (cursor.row > console.screenHeight) {
        ScrollWindowUp();
        cursor.row = console.screenHeight;
    }
}

void PutText(Cursor& cursor, const char* text, std::uint64_t& written) {
    for (; *text != '\0'; ++text, ++written) PutByte(cursor, static_cast<unsigned char>(*text));
}
}  // namespace

void ConInit() {
    const AdapterState& adapter = VgaState();
    console = ConsoleState{};
    console.screenWidth = adapter.columns;
    console.screenHeight = adapter.rows;
    VideoRegisters regs;
    regs.ax = 0x0800;
    VgaInt10(regs);
    console.attribute = HighByte(regs.ax) & 0x7F;
}

const ConsoleState& ConState() { return console; }

int ConShownRows() {
    const Host& host = PlatHost();
    const int shown = host.shownRows != nullptr ? host.shownRows(host.user) : 0;
    return shown > 0 && shown < console.screenHeight ? shown : console.screenHeight;
}

void ConSetShownRowsHandler(void (*handler)()) { console.onShownRowsChange = handler; }

void ConSetTextColor(int colour) {
    console.attribute = static_cast<std::uint8_t>((console.attribute & 0x70) | (colour & 0x8F));
}

void ConGotoXY(int column, int row) {
    if (column < 1 || column > console.screenWidth || row < 1 || row > console.screenHeight) return;
    SetCursor(Cursor{column, row});
}

void ConWriteArgs(const char* format, const char* const* arguments, std::size_t argumentCount) {
    if (format == nullptr) return;
    Cursor cursor = ReadCursor();
    std::uint64_t written = 0;
    std::size_t nextArgument = 0;
    for (const char* at = format; *at != '\0'; ++at) {
        if (at[0] == '%' && at[1] == 's') {
            if (nextArgument < argumentCount && arguments[nextArgument] != nullptr) {
                PutText(cursor, arguments[nextArgument], written);
            }
            ++nextArgument;
            ++at;
        } else if (at[0] == '%' && at[1] == '%') {
            PutByte(cursor, '%');
            ++written;
            ++at;
        } else {
            PutByte(cursor, static_cast<unsigned char>(*at));
            ++written;
        }
    }
    SetCursor(cursor);
    PlatChargeNs(written * kConCharacterCostNs);
}

void ConClearWindow() {
    BlankRows(1, console.screenHeight);
    SetCursor(Cursor{1, 1});
}

void ConSetCursorShape(int shape) {
    static const std::uint16_t shapes[3] = {0x2000, 0x0007, 0x0607};
    if (shape < 0 || shape > 2) return;
    VideoRegisters regs;
    regs.ax = 0x0100;
    regs.cx = shapes[shape];
    VgaInt10(regs);
}

int ConReadKey() {
    if (console.pendingScanCode >= 0) {
        const int scanCode = console.pendingScanCode;
        console.pendingScanCode = -1;
        return scanCode;
    }
    const Host& host = PlatHost();
    // A key already waiting is taken at once, the screen shown at most once per emulated frame
    // meanwhile (text memory still changes key by key): a burst of keys drains at the speed of
    // the program, not of the terminal. Before a wait, the modelled time is settled and the
    // screen shown.
    HostKey key = console.inputEnded ? kHostEndOfInput : host.readKey(host.user, 0);
    if (!HostIsKey(key) || PlatFrameDue()) PlatSleepUntilUs(PlatNowUs());
    if (console.inputEnded) return kConEndOfInputKey;
    while (key.kind == HostKeyKind::none || key.kind == HostKeyKind::resized) {
        if (key.kind == HostKeyKind::resized && console.onShownRowsChange != nullptr) {
            console.onShownRowsChange();
            PlatSleepUntilUs(PlatNowUs());
        }
        key = host.readKey(host.user, kHostForever);
    }
    if (key.kind == HostKeyKind::hangUp) PlatHangUp();
    if (key.kind == HostKeyKind::endOfInput) {
        console.inputEnded = true;
        return kConEndOfInputKey;
    }
    if (key.kind == HostKeyKind::extended) {
        console.pendingScanCode = key.code;
        return 0;
    }
    return key.code;
}

bool ConInputEnded() { return console.inputEnded; }

void ConDelay(unsigned milliseconds) {
    PlatSleepUntilUs(PlatNowUs() + static_cast<std::uint64_t>(milliseconds) * 1000);
}
