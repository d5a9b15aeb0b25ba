#include "platform/host/presenter.h"

#include <algorithm>
#include <charconv>
#include <string>

#include "platform/adapter.h"
#include "platform/host/cp437.h"

namespace {

constexpr std::size_t kMaxCells = kTextWindowBytes / 2;
constexpr std::uint8_t kModeSetAttribute = 0x07;  // a mode set blanks the screen in light grey on black

struct Rgb {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;
    bool operator==(const Rgb&) const = default;
};

// A colour as sent to the terminal: 8-bit RGB, and the 256-colour index when 24-bit colour is off.
struct TermColour {
    Rgb rgb;
    int index = -1;
    bool operator==(const TermColour&) const = default;
};

// What one terminal cell shows.
struct CellLook {
    std::uint8_t glyph = 0x20;  // code page 437 byte, 00h and FFh folded into 20h (all blank)
    bool blink = false;
    TermColour foreground;
    TermColour background;
    bool operator==(const CellLook&) const = default;
};

struct ShadowCell {
    bool painted = false;  // the terminal cell shows `look`; false where it shows what it was before
    CellLook look;
};

enum class CursorShape { unknown, block, underline };

struct PresenterState {
    PresenterOutput output;
    bool trueColour = true;
    bool synchronizedUpdate = false;
    int terminalRows = 25;
    int terminalColumns = 80;

    int rows = 0;                   // emulated geometry the shadow describes
    int columns = 0;
    std::uint32_t modeSetCount = 0;  // the adapter's mode set count at the last frame
    bool screenWasBlank = false;     // the last frame's screen was all blanks of blankWord
    std::uint16_t blankWord = 0;
    ShadowCell shadow[kMaxCells];

    // The terminal as the frames so far have left it.
    bool penKnown = false;  // the SGR state is `pen` (its glyph unused); unknown before the first frame
    CellLook pen;
    bool cursorPlaceKnown = false;
    int cursorRow = 0;
    int cursorColumn = 0;
    bool cursorVisibilityKnown = false;
    bool cursorVisible = false;
    CursorShape cursorShape = CursorShape::unknown;

