// The frame: what the adapter shows now against what the terminal shows (the shadow), the cells
// that changed painted in one write, and the clears, resizes and invalidations that make the
// shadow unknown. The pen and cursor (presenter_pen.cpp), band moves (presenter_band.cpp) and the
// frame's bytes (presenter_buffer.cpp) are their own files.
#include "host/presenter.h"

#include <algorithm>

#include "host/escapes.h"
#include "host/presenter_internal.h"
#include "platform/adapter.h"

PresenterState presenter;
ShadowCell shadow[kMaxScreenCells];
FrameCells target;

namespace {

constexpr std::uint8_t kModeSetAttribute = 0x07;  // a mode set blanks the screen in light grey on black
constexpr std::size_t kUnwrappedFrameBytes = 160;  // frames up to this size go without update marks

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
    presenter.terminalRows = TerminalSide(rows);
    presenter.terminalColumns = TerminalSide(columns);
    presenter.terminalCut = rows > kMaxTerminalSide || columns > kMaxTerminalSide;
}

void Invalidate() {
    for (ShadowCell& cell : shadow) cell.painted = false;
    presenter.outsideKnown = false;
    presenter.repaintDue = true;
}

// What the terminal holds is no longer known: cells, pen, cursor; a clear cut short is done again.
void ForgetTerminal() {
    Invalidate();
    presenter.penKnown = false;
    presenter.cursorPlaceKnown = false;
    if (presenter.cursorVisibilityKnown) presenter.cursorMayBeHidden = true;
    presenter.cursorVisibilityKnown = false;
    presenter.cursorShape = CursorShape::unknown;
    presenter.screenWasBlank = false;
    presenter.grownFromRows = 0;  // the area outside the emulated screen is painted again too
    presenter.grownFromColumns = 0;
    MirrorForget();
}

// Paints the terminal's cells from (firstRow, firstColumn) on, of the rows from firstRow, as blanks
// of the clear: spaces with an explicit background, not an erase, which terminals treat differently.
void PaintBlanks(int firstRow, int firstColumn, const CellLook& blank) {
    for (int row = firstRow; row < presenter.terminalRows; ++row) {
        for (int column = firstColumn; column < presenter.terminalColumns; ++column) PutGlyph(row, column, blank);
    }
}

// Paints every cell of the terminal, beyond the emulated screen too, as a blank: an erase in the
// blank's colours where the terminal erases in the current background, else spaces. The erase is
// the top row's, then the screen's from the second row: alacritty keeps a screen erased whole
// (ED 2) in its history, and tmux one erased from the top left corner.
void ClearTerminal(const CellLook& blank) {
    if (presenter.eraseClears) {
        MoveCursor(0, 0);
        SetPenForErase(blank);
        FrameAppend(esc::kEraseLineRight);
        if (presenter.terminalRows > 1) {
            MoveCursor(1, 0);
            FrameAppend(esc::kEraseBelow);
        }
    } else {
        PaintBlanks(0, 0, blank);
    }
    const std::size_t cells = static_cast<std::size_t>(presenter.rows * presenter.columns);
    for (std::size_t cell = 0; cell < cells; ++cell) SetShadow(cell, blank);
    presenter.clearKnown = true;
    presenter.clearLook = blank;
    presenter.outsideKnown = true;
}

// After the terminal grew: what lies outside the emulated screen is painted as the clear left it,
// the new area with it (a terminal fills it with its own default background otherwise).
void PaintOutside(int rows, int columns) {
    const int screenRows = std::min(rows, presenter.terminalRows);
    for (int row = 0; row < screenRows; ++row) {
        for (int column = columns; column < presenter.terminalColumns; ++column) {
            PutGlyph(row, column, presenter.clearLook);
        }
    }
    PaintBlanks(screenRows, 0, presenter.clearLook);
    presenter.outsideKnown = true;
}

