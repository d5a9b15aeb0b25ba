// The frame: what the adapter shows now against what the terminal shows (the shadow), the cells
// that changed painted in one write, and the clears, resizes and invalidations that make the
// shadow unknown. Each of the other files works on a record of its own, handed to it here:
//
//   presenter_cells.h     the shadow of what the terminal shows, and the frame's cells (ScreenCells)
//   presenter_buffer.cpp  the frame's bytes: one fixed buffer, written in pieces when it fills (FrameBuffer)
//   presenter_pen.cpp     the pen (SGR) and the cursor: moves, visibility, shape (TerminalPen)
//   presenter_band.cpp    moved bands of rows, moved by the terminal with insert/delete line
//   presenter_colour.cpp  DAC colour to terminal colour (pure)
//   presenter_mirror.cpp  the terminal's own colours following the DAC until the first clear (ColourMirror)
#include "host/presenter/presenter.h"

#include <algorithm>

#include "host/shared/escapes.h"
#include "host/presenter/presenter_band.h"
#include "host/presenter/presenter_buffer.h"
#include "host/presenter/presenter_cells.h"
#include "host/presenter/presenter_console.h"
#include "host/presenter/presenter_mirror.h"
#include "host/presenter/presenter_pen.h"
#include "platform/adapter.h"
#include "platform/text_mode.h"

namespace {

// A terminal reported larger than this on a side is taken as this large: no real terminal shows
// more, and a clear then costs at most a million cells whatever size a pty claims.
constexpr int kMaxTerminalSide = 1000;
constexpr std::uint8_t kModeSetAttribute = 0x07;   // a mode set blanks the screen in light grey on black
constexpr std::size_t kUnwrappedFrameBytes = 160;  // frames up to this size go without update marks

// What the frames are made for, and what the last ones showed; small enough to be reset by
// assignment. The terminal's pen and cursor, the cells, the frame's bytes and the terminal's
// colours are records of their own.
struct PresenterState {
    PresenterOutput output;
    PresenterClock clock;
    Charset charset;  // PresenterSetup's: the glyphs are made again from them
    bool lineDrawing = false;
    bool glyphMissing[256] = {};
    bool trueColour = true;
    bool synchronizedUpdate = false;
    bool deleteLineMoves = true;  // PresenterSetup's
    bool eraseClears = false;
    // The terminal size the area outside the emulated screen was last painted for: a terminal that
    // grew beyond it gets that area painted as the clear left it.
    int grownFromRows = 0;
    int grownFromColumns = 0;

