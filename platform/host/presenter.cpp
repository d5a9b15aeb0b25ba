#include "platform/host/presenter.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <string>

#include "platform/adapter.h"
#include "platform/host/cp437.h"

namespace {

constexpr std::size_t kMaxCells = kTextWindowBytes / 2;
constexpr std::uint8_t kModeSetAttribute = 0x07;  // a mode set blanks the screen in light grey on black
constexpr std::uint8_t kBlankGlyph = 0x20;
// Band moves are looked for on screens of up to this many rows (the text modes have 25, 43 or 50).
constexpr int kMaxBandRows = 64;
// What setting, scrolling and resetting a scroll region costs, counted in cells painted instead.
constexpr int kBandCostCells = 8;
// Unchanged cells between two changed ones are painted again, rather than skipped with a cursor
// move, when that takes fewer bytes; a gap longer than this is always skipped.
constexpr int kMaxBridgeCells = 8;
constexpr std::size_t kUnwrappedFrameBytes = 160;  // frames up to this size go without update marks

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
    std::uint64_t key = 0;  // ScreenKey(look)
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
    // The terminal's cells right of the emulated screen all show outsideLook (after a clear of the
    // whole terminal); unknown while they show the terminal as found.
    bool outsideKnown = false;
    CellLook outsideLook;

    // The terminal as the frames so far have left it.
    bool penKnown = false;  // the SGR state is `pen` (its glyph unused); unknown before the first frame
    CellLook pen;
    bool cursorPlaceKnown = false;
    int cursorRow = 0;
    int cursorColumn = 0;
    bool wrapPending = false;  // a glyph went into the last column: the terminal waits to wrap
    bool cursorVisibilityKnown = false;
    bool cursorVisible = false;
    CursorShape cursorShape = CursorShape::unknown;

    unsigned frameStates = 0;  // PresenterTermState bits the frame being written holds until its end

    std::string frame;  // the frame being built, kept to reuse its storage
};

PresenterState presenter;

// What the current frame is to show, rebuilt by every frame (so kept out of the state record).
struct FrameCells {
    CellLook look[kMaxCells];
    std::uint64_t key[kMaxCells] = {};  // ScreenKey(look)
};
FrameCells target;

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
    look.glyph = (character == 0x00 || character == 0xFF) ? kBlankGlyph : character;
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

// What a cell shows, as one number. A blank shows only its background: its foreground and blink
// are left out, so a cell that stays blank is not painted again when only those change.
std::uint64_t ScreenKey(const CellLook& look) {
    const auto pack = [](const TermColour& colour) {
        return std::uint64_t{colour.rgb.red} << 16 | std::uint64_t{colour.rgb.green} << 8 | colour.rgb.blue;
    };
    const std::uint64_t background = pack(look.background);
    if (look.glyph == kBlankGlyph) return std::uint64_t{kBlankGlyph} << 56 | background;
    return std::uint64_t{look.glyph} << 56 | std::uint64_t{look.blink} << 48 | pack(look.foreground) << 24 | background;
}

int DigitCount(int value) {
    int digits = 1;
    for (; value >= 10; value /= 10) ++digits;
    return digits;
}

void PlaceCursor(int row, int column) {
    presenter.cursorPlaceKnown = true;
    presenter.cursorRow = row;
    presenter.cursorColumn = column;
    presenter.wrapPending = false;
}