// Every cell written and blank in one attribute: the word of those cells, or -1.
int BlankScreenWord(const AdapterState& adapter, const std::uint8_t* memory, std::size_t cells) {
    const std::uint8_t attribute = memory[1];
    for (std::size_t cell = 0; cell < cells; ++cell) {
        const bool blank = IsBlankGlyph(memory[cell * 2]);
        if (!adapter.cellWritten[cell] || !blank || memory[cell * 2 + 1] != attribute) return -1;
    }
    return MakeWord(attribute, kBlankGlyph);
}

// Gives whether the frame cleared the whole terminal.
bool PaintFrame(const AdapterState& adapter) {
    if (adapter.rows != presenter.rows || adapter.columns != presenter.columns) {
        presenter.rows = adapter.rows;
        presenter.columns = adapter.columns;
        Invalidate();
    }
    const int columns = std::clamp(presenter.columns, 1, kMaxScreenColumns);
    const int rows = std::clamp(presenter.rows, 0, kMaxScreenRows);
    const std::size_t cells = static_cast<std::size_t>(rows * columns);
    const std::uint8_t* memory = VgaTextMemory();

    TermColour colours[16];
    for (std::uint8_t colour = 0; colour < 16; ++colour) {
        colours[colour] = TermColourOf(VgaTextColour(colour), presenter.trueColour);
    }

    const int blankWord = BlankScreenWord(adapter, memory, cells);
    const bool modeSet = adapter.modeSetCount != presenter.modeSetCount;
    const bool cleared = blankWord >= 0 && !(presenter.screenWasBlank && presenter.blankWord == blankWord);
    presenter.modeSetCount = adapter.modeSetCount;
    presenter.screenWasBlank = blankWord >= 0;
    presenter.blankWord = static_cast<std::uint16_t>(blankWord >= 0 ? blankWord : 0);
    const bool grown = presenter.terminalRows > presenter.grownFromRows ||
                       presenter.terminalColumns > presenter.grownFromColumns;
    if (modeSet || cleared) {
        const std::uint8_t attribute = blankWord >= 0 ? HighByte(presenter.blankWord) : kModeSetAttribute;
        ClearTerminal(LookOf(kBlankGlyph, attribute, colours));
    } else if (grown && presenter.clearKnown) {
        PaintOutside(rows, columns);
    }
    presenter.grownFromRows = presenter.terminalRows;
    presenter.grownFromColumns = presenter.terminalColumns;

    const int visibleRows = std::min(rows, presenter.terminalRows);
    const int visibleColumns = std::min(columns, presenter.terminalColumns);
    for (int row = 0; row < visibleRows; ++row) {
        for (int column = 0; column < visibleColumns; ++column) {
            const std::size_t cell = static_cast<std::size_t>(row * columns + column);
            target.look[cell] = LookOf(memory[cell * 2], memory[cell * 2 + 1], colours);
            target.key[cell] = ScreenKey(target.look[cell]);
        }
    }

    bool uncovered[kMaxScreenRows] = {};
    MoveBand(adapter, rows, columns, uncovered);

    for (int row = 0; row < visibleRows; ++row) {
        for (int column = 0; column < visibleColumns; ++column) {
            const std::size_t cell = static_cast<std::size_t>(row * columns + column);
            if (!adapter.cellWritten[cell]) continue;
            const ShadowCell& old = shadow[cell];
            if (old.painted && old.key == target.key[cell]) continue;
            Bridge(row, column, columns);
            SetShadow(cell, PutGlyph(row, column, target.look[cell]));
        }
        // The move uncovered the row right of the emulated screen too: blanks as the clear left them.
        if (uncovered[row]) {
            for (int column = columns; column < presenter.terminalColumns; ++column) {
                PutGlyph(row, column, presenter.clearLook);
            }
        }
    }
    EndBandMove();
    return modeSet || cleared;
}

}  // namespace

const char* OpenFrame(bool large) {
    if (presenter.synchronizedUpdate && large) {
        presenter.frameStates |= kTermStateSynchronized;
        return esc::kSynchronizedBegin;
    }
    // Without synchronized updates, the cursor is kept out of sight while cells are painted.
    if (presenter.cursorVisible && presenter.cursorVisibilityKnown) {
        presenter.cursorVisible = false;
        presenter.frameStates |= kTermStateCursorHidden;
        return esc::kCursorHide;
    }
    return "";
}

