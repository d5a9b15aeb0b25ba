#pragma once
// What the presenter's files share, for them alone: the shadow of what the terminal shows, the pen
// and cursor as the frames left them, and the frame being built.
//
//   presenter.cpp         the frame: what changed, the clear, the resize, the public operations
//   presenter_buffer.cpp  the frame's bytes: one fixed buffer, written in pieces when it fills
//   presenter_pen.cpp     the pen (SGR) and the cursor: moves, visibility, shape
//   presenter_band.cpp    moved bands of rows, moved by the terminal with insert/delete line
//   presenter_colour.cpp  DAC colour to terminal colour (pure)
//   presenter_mirror.cpp  the terminal's own colours following the DAC until the first clear
#include <cstddef>
#include <cstdint>

#include "host/presenter.h"
#include "host/presenter_colour.h"
#include "platform/adapter.h"
#include "platform/text_mode.h"

// The largest emulated screen: 80 columns by 50 rows (the 8x8 font on 400 scan lines).
constexpr int kMaxScreenRows = 50;
constexpr int kMaxScreenColumns = 80;
constexpr std::size_t kMaxScreenCells = std::size_t{kMaxScreenRows} * kMaxScreenColumns;
// A terminal reported larger than this on a side is taken as this large: no real terminal shows
// more, and a clear then costs at most a million cells whatever size a pty claims.
constexpr int kMaxTerminalSide = 1000;

// What one terminal cell shows.
struct CellLook {
    std::uint8_t glyph = kBlankGlyph;  // code page 437 byte, 00h and FFh folded into 20h (all blank)
    bool blink = false;
    TermColour foreground;
    TermColour background;
    bool operator==(const CellLook&) const = default;
};

// What the shadow's and the frame's cells hold before they are first set, never read as a look
// (a glyph of 00h is always folded into a blank): all zeros, so those arrays take no room in the
// program file.
constexpr CellLook kUnsetLook{0, false, TermColour{Rgb{}, 0}, TermColour{Rgb{}, 0}};

struct ShadowCell {
    bool painted = false;  // the terminal cell shows `look`; false where it shows what it was before
    CellLook look = kUnsetLook;
    std::uint64_t key = 0;  // ScreenKey(look)
};

enum class CursorShape { unknown, block, underline };

// The presenter's record, small enough to be reset by assignment; the shadow and the frame's cells
// are arrays of their own, reset in place.
struct PresenterState {
    PresenterOutput output;
    bool trueColour = true;
    bool synchronizedUpdate = false;
    bool deleteLineMoves = true;    // PresenterSetup's
    bool eraseClears = false;
    bool cursorStyleKnown = false;
    int terminalRows = 25;          // as reported, cut to kMaxTerminalSide
    int terminalColumns = 80;
    bool terminalCut = false;       // the terminal is larger than terminalRows x terminalColumns
    // The terminal size the area outside the emulated screen was last painted for: a terminal that
    // grew beyond it gets that area painted as the clear left it.
    int grownFromRows = 0;
    int grownFromColumns = 0;

    int rows = 0;                    // emulated geometry the shadow describes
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

    // The terminal as the frames so far have left it.
    bool penKnown = false;  // the SGR state is `pen` (its glyph unused); unknown before the first frame
    CellLook pen;
    bool cursorPlaceKnown = false;
    int cursorRow = 0;
    int cursorColumn = 0;
    bool wrapPending = false;  // a glyph went into the last column: the terminal waits to wrap
    bool cursorVisibilityKnown = false;
    bool cursorVisible = false;
    bool cursorMayBeHidden = false;  // the visibility is unknown, but a frame may have hidden it
    CursorShape cursorShape = CursorShape::unknown;
    bool attributesSent = false;     // an SGR other than the default went out
    bool cursorStyleSent = false;    // a DECSCUSR went out

    // The terminal's own colours (presenter_mirror.cpp).
    AnsweredColours answeredColours;
    bool mirroring = false;               // they follow the DAC: answered, and no clear of the terminal yet
    std::uint32_t mirrorStartLevels = 0;  // the 16 text colours' DAC levels at start, summed
    std::uint32_t mirroredLevels = 0;     // the levels the terminal's colours were last set for
    bool mirroredKnown = true;            // false once a frame was lost: they are set again
    std::uint32_t mirroredDacWrites = 0;  // the adapter's DAC write count they were last set for
    bool coloursChanged = false;          // the terminal's colours may differ from the answered ones

