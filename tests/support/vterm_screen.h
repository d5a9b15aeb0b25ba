#pragma once
// A real terminal emulator (libvterm) to feed a program's output to and read back what a user's
// terminal would show: each cell's text and colours, the cursor, and whatever the bytes tried to do
// besides drawing (set a title, ring the bell, send an OSC or DCS string, scroll lines off the top).
//
//   VtermScreen screen(25, 80);
//   VtermFeed(screen, bytes);
//   VtermCellAt(screen, 0, 0).text == "A";  VtermRowText(screen, 3) == "Hello";
//   VtermReplies(screen)  // what the terminal answered to queries in the bytes (CSI 6 n, CSI c)
#include <cstdint>
#include <string>
#include <string_view>

struct VTerm;
struct VTermScreen;

struct VtermRgb {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;
    bool operator==(const VtermRgb&) const = default;
};

struct VtermCell {
    std::string text;     // the cell's character as UTF-8; "" for a never-written cell
    VtermRgb foreground;  // resolved to RGB (the default colours below where not set)
    VtermRgb background;
    bool foregroundIsDefault = true;  // never given a colour (SGR 39, or untouched)
    bool backgroundIsDefault = true;
    int foregroundIndex = -1;  // the 256-colour index the colour was given as, or -1 for RGB
    int backgroundIndex = -1;
    bool blink = false;
    bool bold = false;
    bool reverse = false;
};

enum class VtermCursorShape { block, underline, bar };

struct VtermCursor {
    int row = 0;
    int column = 0;
    bool visible = true;
    bool blinking = true;
    VtermCursorShape shape = VtermCursorShape::block;
};

// Everything the fed bytes did besides drawing cells and moving or shaping the cursor.
struct VtermEvents {
    int titleChanges = 0;  // OSC 0/1/2 (window title, icon name)
    int bells = 0;         // BEL
    int oscStrings = 0;    // other OSC strings (palette, clipboard 52, ...)
    int dcsStrings = 0;
    int unknownSequences = 0;   // CSI sequences and controls the emulator does not know
    int scrolledLines = 0;      // lines pushed off the top of the screen into the scrollback
    int altScreenSwitches = 0;  // DEC mode 1049/47 set or reset
    int reverseVideo = 0;       // DEC mode 5 changes
};

// Default colours of the emulated terminal, distinct from every colour a PC text mode shows.
constexpr VtermRgb kVtermDefaultForeground{0xC1, 0xC2, 0xC3};
constexpr VtermRgb kVtermDefaultBackground{0x11, 0x12, 0x13};

struct VtermScreen {
    VtermScreen(int rows, int columns);
    ~VtermScreen();
    VtermScreen(const VtermScreen&) = delete;
    VtermScreen& operator=(const VtermScreen&) = delete;

    VTerm* vt = nullptr;
    VTermScreen* screen = nullptr;
    VtermEvents events;
    VtermCursor cursor;
    std::string replies;  // bytes the terminal sent back
};

void VtermFeed(VtermScreen& screen, std::string_view bytes);
void VtermResize(VtermScreen& screen, int rows, int columns);
VtermCell VtermCellAt(const VtermScreen& screen, int row, int column);
// A row's text as UTF-8, trailing blanks left out; columns [0, columns) of the screen.
std::string VtermRowText(const VtermScreen& screen, int row);
// The cursor: position from the emulator's state, visibility and shape as last set.
VtermCursor VtermCursorState(const VtermScreen& screen);
// Hands out and clears the terminal's answers gathered so far.
std::string VtermTakeReplies(VtermScreen& screen);