    std::string frame;  // the frame being built, kept to reuse its storage
};

PresenterState presenter;

// The 256-colour set without its first 16 (which each terminal colours as it likes): the 6x6x6
// cube 16-231 and the grey ramp 232-255.
Rgb Xterm256(int index) {
    static constexpr std::uint8_t kCubeLevels[6] = {0, 95, 135, 175, 215, 255};
    if (index >= 232) {
        const auto grey = static_cast<std::uint8_t>(8 + 10 * (index - 232));
        return {grey, grey, grey};
    }
    const int cube = index - 16;
    return {kCubeLevels[cube / 36], kCubeLevels[(cube / 6) % 6], kCubeLevels[cube % 6]};
}

int Distance(const Rgb& a, const Rgb& b) {
    const int red = a.red - b.red;
    const int green = a.green - b.green;
    const int blue = a.blue - b.blue;
    return red * red + green * green + blue * blue;
}

TermColour Resolve(const DacColour& dac) {
    const Rgb rgb{PresenterDacTo8Bit(dac.red), PresenterDacTo8Bit(dac.green), PresenterDacTo8Bit(dac.blue)};
    if (presenter.trueColour) return {rgb, -1};
    int best = 16;
    int bestDistance = Distance(rgb, Xterm256(best));
    for (int index = 17; index < 256; ++index) {
        const int distance = Distance(rgb, Xterm256(index));
        if (distance < bestDistance) {
            best = index;
            bestDistance = distance;
        }
    }
    return {Xterm256(best), best};
}

CellLook LookOf(std::uint8_t character, std::uint8_t attribute, const TermColour colours[16]) {
    CellLook look;
    look.glyph = (character == 0x00 || character == 0xFF) ? 0x20 : character;
    look.blink = (attribute & 0x80) != 0;
    look.foreground = colours[attribute & 0x0F];
    look.background = colours[(attribute >> 4) & 0x07];
    return look;
}

// CX of INT 10h AH=01h: bit 13 hides the cursor; start line in CH bits 0-4, end line in CL bits 0-4.
// A cursor that starts in the lower half of its span (0607h, 0D0Eh) is an underline, else a block.
CursorShape ShapeOf(std::uint16_t cursorShape) {
    const int start = (cursorShape >> 8) & 0x1F;
    const int end = cursorShape & 0x1F;
    return (start <= end && start * 2 > end) ? CursorShape::underline : CursorShape::block;
}

void AppendNumber(int value) {
    char digits[12];
    const auto result = std::to_chars(digits, digits + sizeof digits, value);
    presenter.frame.append(digits, result.ptr);
}

void AppendColour(const char* sgrPrefix, const TermColour& colour) {
    std::string& frame = presenter.frame;
    frame += sgrPrefix;
    if (colour.index >= 0) {
        frame += "5;";  // 256-colour form: 38;5;n or 48;5;n
        AppendNumber(colour.index);
        return;
    }
    frame += "2;";  // 24-bit form: 38;2;r;g;b or 48;2;r;g;b
    AppendNumber(colour.rgb.red);
    frame += ';';
    AppendNumber(colour.rgb.green);
    frame += ';';
    AppendNumber(colour.rgb.blue);
}

void MoveCursor(int row, int column) {
    if (presenter.cursorPlaceKnown && presenter.cursorRow == row && presenter.cursorColumn == column) return;
    presenter.frame += "\x1b[";  // CUP: cursor to row;column, both from 1
    AppendNumber(row + 1);
    presenter.frame += ';';
    AppendNumber(column + 1);
    presenter.frame += 'H';
    presenter.cursorPlaceKnown = true;
    presenter.cursorRow = row;
    presenter.cursorColumn = column;
}

// One SGR with only the parts that differ from the pen; a full one, from a reset, the first time.
void SetPen(const CellLook& look) {
    std::string& frame = presenter.frame;
    const CellLook& pen = presenter.pen;
    if (!presenter.penKnown) {
        frame += "\x1b[0";  // SGR: reset, then blink, foreground and background
        if (look.blink) frame += ";5";
        AppendColour(";38;", look.foreground);
        AppendColour(";48;", look.background);
        frame += 'm';
    } else {
        const bool blinkChanges = look.blink != pen.blink;
        const bool foregroundChanges = !(look.foreground == pen.foreground);
        const bool backgroundChanges = !(look.background == pen.background);
        if (!blinkChanges && !foregroundChanges && !backgroundChanges) return;
        frame += "\x1b[";  // SGR: the changed parts of blink (5 on, 25 off), foreground, background
        const char* separator = "";
        if (blinkChanges) {
            frame += look.blink ? "5" : "25";
            separator = ";";
        }
        if (foregroundChanges) {
            frame += separator;
            AppendColour("38;", look.foreground);
            separator = ";";
        }
        if (backgroundChanges) {
            frame += separator;
            AppendColour("48;", look.background);
        }
        frame += 'm';
    }
    presenter.penKnown = true;
    presenter.pen = look;
}

void PutGlyph(int row, int column, const CellLook& look) {
    MoveCursor(row, column);
    SetPen(look);
    presenter.frame += Cp437Utf8(look.glyph);
    // Past the last column the terminal holds a pending wrap; the next glyph gets an explicit move,
    // so nothing ever wraps or scrolls.
    if (++presenter.cursorColumn >= presenter.terminalColumns) presenter.cursorPlaceKnown = false;
}

void Invalidate() {
    for (ShadowCell& cell : presenter.shadow) cell.painted = false;
    presenter.cursorPlaceKnown = false;
}

// Paints every cell of the terminal, beyond the emulated screen too, as a blank: spaces with an
// explicit background, not an erase, which terminals treat differently.
void ClearTerminal(const CellLook& blank) {
    for (int row = 0; row < presenter.terminalRows; ++row) {
        for (int column = 0; column < presenter.terminalColumns; ++column) PutGlyph(row, column, blank);
    }
    const std::size_t cells = static_cast<std::size_t>(presenter.rows * presenter.columns);
    for (std::size_t cell = 0; cell < cells; ++cell) presenter.shadow[cell] = {true, blank};
}

// Every cell written and blank in one attribute: the word of those cells, or -1.
int BlankScreenWord(const AdapterState& adapter, const std::uint8_t* memory, std::size_t cells) {
    const std::uint8_t attribute = memory[1];
    for (std::size_t cell = 0; cell < cells; ++cell) {
        const std::uint8_t character = memory[cell * 2];
        const bool blank = character == 0x20 || character == 0x00 || character == 0xFF;
        if (!adapter.cellWritten[cell] || !blank || memory[cell * 2 + 1] != attribute) return -1;
    }
    return MakeWord(attribute, 0x20);
}

void PresentCursor(const AdapterState& adapter) {
    const int row = adapter.cursorRow;
    const int column = adapter.cursorColumn;
    const bool onScreen = row < adapter.rows && column < adapter.columns && row < presenter.terminalRows &&
                          column < presenter.terminalColumns;
    const bool visible = (adapter.cursorShape & 0x2000) == 0 && onScreen;
    std::string& frame = presenter.frame;

    if (!visible && (presenter.cursorVisible || !presenter.cursorVisibilityKnown)) {
        frame += "\x1b[?25l";  // DECTCEM: hide the cursor
    }
    // A hidden cursor is still left where the emulated one is, or as near as the terminal allows.
    MoveCursor(std::min(row, presenter.terminalRows - 1), std::min(column, presenter.terminalColumns - 1));
    if (visible) {
        const CursorShape shape = ShapeOf(adapter.cursorShape);
        if (shape != presenter.cursorShape) {
            // DECSCUSR: blinking block (1) or blinking underline (3), as the VGA cursor blinks
            frame += shape == CursorShape::block ? "\x1b[1 q" : "\x1b[3 q";
            presenter.cursorShape = shape;
        }
        if (!presenter.cursorVisible || !presenter.cursorVisibilityKnown) {
            frame += "\x1b[?25h";  // DECTCEM: show the cursor
        }
    }
    presenter.cursorVisible = visible;
    presenter.cursorVisibilityKnown = true;
}

}  // namespace