    int rows = 0;  // emulated geometry the shadow describes
    int columns = 0;
    std::uint32_t modeSetCount = 0;  // the adapter's mode set count at the last frame
    std::uint64_t changeCount = 0;   // the adapter's change count at the last frame
    bool repaintDue = true;          // the next frame runs even if the adapter did not change
    bool screenWasBlank = false;     // the last frame's screen was all blanks of blankWord
    std::uint16_t blankWord = 0;
    // The look of the last clear of the whole terminal, once there was one: the terminal as the
    // program made it, where nothing else was painted since.
    bool clearKnown = false;
    CellLook clearLook;
    // The terminal's cells outside the emulated screen all show clearLook.
    bool outsideKnown = false;
};

PresenterState presenter;
TerminalPen terminal;
ColourMirror mirror;
ConsolePalette consolePalette;
// The two large records start all zeros, so they take no room in the program file.
ScreenCells cells;
FrameBuffer frame;

// The emulated screen as one frame paints it.
struct FrameScreen {
    int rows = 0;
    int columns = 0;
    int visibleRows = 0;  // the part the terminal shows
    int visibleColumns = 0;
    std::size_t cells = 0;
    const std::uint8_t* memory = nullptr;  // text memory: character, attribute
    TermColour colours[16];                // what text colours 0-15 show as on the terminal
};

CellLook LookOf(std::uint8_t character, std::uint8_t attribute, const TermColour colours[16]) {
    CellLook look;
    look.glyph = IsBlankGlyph(character) ? kBlankGlyph : character;
    look.blink = TextBlinks(attribute);
    look.foreground = colours[TextForeground(attribute)];
    look.background = colours[TextBackground(attribute)];
    return look;
}

int TerminalSide(int reported) { return std::clamp(reported, 1, kMaxTerminalSide); }

void SetTerminalSize(int rows, int columns) {
    terminal.rows = TerminalSide(rows);
    terminal.columns = TerminalSide(columns);
    terminal.cut = rows > kMaxTerminalSide || columns > kMaxTerminalSide;
}

void Invalidate() {
    for (ShadowCell& cell : cells.shadow) cell.painted = false;
    presenter.outsideKnown = false;
    presenter.repaintDue = true;
}

// What the terminal holds is no longer known: cells, pen, cursor; a clear cut short is done again.
void ForgetTerminal() {
    Invalidate();
    terminal.penKnown = false;
    terminal.cursorPlaceKnown = false;
    if (terminal.cursorVisibilityKnown) terminal.cursorMayBeHidden = true;
    terminal.cursorVisibilityKnown = false;
    terminal.cursorShape = CursorShape::unknown;
    terminal.lineDrawingKnown = false;
    presenter.screenWasBlank = false;
    presenter.grownFromRows = 0;  // the area outside the emulated screen is painted again too
    presenter.grownFromColumns = 0;
    MirrorForget(mirror);
    consolePalette.known = false;
}

// Paints the terminal's cells from (firstRow, firstColumn) on, of the rows from firstRow, as blanks
// of the clear: spaces with an explicit background, not an erase, which terminals treat differently.
void PaintBlanks(int firstRow, int firstColumn, const CellLook& blank) {
    for (int row = firstRow; row < terminal.rows; ++row) {
        PutBlanks(frame, terminal, row, firstColumn, terminal.columns - firstColumn, blank);
    }
}

// Paints every cell of the terminal, beyond the emulated screen too, as a blank: an erase in the
// blank's colours where the terminal erases in the current background, else spaces. The erase is
// the top row's, then the screen's from the second row: alacritty keeps a screen erased whole
// (ED 2) in its history, and tmux one erased from the top left corner.
void ClearTerminal(const CellLook& blank) {
    if (presenter.eraseClears) {
        MoveCursor(frame, terminal, 0, 0);
        SetPenForErase(frame, terminal, blank);
        FrameAppend(frame, esc::kEraseLineRight);
        if (terminal.rows > 1) {
            MoveCursor(frame, terminal, 1, 0);
            FrameAppend(frame, esc::kEraseBelow);
        }
    } else {
        PaintBlanks(0, 0, blank);
    }
    const std::size_t shadowCells = static_cast<std::size_t>(presenter.rows * presenter.columns);
    std::fill(cells.shadow, cells.shadow + shadowCells, ShadowCell{true, blank, ScreenKey(blank)});
    presenter.clearKnown = true;
    presenter.clearLook = blank;
    presenter.outsideKnown = true;
}

// After the terminal grew: what lies outside the emulated screen is painted as the clear left it,
// the new area with it (a terminal fills it with its own default background otherwise).
void PaintOutside(int rows, int columns) {
    const int screenRows = std::min(rows, terminal.rows);
    for (int row = 0; row < screenRows; ++row) {
        PutBlanks(frame, terminal, row, columns, terminal.columns - columns, presenter.clearLook);
    }
    PaintBlanks(screenRows, 0, presenter.clearLook);
    presenter.outsideKnown = true;
}

// Every cell written and blank in one attribute: the word of those cells, or -1.
int BlankScreenWord(const AdapterState& adapter, const std::uint8_t* memory, std::size_t cellCount) {
    const std::uint8_t attribute = memory[1];
    for (std::size_t cell = 0; cell < cellCount; ++cell) {
        const bool blank = IsBlankGlyph(memory[cell * 2]);
        if (!adapter.cellWritten[cell] || !blank || memory[cell * 2 + 1] != attribute) return -1;
    }
    return MakeWord(attribute, kBlankGlyph);
}

// The frame's step 1: the emulated screen as the frame sees it, its colours resolved through the
// palette and the DAC as they are now. A screen of another geometry makes the shadow unknown.
void ReadScreen(const AdapterState& adapter, FrameScreen& screen) {
    if (adapter.rows != presenter.rows || adapter.columns != presenter.columns) {
        presenter.rows = adapter.rows;
        presenter.columns = adapter.columns;
        Invalidate();
    }
    screen.columns = std::clamp(presenter.columns, 1, kMaxScreenColumns);
    screen.rows = std::clamp(presenter.rows, 0, kMaxScreenRows);
    screen.visibleRows = std::min(screen.rows, terminal.rows);
    screen.visibleColumns = std::min(screen.columns, terminal.columns);
    screen.cells = static_cast<std::size_t>(screen.rows * screen.columns);
    screen.memory = VgaTextMemory();
    for (std::uint8_t colour = 0; colour < 16; ++colour) {
        screen.colours[colour] =
            terminal.consoleColours ? ConsoleColour(colour) : TermColourOf(VgaTextColour(colour), presenter.trueColour);
    }
}

// Step 2: a mode set, or a screen blanked anew in one attribute, clears the whole terminal; else a
// terminal that grew gets its new area painted as the last clear left it. Gives whether it cleared.
bool ClearOrGrow(const AdapterState& adapter, const FrameScreen& screen) {
    const int blankWord = BlankScreenWord(adapter, screen.memory, screen.cells);
    const bool modeSet = adapter.modeSetCount != presenter.modeSetCount;
    const bool cleared = blankWord >= 0 && !(presenter.screenWasBlank && presenter.blankWord == blankWord);
    presenter.modeSetCount = adapter.modeSetCount;
    presenter.screenWasBlank = blankWord >= 0;
    presenter.blankWord = static_cast<std::uint16_t>(blankWord >= 0 ? blankWord : 0);
    const bool grown = terminal.rows > presenter.grownFromRows || terminal.columns > presenter.grownFromColumns;
    if (modeSet || cleared) {
        const std::uint8_t attribute = blankWord >= 0 ? HighByte(presenter.blankWord) : kModeSetAttribute;
        ClearTerminal(LookOf(kBlankGlyph, attribute, screen.colours));
    } else if (grown && presenter.clearKnown) {
        PaintOutside(screen.rows, screen.columns);
    }
    presenter.grownFromRows = terminal.rows;
    presenter.grownFromColumns = terminal.columns;
    return modeSet || cleared;
}

// Step 3: what each visible cell is to show.
void FillTarget(const FrameScreen& screen) {
    std::uint64_t packed[16];
    for (int colour = 0; colour < 16; ++colour) packed[colour] = PackedColour(screen.colours[colour]);
    for (int row = 0; row < screen.visibleRows; ++row) {
        for (int column = 0; column < screen.visibleColumns; ++column) {
            const std::size_t cell = static_cast<std::size_t>(row * screen.columns + column);
            const std::uint8_t attribute = screen.memory[cell * 2 + 1];
            const CellLook look = LookOf(screen.memory[cell * 2], attribute, screen.colours);
            cells.targetLook[cell] = look;
            cells.targetKey[cell] = ScreenKeyOf(look.glyph, look.blink, packed[TextForeground(attribute)],
                                                packed[TextBackground(attribute)]);
        }
    }
}

// Step 5, after a band move (step 4): every written cell whose look differs from the shadow's, and
// the rows the move uncovered, right of the emulated screen too.
void PaintChangedCells(const AdapterState& adapter, const FrameScreen& screen, const bool uncovered[kMaxScreenRows]) {
    for (int row = 0; row < screen.visibleRows; ++row) {
        for (int column = 0; column < screen.visibleColumns; ++column) {
            const std::size_t cell = static_cast<std::size_t>(row * screen.columns + column);
            if (!adapter.cellWritten[cell]) continue;
            const ShadowCell& old = cells.shadow[cell];
            if (old.painted && old.key == cells.targetKey[cell]) continue;
            Bridge(frame, terminal, cells, row, column, screen.columns);
            SetShadow(cells, cell, PutGlyph(frame, terminal, row, column, cells.targetLook[cell]));
        }
        // The move uncovered the row right of the emulated screen too: blanks as the clear left them.
        if (uncovered[row])
            PutBlanks(frame, terminal, row, screen.columns, terminal.columns - screen.columns, presenter.clearLook);
    }
}

// Gives whether the frame cleared the whole terminal.
bool PaintFrame(const AdapterState& adapter) {
    FrameScreen screen;
    ReadScreen(adapter, screen);
    const bool cleared = ClearOrGrow(adapter, screen);
    FillTarget(screen);
    bool uncovered[kMaxScreenRows] = {};
    const BandRoom room{screen.rows, screen.columns, presenter.deleteLineMoves, presenter.outsideKnown};
    // A terminal just cleared holds no row worth moving: every one is the clear's blank.
    const bool regionSet = !cleared && MoveBand(frame, terminal, cells, adapter, room, uncovered);
    PaintChangedCells(adapter, screen, uncovered);
    if (regionSet) EndBandMove(frame, terminal);
    return cleared;
}

// What the frame may begin with, once its size is known: the begin mark of a synchronized update
// for a large frame where the terminal has them, else the hiding of a visible cursor while cells
// are painted.
FrameOpenings OpeningsNow() {
    FrameOpenings openings;
    if (terminal.cursorVisible && terminal.cursorVisibilityKnown) {
        openings.small = esc::kCursorHide;
        openings.smallStates = kTermStateCursorHidden;
    }
    openings.large = presenter.synchronizedUpdate ? esc::kSynchronizedBegin : openings.small;
    openings.largeStates = presenter.synchronizedUpdate ? unsigned{kTermStateSynchronized} : openings.smallStates;
    return openings;
}

// Each glyph as the terminal's character set sends it, and whether G0 is switched for them.
void MakeGlyphs(bool lineDrawing) {
    presenter.lineDrawing = lineDrawing;
    terminal.glyphs = CharsetGlyphsOf(presenter.charset, lineDrawing);
    CharsetStandInFor(terminal.glyphs, presenter.glyphMissing);
    terminal.designates = lineDrawing && presenter.charset.kind == CharsetKind::eightBit;
}

}  // namespace