    // The frame being written.
    unsigned frameStates = 0;        // PresenterTermState bits the frame holds until its end
    bool inFrame = false;            // PresenterPresent is running (its output may call back)
    bool invalidateDue = false;      // PresenterInvalidate came during the frame: apply at its end
    bool regionSet = false;          // a band move's scroll region is still set
};

extern PresenterState presenter;
extern ShadowCell shadow[kMaxScreenCells];

// What the current frame is to show, rebuilt by every frame.
struct FrameCells {
    constexpr FrameCells() {
        for (CellLook& cell : look) cell = kUnsetLook;
    }
    CellLook look[kMaxScreenCells];
    std::uint64_t key[kMaxScreenCells] = {};  // ScreenKey(look)
};
extern FrameCells target;

// What a cell shows, as one number. A blank shows only its background: its foreground and blink
// are left out, so a cell that stays blank is not painted again when only those change.
inline std::uint64_t ScreenKey(const CellLook& look) {
    const auto pack = [](const TermColour& colour) {
        return std::uint64_t{colour.rgb.red} << 16 | std::uint64_t{colour.rgb.green} << 8 | colour.rgb.blue;
    };
    const std::uint64_t background = pack(look.background);
    if (look.glyph == kBlankGlyph) return std::uint64_t{kBlankGlyph} << 56 | background;
    return std::uint64_t{look.glyph} << 56 | std::uint64_t{look.blink} << 48 | pack(look.foreground) << 24 | background;
}

inline void SetShadow(std::size_t cell, const CellLook& look) { shadow[cell] = {true, look, ScreenKey(look)}; }

// --- presenter_buffer.cpp: the frame's bytes ------------------------------------------------------
// Starts an empty frame.
void FrameBegin();
void FrameAppend(const char* bytes, std::size_t byteCount);
void FrameAppend(const char* text);
void FrameAppend(char byte);
void FrameAppendNumber(int value);
// Bytes of the frame so far, pieces already written included, its opening left out.
std::size_t FrameSize();
// Decides the frame's opening now (see OpenFrame) if that is not done yet.
void FrameOpen(bool large);
// Writes what is left of the frame.
void FrameEnd();

// presenter.cpp: what the frame begins with, decided when its first bytes must go out or at its
// end: the begin mark of a synchronized update for a large frame where the terminal has them, else
// the hiding of a visible cursor while cells are painted. Gives the bytes ("" for none).
const char* OpenFrame(bool large);

// --- presenter_pen.cpp: pen and cursor --------------------------------------------------------------
// Where the cursor now stands, as a sequence just sent left it.
void PlaceCursor(int row, int column);
// The cheapest move there: none, a carriage return, a forward move on the same row, or CUP.
void MoveCursor(int row, int column);
// Paints one cell; gives the look it was painted with (a blank keeps the pen's foreground and
// blink, which it does not show).
CellLook PutGlyph(int row, int column, const CellLook& look);
// Sets the pen to the blank's background, for an erase that fills with it (foreground and blink kept).
void SetPenForErase(const CellLook& blank);
// Before painting (row, column): paints the few unchanged cells between the cursor and there again
// when that is shorter than a move.
void Bridge(int row, int column, int columns);
// The terminal's cursor where the emulated one is, shown or hidden, in its shape.
void PresentCursor(const AdapterState& adapter);

// --- presenter_band.cpp: band moves ----------------------------------------------------------------
// Finds the band of rows whose move by the terminal spares the most painting and, if one spares
// any, has the terminal move it and the shadow with it; the rows it uncovered (uncovered[row]) are
// then painted whole by the cell diff. Needs target filled for the visible cells.
void MoveBand(const AdapterState& adapter, int rows, int columns, bool uncovered[kMaxScreenRows]);
// Resets a scroll region a band move left set (the cursor then stands at the top left).
void EndBandMove();

// --- presenter_mirror.cpp: the terminal's own colours -------------------------------------------
// Starts following the DAC where the terminal answered its colours (from PresenterStart).
void MirrorStart(const AnsweredColours& colours);
// After the frame's cells: the colours set for the DAC as it is now, or, where the frame cleared
// the whole terminal, set back as answered, and left alone from then on.
void MirrorFrame(bool cleared);
// The terminal's colours are no longer known (a lost frame, a stop): the next frame sets them again.
void MirrorForget();