void PresenterStart(const PresenterSetup& setup) {
    const AdapterState& adapter = VgaState();
    std::string frame;
    frame.swap(presenter.frame);
    presenter = PresenterState{};
    presenter.frame.swap(frame);
    presenter.output = setup.output;
    presenter.trueColour = setup.trueColour;
    presenter.synchronizedUpdate = setup.synchronizedUpdate;
    presenter.terminalRows = std::max(1, setup.terminalRows);
    presenter.terminalColumns = std::max(1, setup.terminalColumns);
    presenter.rows = adapter.rows;
    presenter.columns = adapter.columns;
    presenter.modeSetCount = adapter.modeSetCount;
    presenter.cursorPlaceKnown = setup.cursorRow >= 0 && setup.cursorRow < presenter.terminalRows &&
                                 setup.cursorColumn >= 0 && setup.cursorColumn < presenter.terminalColumns;
    presenter.cursorRow = setup.cursorRow;
    presenter.cursorColumn = setup.cursorColumn;
}

void PresenterResize(int terminalRows, int terminalColumns) {
    presenter.terminalRows = std::max(1, terminalRows);
    presenter.terminalColumns = std::max(1, terminalColumns);
    Invalidate();
}

void PresenterPresent() {
    const AdapterState& adapter = VgaState();
    std::string& frame = presenter.frame;
    frame.clear();

    if (adapter.rows != presenter.rows || adapter.columns != presenter.columns) {
        presenter.rows = adapter.rows;
        presenter.columns = adapter.columns;
        Invalidate();
    }
    const int columns = presenter.columns;
    const int rows = std::min(presenter.rows, static_cast<int>(kMaxCells) / std::max(1, columns));
    const std::size_t cells = static_cast<std::size_t>(rows * columns);
    const std::uint8_t* memory = VgaTextMemory();

    TermColour colours[16];
    for (std::uint8_t colour = 0; colour < 16; ++colour) colours[colour] = Resolve(VgaTextColour(colour));

    const int blankWord = BlankScreenWord(adapter, memory, cells);
    const bool modeSet = adapter.modeSetCount != presenter.modeSetCount;
    const bool cleared = blankWord >= 0 && !(presenter.screenWasBlank && presenter.blankWord == blankWord);
    presenter.modeSetCount = adapter.modeSetCount;
    presenter.screenWasBlank = blankWord >= 0;
    presenter.blankWord = static_cast<std::uint16_t>(blankWord >= 0 ? blankWord : 0);
    if (modeSet || cleared) {
        const std::uint8_t attribute = blankWord >= 0 ? HighByte(presenter.blankWord) : kModeSetAttribute;
        ClearTerminal(LookOf(0x20, attribute, colours));
    }

    const int visibleRows = std::min(rows, presenter.terminalRows);
    const int visibleColumns = std::min(columns, presenter.terminalColumns);
    for (int row = 0; row < visibleRows; ++row) {
        for (int column = 0; column < visibleColumns; ++column) {
            const std::size_t cell = static_cast<std::size_t>(row * columns + column);
            if (!adapter.cellWritten[cell]) continue;
            const CellLook look = LookOf(memory[cell * 2], memory[cell * 2 + 1], colours);
            ShadowCell& shadow = presenter.shadow[cell];
            if (shadow.painted && shadow.look == look) continue;
            PutGlyph(row, column, look);
            shadow = {true, look};
        }
    }

    // Without synchronized updates, keep the cursor out of sight while cells are painted.
    if (!frame.empty() && !presenter.synchronizedUpdate && presenter.cursorVisible) {
        frame.insert(0, "\x1b[?25l");  // DECTCEM: hide the cursor
        presenter.cursorVisible = false;
    }
    PresentCursor(adapter);

    if (frame.empty() || presenter.output.write == nullptr) return;
    if (presenter.synchronizedUpdate) {
        frame.insert(0, "\x1b[?2026h");  // begin synchronized update: the terminal holds the frame
        frame += "\x1b[?2026l";          // end synchronized update: the terminal shows it at once
    }
    presenter.output.write(presenter.output.user, frame.data(), frame.size());
}