void PresenterStart(const PresenterSetup& setup) {
    const AdapterState& adapter = VgaState();
    presenter = PresenterState{};
    terminal = TerminalPen{};
    // The shadow starts all zeros (nothing painted); it is cleared only for a start after another
    // (the tests'), as touching all of it costs the program's first frame its pages.
    static bool started = false;
    if (started) std::fill(std::begin(cells.shadow), std::end(cells.shadow), ShadowCell{});
    started = true;
    presenter.output = setup.output;
    presenter.clock = setup.clock;
    presenter.trueColour = setup.trueColour;
    presenter.synchronizedUpdate = setup.synchronizedUpdate;
    presenter.deleteLineMoves = setup.deleteLineMoves;
    presenter.eraseClears = setup.eraseClears;
    terminal.cursorStyleKnown = setup.cursorStyleKnown;
    presenter.charset = setup.charset;
    std::copy(std::begin(setup.glyphMissing), std::end(setup.glyphMissing), std::begin(presenter.glyphMissing));
    MakeGlyphs(setup.lineDrawing);
    terminal.consoleColours = setup.linuxConsole;
    consolePalette = ConsolePalette{};
    SetTerminalSize(setup.terminalRows, setup.terminalColumns);
    presenter.grownFromRows = terminal.rows;
    presenter.grownFromColumns = terminal.columns;
    presenter.rows = adapter.rows;
    presenter.columns = adapter.columns;
    presenter.modeSetCount = adapter.modeSetCount;
    presenter.changeCount = adapter.changeCount;
    terminal.cursorPlaceKnown = setup.cursorRow >= 0 && setup.cursorRow < terminal.rows && setup.cursorColumn >= 0 &&
                                setup.cursorColumn < terminal.columns;
    terminal.cursorRow = setup.cursorRow;
    terminal.cursorColumn = setup.cursorColumn;
    mirror = ColourMirror{};
    MirrorStart(mirror, setup.terminalColours);
    FrameClear(frame);
}