void PresenterStart(const PresenterSetup& setup) {
    const AdapterState& adapter = VgaState();
    presenter = PresenterState{};
    std::fill(std::begin(shadow), std::end(shadow), ShadowCell{});
    presenter.output = setup.output;
    presenter.trueColour = setup.trueColour;
    presenter.synchronizedUpdate = setup.synchronizedUpdate;
    presenter.deleteLineMoves = setup.deleteLineMoves;
    presenter.eraseClears = setup.eraseClears;
    presenter.cursorStyleKnown = setup.cursorStyleKnown;
    SetTerminalSize(setup.terminalRows, setup.terminalColumns);
    presenter.grownFromRows = presenter.terminalRows;
    presenter.grownFromColumns = presenter.terminalColumns;
    presenter.rows = adapter.rows;
    presenter.columns = adapter.columns;
    presenter.modeSetCount = adapter.modeSetCount;
    presenter.changeCount = adapter.changeCount;
    presenter.cursorPlaceKnown = setup.cursorRow >= 0 && setup.cursorRow < presenter.terminalRows &&
                                 setup.cursorColumn >= 0 && setup.cursorColumn < presenter.terminalColumns;
    presenter.cursorRow = setup.cursorRow;
    presenter.cursorColumn = setup.cursorColumn;
    MirrorStart(setup.terminalColours);
}

void PresenterSetSynchronizedUpdate(bool known) { presenter.synchronizedUpdate = known; }

void PresenterResize(int terminalRows, int terminalColumns) {
    SetTerminalSize(terminalRows, terminalColumns);
    presenter.grownFromRows = std::min(presenter.grownFromRows, presenter.terminalRows);
    presenter.grownFromColumns = std::min(presenter.grownFromColumns, presenter.terminalColumns);
    Invalidate();
    presenter.cursorPlaceKnown = false;
}

void PresenterPresent() {
    const AdapterState& adapter = VgaState();
    // Nothing changed since the last frame: the terminal shows it all already.
    if (adapter.changeCount == presenter.changeCount && !presenter.repaintDue) return;
    presenter.changeCount = adapter.changeCount;
    presenter.repaintDue = false;
    presenter.frameStates = PresenterLeftStates() & kTermStateCursorHidden;  // hidden until the frame shows it
    presenter.inFrame = true;
    FrameBegin();

    MirrorFrame(PaintFrame(adapter));
    // A frame the size of one row (a line scrolled in) goes out as it is: one write that small reaches
    // the screen whole, and the marks would cost more than the rest of such a frame.
    if (FrameSize() > 0) FrameOpen(FrameSize() > kUnwrappedFrameBytes);
    PresentCursor(adapter);
    if ((presenter.frameStates & kTermStateSynchronized) != 0) FrameAppend(esc::kSynchronizedEnd);
    FrameEnd();

    presenter.inFrame = false;
    if (presenter.invalidateDue) {
        presenter.invalidateDue = false;
        ForgetTerminal();
    }
}

void PresenterInvalidate() {
    // From inside a frame's write (a write given up): the rest of the frame still goes out as built,
    // and what it leaves is forgotten at its end.
    if (presenter.inFrame) {
        presenter.invalidateDue = true;
        return;
    }
    ForgetTerminal();
}

unsigned PresenterLeftStates() {
    unsigned states = 0;
    if (presenter.attributesSent) states |= kTermStateAttributes;
    if (presenter.cursorVisibilityKnown ? !presenter.cursorVisible : presenter.cursorMayBeHidden) {
        states |= kTermStateCursorHidden;
    }
    if (presenter.cursorStyleSent) states |= kTermStateCursorStyle;
    if (presenter.coloursChanged) states |= kTermStateColours;
    return states;
}

unsigned PresenterFrameStates() { return presenter.frameStates & ~PresenterLeftStates(); }