// The cheapest move there: none, a carriage return, a forward move on the same row, or CUP.
void MoveCursor(int row, int column) {
    std::string& frame = presenter.frame;
    const bool sameRow = presenter.cursorPlaceKnown && presenter.cursorRow == row;
    if (sameRow && !presenter.wrapPending && presenter.cursorColumn == column) return;
    if (sameRow && column == 0) {
        frame += '\r';  // CR: to the row's first column, dropping a pending wrap
        PlaceCursor(row, column);
        return;
    }
    const int cupBytes = 3 + DigitCount(row + 1) + (column > 0 ? 1 + DigitCount(column + 1) : 0);
    const int distance = column - presenter.cursorColumn;
    if (sameRow && !presenter.wrapPending && distance > 0 && 3 + (distance > 1 ? DigitCount(distance) : 0) < cupBytes) {
        frame += "\x1b[";  // CUF: forward by distance columns (1 when left out)
        if (distance > 1) AppendNumber(distance);
        frame += 'C';
        PlaceCursor(row, column);
        return;
    }
    frame += "\x1b[";  // CUP: cursor to row;column, both from 1, the column left out when 1
    AppendNumber(row + 1);
    if (column > 0) {
        frame += ';';
        AppendNumber(column + 1);
    }
    frame += 'H';
    PlaceCursor(row, column);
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

// True when the pen already paints the cell as it should look, so no SGR is needed for it.
bool PenFits(const CellLook& look) {
    const CellLook& pen = presenter.pen;
    if (!presenter.penKnown || !(pen.background == look.background)) return false;
    return look.glyph == kBlankGlyph || (pen.blink == look.blink && pen.foreground == look.foreground);
}

void AdvanceCursor() {
    // Past the last column the terminal holds a pending wrap; the next glyph gets an explicit move,
    // so nothing ever wraps or scrolls.
    if (presenter.cursorColumn + 1 >= presenter.terminalColumns) {
        presenter.wrapPending = true;
    } else {
        ++presenter.cursorColumn;
    }
}

// Paints one cell; gives the look it was painted with. A blank keeps the pen's foreground and
// blink, which it does not show, so painting it never changes them.
CellLook PutGlyph(int row, int column, const CellLook& look) {
    CellLook painted = look;
    if (look.glyph == kBlankGlyph && presenter.penKnown) {
        painted.foreground = presenter.pen.foreground;
        painted.blink = presenter.pen.blink;
    }
    MoveCursor(row, column);
    SetPen(painted);
    presenter.frame += Cp437Utf8(painted.glyph);
    AdvanceCursor();
    return painted;
}

void SetShadow(std::size_t cell, const CellLook& look) { presenter.shadow[cell] = {true, look, ScreenKey(look)}; }

// Before painting (row, column): when the cursor stands a few cells to its left on the same row and
// those unchanged cells can be painted again with the pen as it is in fewer bytes than a move
// takes, paints them again.
void Bridge(int row, int column, int columns) {
    if (!presenter.cursorPlaceKnown || presenter.wrapPending || presenter.cursorRow != row) return;
    const int gap = column - presenter.cursorColumn;
    if (gap <= 0 || gap > kMaxBridgeCells) return;
    const std::size_t first = static_cast<std::size_t>(row * columns + presenter.cursorColumn);
    const std::size_t moveBytes = gap > 1 ? 3 + static_cast<std::size_t>(DigitCount(gap)) : 3;  // CUF
    std::size_t bytes = 0;
    for (std::size_t cell = first; cell < first + static_cast<std::size_t>(gap); ++cell) {
        const ShadowCell& shadow = presenter.shadow[cell];
        if (!shadow.painted || !PenFits(shadow.look)) return;
        bytes += std::strlen(Cp437Utf8(shadow.look.glyph));
    }
    if (bytes >= moveBytes) return;
    for (std::size_t cell = first; cell < first + static_cast<std::size_t>(gap); ++cell) {
        presenter.frame += Cp437Utf8(presenter.shadow[cell].look.glyph);
    }
    presenter.cursorColumn = column;
}

void Invalidate() {
    for (ShadowCell& cell : presenter.shadow) cell.painted = false;
    presenter.cursorPlaceKnown = false;
    presenter.outsideKnown = false;
    // A lost frame or a stop (whose restore reset them) leaves the pen and the cursor unknown too.
    presenter.penKnown = false;
    presenter.cursorVisibilityKnown = false;
    presenter.cursorShape = CursorShape::unknown;
}

// Paints every cell of the terminal, beyond the emulated screen too, as a blank: spaces with an
// explicit background, not an erase, which terminals treat differently.
void ClearTerminal(const CellLook& blank) {
    for (int row = 0; row < presenter.terminalRows; ++row) {
        for (int column = 0; column < presenter.terminalColumns; ++column) PutGlyph(row, column, blank);
    }
    const std::size_t cells = static_cast<std::size_t>(presenter.rows * presenter.columns);
    for (std::size_t cell = 0; cell < cells; ++cell) SetShadow(cell, blank);
    presenter.outsideKnown = true;
    presenter.outsideLook = blank;
}

// A band of whole rows that moved: the scroll region's rows top to bottom, and how far its content
// moved (up when positive, down when negative).
struct BandMove {
    int top = 0;
    int bottom = 0;
    int shift = 0;
    int savedCells = 0;  // cells that need not be painted when the terminal moves the band
};

// Rows compared by a hash of their cells' keys first, then cell by cell.
struct RowSummaries {
    bool newComplete[kMaxBandRows] = {};  // every cell of the row written by the program
    bool oldComplete[kMaxBandRows] = {};  // every cell of the row painted on the terminal
    std::uint64_t newHash[kMaxBandRows] = {};
    std::uint64_t oldHash[kMaxBandRows] = {};
    int changedCells[kMaxBandRows] = {};  // cells the cell diff would paint
};

std::uint64_t MixKey(std::uint64_t hash, std::uint64_t key) {
    hash ^= key + 0x9E3779B97F4A7C15u + (hash << 6) + (hash >> 2);
    return hash;
}

void Summarize(const AdapterState& adapter, int rows, int columns, RowSummaries& summary) {
    for (int row = 0; row < rows; ++row) {
        bool newComplete = true;
        bool oldComplete = true;
        std::uint64_t newHash = 0;
        std::uint64_t oldHash = 0;
        int changed = 0;
        for (int column = 0; column < columns; ++column) {
            const std::size_t cell = static_cast<std::size_t>(row * columns + column);
            const ShadowCell& shadow = presenter.shadow[cell];
            const bool written = adapter.cellWritten[cell];
            newComplete = newComplete && written;
            oldComplete = oldComplete && shadow.painted;
            newHash = MixKey(newHash, target.key[cell]);
            oldHash = MixKey(oldHash, shadow.key);
            if (written && (!shadow.painted || shadow.key != target.key[cell])) ++changed;
        }
        summary.newComplete[row] = newComplete;
        summary.oldComplete[row] = oldComplete;
        summary.newHash[row] = newHash;
        summary.oldHash[row] = oldHash;
        summary.changedCells[row] = changed;
    }
}

// The new row shows what the terminal shows on the old one now.
bool RowMatches(const RowSummaries& summary, int newRow, int oldRow, int columns) {
    if (!summary.newComplete[newRow] || !summary.oldComplete[oldRow]) return false;
    if (summary.newHash[newRow] != summary.oldHash[oldRow]) return false;
    const std::size_t newFirst = static_cast<std::size_t>(newRow * columns);
    const std::size_t oldFirst = static_cast<std::size_t>(oldRow * columns);
    for (std::size_t column = 0; column < static_cast<std::size_t>(columns); ++column) {
        if (target.key[newFirst + column] != presenter.shadow[oldFirst + column].key) return false;
    }
    return true;
}

// Weighs the band whose rows first to last (new rows) came from `shift` rows below (shift > 0) or
// above: the cells it spares minus the rows it uncovers, which are painted whole.
void Weigh(const RowSummaries& summary, int first, int last, int shift, int columns, BandMove& best) {
    const int top = shift > 0 ? first : first + shift;
    const int bottom = shift > 0 ? last + shift : last;
    const int firstUncovered = shift > 0 ? last + 1 : top;
    const int lastUncovered = shift > 0 ? bottom : first - 1;
    const int outsideCells = presenter.terminalColumns - columns;
    int saved = -kBandCostCells;
    for (int row = first; row <= last; ++row) saved += summary.changedCells[row];
    for (int row = firstUncovered; row <= lastUncovered; ++row) {
        if (!summary.newComplete[row]) return;  // an uncovered row must be painted whole
        saved -= columns - summary.changedCells[row] + outsideCells;
    }
    if (saved > best.savedCells) best = {top, bottom, shift, saved};
}

// The band move that spares the most painting, if one spares any. Only where the terminal holds the
// whole emulated screen, and right of it only blanks of one look (or nothing), since a terminal
// scroll moves whole terminal rows. A band is never scrolled up from the top row: some terminals
// would keep the lines that leave it in their scrollback.
BandMove FindBandMove(const AdapterState& adapter, int rows, int columns) {
    BandMove best;
    if (rows < 2 || rows > kMaxBandRows || presenter.terminalRows < rows || presenter.terminalColumns < columns ||
        (presenter.terminalColumns > columns && !presenter.outsideKnown)) {
        return best;
    }
    static RowSummaries summary;
    Summarize(adapter, rows, columns, summary);
    for (int shift = 1; shift < rows - 1; ++shift) {
        // Up: new row r shows old row r + shift, for r from 1.
        for (int row = 1, first = -1; row <= rows - shift; ++row) {
            const bool matches = row < rows - shift && RowMatches(summary, row, row + shift, columns);
            if (matches && first < 0) first = row;
            if (!matches && first >= 0) {
                Weigh(summary, first, row - 1, shift, columns, best);
                first = -1;
            }
        }
        // Down: new row r shows old row r - shift.
        for (int row = shift, first = -1; row <= rows; ++row) {
            const bool matches = row < rows && RowMatches(summary, row, row - shift, columns);
            if (matches && first < 0) first = row;
            if (!matches && first >= 0) {
                Weigh(summary, first, row - 1, -shift, columns, best);
                first = -1;
            }
        }
    }
    return best;
}

// Lets the terminal move the band, moves the shadow with it, and marks the uncovered rows as not
// painted, so the cell diff paints them whole.
void ScrollBand(const BandMove& band, int columns, bool uncovered[]) {
    std::string& frame = presenter.frame;
    frame += "\x1b[";  // DECSTBM: scroll region rows top;bottom, from 1, the bottom left out when last
    AppendNumber(band.top + 1);
    if (band.bottom + 1 < presenter.terminalRows) {
        frame += ';';
        AppendNumber(band.bottom + 1);
    }
    frame += 'r';
    const int lines = band.shift > 0 ? band.shift : -band.shift;
    frame += "\x1b[";  // SU (S): scroll the region up by lines; SD (T): down; 1 when left out
    if (lines > 1) AppendNumber(lines);
    frame += band.shift > 0 ? 'S' : 'T';
    frame += "\x1b[r";  // DECSTBM reset: the whole screen scrolls again; the cursor goes home
    presenter.cursorPlaceKnown = false;
    presenter.frameStates |= kTermStateScrollRegion;

    const auto rowAt = [columns](int row) { return presenter.shadow + static_cast<std::ptrdiff_t>(row * columns); };
    const std::size_t rowCells = static_cast<std::size_t>(columns);
    if (band.shift > 0) {
        for (int row = band.top; row + lines <= band.bottom; ++row) std::copy_n(rowAt(row + lines), rowCells, rowAt(row));
        for (int row = band.bottom - lines + 1; row <= band.bottom; ++row) uncovered[row] = true;
    } else {
        for (int row = band.bottom; row - lines >= band.top; --row) std::copy_n(rowAt(row - lines), rowCells, rowAt(row));
        for (int row = band.top; row < band.top + lines; ++row) uncovered[row] = true;
    }
    for (int row = band.top; row <= band.bottom; ++row) {
        if (!uncovered[row]) continue;
        for (std::size_t cell = 0; cell < rowCells; ++cell) rowAt(row)[cell].painted = false;
    }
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
    presenter.frameStates = 0;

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
        ClearTerminal(LookOf(kBlankGlyph, attribute, colours));
    }

    const int visibleRows = std::min(rows, presenter.terminalRows);
    const int visibleColumns = std::min(columns, presenter.terminalColumns);
    for (int row = 0; row < visibleRows; ++row) {
        for (int column = 0; column < visibleColumns; ++column) {
            const std::size_t cell = static_cast<std::size_t>(row * columns + column);
            target.look[cell] = LookOf(memory[cell * 2], memory[cell * 2 + 1], colours);
            target.key[cell] = ScreenKey(target.look[cell]);
        }
    }

    bool uncovered[kMaxBandRows] = {};
    const BandMove band = FindBandMove(adapter, rows, columns);
    if (band.shift != 0) ScrollBand(band, columns, uncovered);

    for (int row = 0; row < visibleRows; ++row) {
        for (int column = 0; column < visibleColumns; ++column) {
            const std::size_t cell = static_cast<std::size_t>(row * columns + column);
            if (!adapter.cellWritten[cell]) continue;
            const ShadowCell& shadow = presenter.shadow[cell];
            if (shadow.painted && shadow.key == target.key[cell]) continue;
            Bridge(row, column, columns);
            SetShadow(cell, PutGlyph(row, column, target.look[cell]));
        }
        // The scroll uncovered the row right of the emulated screen too: blanks as the clear left them.
        if (row < kMaxBandRows && uncovered[row]) {
            for (int column = columns; column < presenter.terminalColumns; ++column) {
                PutGlyph(row, column, presenter.outsideLook);
            }
        }
    }

    // A frame the size of one row (a line scrolled in) goes out as it is: one write that small reaches
    // the screen whole, and the marks would cost more than the rest of such a frame.
    const bool wrap = presenter.synchronizedUpdate && frame.size() > kUnwrappedFrameBytes;
    // Without synchronized updates, keep the cursor out of sight while cells are painted.
    if (!frame.empty() && !wrap && presenter.cursorVisible) {
        frame.insert(0, "\x1b[?25l");  // DECTCEM: hide the cursor
        presenter.cursorVisible = false;
    }
    PresentCursor(adapter);

    if (frame.empty() || presenter.output.write == nullptr) return;
    if (wrap) {
        frame.insert(0, "\x1b[?2026h");  // begin synchronized update: the terminal holds the frame
        frame += "\x1b[?2026l";          // end synchronized update: the terminal shows it at once
        presenter.frameStates |= kTermStateSynchronized;
    }
    presenter.output.write(presenter.output.user, frame.data(), frame.size());
}

void PresenterInvalidate() { Invalidate(); }

unsigned PresenterLeftStates() {
    unsigned states = 0;
    if (presenter.penKnown) states |= kTermStateAttributes;
    if (presenter.cursorVisibilityKnown && !presenter.cursorVisible) states |= kTermStateCursorHidden;
    if (presenter.cursorShape != CursorShape::unknown) states |= kTermStateCursorStyle;
    return states;
}

unsigned PresenterFrameStates() { return presenter.frameStates | kTermStateCursorHidden | kTermStateAttributes; }