void PresenterSetSynchronizedUpdate(bool known) { presenter.synchronizedUpdate = known; }

void PresenterSetLineDrawing(bool lineDrawing) {
    if (lineDrawing == presenter.lineDrawing || presenter.charset.kind != CharsetKind::eightBit) return;
    MakeGlyphs(lineDrawing);
    Invalidate();
}

void PresenterSetLinuxConsole() {
    if (terminal.consoleColours) return;
    terminal.consoleColours = true;
    consolePalette = ConsolePalette{};
    Invalidate();
}

void PresenterSetTerminalPath(bool trueColour, bool deleteLineMoves, bool eraseClears) {
    // Cells are told apart by the colour they show: those whose colour the new form shows
    // otherwise are painted again by the next frame, the rest stay.
    if (trueColour != presenter.trueColour) presenter.repaintDue = true;
    presenter.trueColour = trueColour;
    presenter.deleteLineMoves = deleteLineMoves;
    presenter.eraseClears = eraseClears;
}

void PresenterResize(int terminalRows, int terminalColumns) {
    SetTerminalSize(terminalRows, terminalColumns);
    presenter.grownFromRows = std::min(presenter.grownFromRows, terminal.rows);
    presenter.grownFromColumns = std::min(presenter.grownFromColumns, terminal.columns);
    Invalidate();
    terminal.cursorPlaceKnown = false;
}

