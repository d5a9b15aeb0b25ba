#pragma once
// The text console of both programs: colour, cursor, formatted writes, clearing, keys, pauses.
// Positions are a column and a row, both from 1, within the window (the whole screen).
#include <cstddef>
#include <cstdint>

struct ConsoleState {
    int screenWidth = 80;
    int screenHeight = 25;
    std::uint8_t attribute = 0x07;          // TextAttribute of every write and blank
    int pendingScanCode = -1;               // second half of an extended key, given by the next ConReadKey
    bool inputEnded = false;                // the keyboard's input is at its end: every key wait returns at once
    void (*onShownRowsChange)() = nullptr;  // called in a key wait when the rows shown change
};

// What ConReadKey gives at the end of input: Ctrl-Z, the DOS end-of-file mark.
constexpr int kConEndOfInputKey = 0x1A;

// Start-up: window and attribute taken from the adapter as it is now. Sets no mode, clears nothing.
void ConInit();
const ConsoleState& ConState();

void ConSetTextColor(int colour);
void ConGotoXY(int column, int row);
// Expands "%s" (the next argument) and "%%" (one percent sign); every other byte, a lone percent
// sign included, is written as it stands. A "%s" with no argument left inserts nothing.
void ConWriteArgs(const char* format, const char* const* arguments, std::size_t argumentCount);
template <typename... Strings>
void ConWrite(const char* format, const Strings&... strings) {
    const char* arguments[sizeof...(Strings) + 1] = {static_cast<const char*>(strings)...};
    ConWriteArgs(format, arguments, sizeof...(Strings));
}
void ConClearWindow();
// 0 hidden, 1 solid block, 2 normal underline; the position stays.
void ConSetCursorShape(int shape);
// One key, 0-255; an extended key gives 0 and then, on the next call, its scan code. At the end of
// input every call gives kConEndOfInputKey at once; a hang-up ends the program (PlatHangUp).
int ConReadKey();
// True once the input reached its end: a program that waits for a particular key stops waiting.
bool ConInputEnded();
// How many rows of the window, from the top, reach the user: all of them, unless the host shows
// fewer (a terminal shorter than the screen).
int ConShownRows();
// A program that fits what it draws to the rows shown: called inside ConReadKey whenever they
// change, after which the screen is shown and the key wait goes on. None to stop.
void ConSetShownRowsHandler(void (*handler)());
void ConDelay(unsigned milliseconds);

// Modelled cost of one character written through ConWrite, as on a period PC console.
constexpr std::uint64_t kConCharacterCostNs = 7000;