void PresenterPresent() {
    const AdapterState& adapter = VgaState();
    // Nothing changed since the last frame: the terminal shows it all already.
    if (adapter.changeCount == presenter.changeCount && !presenter.repaintDue) return;
    presenter.changeCount = adapter.changeCount;
    presenter.repaintDue = false;
    // Hidden until the frame shows it.
    FrameBegin(frame, presenter.output, OpeningsNow(), PresenterLeftStates() & kTermStateCursorHidden);

    // The console's palette first, as the VGA's DAC changes at the retrace before the frame shows.
    if (terminal.consoleColours) ConsolePaletteFrame(consolePalette, frame);
    const std::uint64_t nowUs = presenter.clock.nowUs != nullptr ? presenter.clock.nowUs(presenter.clock.user) : 0;
    MirrorFrame(mirror, frame, PaintFrame(adapter), nowUs);
    if (MirrorWaiting(mirror)) presenter.repaintDue = true;  // the next frame runs for it
    // A frame the size of one row (a line scrolled in) goes out as it is: one write that small reaches
    // the screen whole, and the marks would cost more than the rest of such a frame.
    if (FrameSize(frame) > 0) FrameOpen(frame, FrameSize(frame) > kUnwrappedFrameBytes);
    if ((frame.openedStates & kTermStateCursorHidden) != 0) terminal.cursorVisible = false;
    PresentCursor(frame, terminal, adapter);
    if ((frame.openedStates & kTermStateSynchronized) != 0) FrameAppend(frame, esc::kSynchronizedEnd);
    FrameEnd(frame);
}

void PresenterInvalidate() { ForgetTerminal(); }

unsigned PresenterLeftStates() {
    unsigned states = 0;
    if (terminal.attributesSent) states |= kTermStateAttributes;
    if (terminal.cursorVisibilityKnown ? !terminal.cursorVisible : terminal.cursorMayBeHidden) {
        states |= kTermStateCursorHidden;
    }
    if (terminal.cursorStyleSent) states |= kTermStateCursorStyle;
    if (terminal.lineDrawingSent) states |= kTermStateLineDrawing;
    if (consolePalette.changed) states |= kTermStateConsolePalette;
    if (mirror.coloursChanged) states |= kTermStateColours;
    // A piece of a frame written before its end leaves on the terminal what the frame holds.
    if (frame.building) states |= frame.heldStates;
    return states;
}

unsigned PresenterFrameStates() { return frame.heldStates & ~PresenterLeftStates(); }
