// Any sequence of adapter changes (cells, attributes, moves of rows, DAC writes, palette registers,
// cursor moves and shapes, mode sets, 25 and 50 rows, resizes of the terminal) and frames, some of
// them given up part way as a stalled write gives them up, presented one after another to a real
// terminal emulator (libvterm). Then:
//  - the terminal shows exactly what a full repaint of the adapter on a fresh terminal shows: every
//    cell the program wrote (glyph, colours, blink), the cursor (visibility, shape, place); where
//    nothing cut, resized or cleared the terminal, the cells the program never wrote are as found;
//  - nothing went to the scrollback, no title, bell, alternate screen or string was sent;
//  - the states the presenter reports (what the frames left, what cut frames held) are all the
//    frames set: the restore bytes for them leave the default pen, a visible cursor in the
//    terminal's own style, no synchronized update and the whole screen as the scroll region.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include <vterm.h>

#include "host/presenter/presenter.h"
#include "host/terminal/terminal.h"
#include "host/terminal/terminal_restore.h"
#include "platform/adapter.h"
#include "platform/adapter_testing.h"
#include "support/vterm_screen.h"

namespace {

// QUOR_FUZZ_DEBUG set: each change, the bytes the terminal reads and the cells that differ, on stderr.
const bool debug = std::getenv("QUOR_FUZZ_DEBUG") != nullptr;

struct Reader {
    const std::uint8_t* data;
    std::size_t size;
    std::size_t at = 0;
    std::uint8_t Next8() { return at < size ? data[at++] : 0; }
    std::uint16_t Next16() {
        const auto high = Next8();
        return static_cast<std::uint16_t>((high << 8) | Next8());
    }
};

// The terminal states the bytes fed so far leave set, as a terminal keeps them.
struct StateTracker {
    bool attributes = false;  // an SGR other than a plain reset
    bool savedAttributes = false;
    bool cursorHidden = false;
    bool cursorStyle = false;
    bool synchronized = false;
    bool scrollRegion = false;
    std::string sequence;  // an escape sequence begun and not ended yet
};

void Apply(StateTracker& state, const std::string& csi) {
    // csi holds the parameters, intermediates and final byte after "ESC [".
    const char final = csi.back();
    const std::string params = csi.substr(0, csi.size() - 1);
    if (final == 'm') {
        state.attributes = !(params.empty() || params == "0");
    } else if (final == 'q' && !params.empty() && params.back() == ' ') {
        const std::string style = params.substr(0, params.size() - 1);
        state.cursorStyle = !(style.empty() || style == "0");
    } else if (final == 'r') {
        state.scrollRegion = !params.empty();
    } else if ((final == 'h' || final == 'l') && !params.empty() && params[0] == '?') {
        for (std::size_t at = 1; at < params.size();) {
            const std::size_t end = std::min(params.find(';', at), params.size());
            const std::string mode = params.substr(at, end - at);
            if (mode == "25") state.cursorHidden = final == 'l';
            if (mode == "2026") state.synchronized = final == 'h';
            at = end + 1;
        }
    }
}

void Track(StateTracker& state, std::string_view bytes) {
    for (const char byte : bytes) {
        std::string& sequence = state.sequence;
        if (byte == '\x1b') {
            sequence.assign(1, byte);  // an ESC ends whatever sequence was open
            continue;
        }
        if (sequence.empty()) continue;
        if (sequence.size() == 1) {
            if (byte == '[') {
                sequence += byte;
            } else {
                if (byte == '7') state.savedAttributes = state.attributes;
                if (byte == '8') state.attributes = state.savedAttributes;
                sequence.clear();
            }
            continue;
        }
        sequence += byte;
        if (byte >= 0x40 && byte <= 0x7E) {
            Apply(state, sequence.substr(2));
            sequence.clear();
        } else if (static_cast<unsigned char>(byte) < 0x20 || sequence.size() > 64) {
            sequence.clear();
        }
    }
}

struct Terminal {
    VtermScreen* screen = nullptr;
    StateTracker states;
    std::size_t cutAt = SIZE_MAX;  // the frame being written is given up after this many bytes
    bool cut = false;              // ... and was
    unsigned leftStates = 0;       // as the terminal layer keeps them
    unsigned cutStates = 0;
    std::string glyphBegun;  // the first bytes of a glyph the bytes so far end inside
};

Terminal incremental;

// What the terminal reads, decoded as xterm does: a glyph begun at the end of one read is finished
// by the next, and one that something else cuts short shows as U+FFFD where the cursor stands.
// (libvterm 0.1 forgets a glyph begun at the end of a read, and shows the U+FFFD at the next text
// wherever that goes, so the bytes are held here until the glyph's end or something else comes.)
void Feed(Terminal& terminal, std::string_view bytes) {
    const bool finished = !bytes.empty() && (static_cast<unsigned char>(bytes[0]) & 0xC0) == 0x80;
    std::string chunk = terminal.glyphBegun.empty() || finished || bytes.empty() ? terminal.glyphBegun : "\xEF\xBF\xBD";
    chunk.append(bytes);
    std::size_t lead = chunk.size();
    while (lead > 0 && chunk.size() - lead < 3 && (static_cast<unsigned char>(chunk[lead - 1]) & 0xC0) == 0x80) --lead;
    terminal.glyphBegun.clear();
    if (lead > 0) {
        const auto first = static_cast<unsigned char>(chunk[lead - 1]);
        const std::size_t length = first >= 0xF0 ? 4 : first >= 0xE0 ? 3 : first >= 0xC0 ? 2 : 1;
        if (chunk.size() - lead + 1 < length) {
            terminal.glyphBegun = chunk.substr(lead - 1);
            chunk.resize(lead - 1);
        }
    }
    if (debug) {
        std::string shown;
        for (const char byte : chunk) shown += byte == '\x1b' ? std::string("\\e") : std::string(1, byte);
        std::fprintf(stderr, "fed %zu bytes: %s\n", chunk.size(), shown.c_str());
    }
    VtermFeed(*terminal.screen, chunk);
    Track(terminal.states, chunk);
}

void WriteIncremental(void*, const char* bytes, std::size_t byteCount) {
    Terminal& terminal = incremental;
    const unsigned writing = terminal.leftStates | PresenterFrameStates() | PresenterLeftStates();
    if (terminal.cutAt < byteCount) {
        Feed(terminal, std::string_view(bytes, terminal.cutAt));
        terminal.cutStates |= writing;
        terminal.cut = true;
    } else {
        Feed(terminal, std::string_view(bytes, byteCount));
        terminal.leftStates = PresenterLeftStates();
    }
}

VtermScreen* referenceScreen = nullptr;

void WriteReference(void*, const char* bytes, std::size_t byteCount) {
    VtermFeed(*referenceScreen, std::string_view(bytes, byteCount));
}

// A property that does not hold: its line in the report, then the crash the fuzzer keeps.
void Check(bool holds, int line = __builtin_LINE()) {
    if (holds) return;
    std::fprintf(stderr, "%s:%d: the property does not hold\n", __FILE_NAME__, line);
    std::abort();
}

// What a user sees of a cell: a blank shows only its background.
bool SameCell(const VtermCell& a, const VtermCell& b) {
    const bool background = a.text == b.text && a.background == b.background &&
                            a.backgroundIsDefault == b.backgroundIsDefault && a.backgroundIndex == b.backgroundIndex &&
                            a.reverse == b.reverse;
    if (a.text == " " || a.text.empty()) return background;
    return background && a.foreground == b.foreground && a.foregroundIsDefault == b.foregroundIsDefault &&
           a.foregroundIndex == b.foregroundIndex && a.blink == b.blink && a.bold == b.bold;
}

// Cells libvterm holds alike show alike; the helper's reading of them is for the ones that differ.
bool SameRawCell(const VtermScreen& a, const VtermScreen& b, int row, int column) {
    VTermScreenCell first{};
    VTermScreenCell second{};
    vterm_screen_get_cell(a.screen, VTermPos{row, column}, &first);
    vterm_screen_get_cell(b.screen, VTermPos{row, column}, &second);
    return std::memcmp(&first, &second, sizeof first) == 0;
}

void Int10(std::uint16_t ax, std::uint16_t bx = 0, std::uint16_t cx = 0, std::uint16_t dx = 0,
           std::uint8_t* table = nullptr) {
    VideoRegisters regs;
    regs.ax = ax;
    regs.bx = bx;
    regs.cx = cx;
    regs.dx = dx;
    regs.esdx = table;
    VgaInt10(regs);
}

// 25 rows (8x16 font) or 50 (8x8 on 400 lines), as the viewer's mode set asks for them.
void SetRows(bool fifty, std::uint8_t mode) {
    Int10(0x1202, 0x0030);  // 400 scan lines at the next mode set
    Int10(mode);
    Int10(fifty ? 0x1112 : 0x1114);
}

int TerminalSide(std::uint8_t byte, int usual, int most) {
    return byte < 0xC0 ? usual + byte % 5 - 2 : 1 + byte % most;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Reader in{data, size};
    const std::uint8_t options = in.Next8();
    int rows = TerminalSide(in.Next8(), 25, 60);
    int columns = TerminalSide(in.Next8(), 80, 140);

    VgaReset();
    VtermScreen screen(rows, columns);
    incremental = Terminal{};
    incremental.screen = &screen;
    PresenterSetup setup;
    setup.output = {nullptr, WriteIncremental};
    setup.trueColour = (options & 1) != 0;
    setup.synchronizedUpdate = (options & 2) != 0;
    setup.terminalRows = rows;
    setup.terminalColumns = columns;
    setup.cursorRow = (options & 4) != 0 ? -1 : 0;  // unknown, or where a fresh terminal has it
    setup.cursorColumn = setup.cursorRow;
    PresenterStart(setup);

    bool resized = false;
    bool cut = false;
    std::uint8_t table[48];
    for (int change = 0; change < 16 && in.at < size; ++change) {
        const AdapterState& adapter = VgaState();
        const int cells = adapter.rows * adapter.columns;
        const int changeKind = in.Next8() % 12;
        if (debug) std::fprintf(stderr, "change %d\n", changeKind);
        switch (changeKind) {
            case 0:
            case 1: {  // a run of cells
                const int start = in.Next16() % std::max(cells, 1);
                const int count = 1 + in.Next8() % 100;
                const std::uint8_t character = in.Next8();
                const std::uint8_t attribute = in.Next8();
                for (int i = 0; i < count; ++i) {
                    VgaStoreWord(VgaTextSegment(), std::int64_t{start + i} * 2,
                                 MakeWord(attribute, static_cast<std::uint8_t>(character + i)));
                }
                break;
            }
            case 2: {  // whole rows moved up or down, the rows they leave blanked: a scroll
                const int top = in.Next8() % std::max<int>(adapter.rows, 1);
                const int height = 1 + in.Next8() % std::max<int>(adapter.rows - top, 1);
                const int shift = static_cast<std::int8_t>(in.Next8()) % std::max(height, 1);
                const std::uint16_t blank = MakeWord(in.Next8(), ' ');
                const int width = adapter.columns;
                if (shift < 0) {
                    for (int row = top; row < top + height + shift; ++row) {
                        VgaMoveWords(VgaTextSegment(), row * width * 2, (row - shift) * width * 2, width);
                    }
                } else {
                    for (int row = top + height - 1; row >= top + shift; --row) {
                        VgaMoveWords(VgaTextSegment(), row * width * 2, (row - shift) * width * 2, width);
                    }
                }
                const int first = shift < 0 ? top + height + shift : top;
                for (int row = first; row < first + std::abs(shift); ++row) {
                    for (int column = 0; column < width; ++column) {
                        VgaStoreWord(VgaTextSegment(), (row * width + column) * 2, blank);
                    }
                }
                break;
            }
            case 3: {  // a block of DAC registers
                const std::uint16_t first = in.Next8();
                const std::uint16_t count = 1 + in.Next8() % 16;
                for (std::size_t i = 0; i < std::size_t{count} * 3; ++i) table[i] = in.Next8();
                Int10(0x1012, first, count, 0, table);
                break;
            }
            case 4: {  // a palette register
                const std::uint8_t reg = in.Next8() % 16;
                VgaStateForTests().paletteRegisters[reg] = in.Next8();
                break;
            }
            case 5: Int10(0x0200, 0, 0, in.Next16()); break;  // cursor place (off the screen too)
            case 6: {                                         // cursor shape: the usual ones, or any
                static constexpr std::uint16_t kShapes[] = {0x0607, 0x2000, 0x0007, 0x000F, 0x0E0F, 0x2607};
                const std::uint8_t kind = in.Next8();
                Int10(0x0100, 0, kind < 0xC0 ? kShapes[kind % 6] : in.Next16());
                break;
            }
            case 7: {  // a mode set, or the whole screen blanked in one attribute
                const std::uint8_t kind = in.Next8();
                if (kind < 0x80) {
                    Int10(kind % 4 == 0 ? 0x0007 : kind % 4 == 1 ? 0x0083 : 0x0003);
                } else {
                    for (int cell = 0; cell < cells; ++cell) {
                        VgaStoreWord(VgaTextSegment(), cell * 2, MakeWord(kind, ' '));
                    }
                }
                break;
            }
            case 8: SetRows((in.Next8() & 1) != 0, 0x03); break;
            case 9:  // the terminal resized
                rows = TerminalSide(in.Next8(), 25, 60);
                columns = TerminalSide(in.Next8(), 80, 140);
                VtermResize(screen, rows, columns);
                PresenterResize(rows, columns);
                resized = true;
                break;
            case 10: {  // a frame given up after some of its bytes, as a stalled write is
                incremental.cutAt = in.Next16() % 4096;
                incremental.cut = false;
                PresenterPresent();
                incremental.cutAt = SIZE_MAX;
                // As the terminal host does with a frame given up: the next frame paints it all.
                if (incremental.cut) PresenterInvalidate();
                cut = cut || incremental.cut;
                break;
            }
            default: PresenterPresent(); break;
        }
    }
    PresenterPresent();

    // Nothing a frame sends goes beyond drawing and the states below.
    const VtermEvents& events = screen.events;
    Check(events.titleChanges == 0 && events.bells == 0 && events.oscStrings == 0 && events.dcsStrings == 0 &&
          events.altScreenSwitches == 0 && events.reverseVideo == 0);
    if (!resized) Check(events.scrolledLines == 0);

    // The same adapter painted whole on a fresh terminal of the same size.
    VtermScreen reference(rows, columns);
    referenceScreen = &reference;
    PresenterSetup fresh = setup;
    fresh.output = {nullptr, WriteReference};
    fresh.terminalRows = rows;
    fresh.terminalColumns = columns;
    PresenterStart(fresh);
    (void)VgaStateForTests();  // counts as a change: the first frame paints every cell written
    PresenterPresent();

    const AdapterState& adapter = VgaState();
    // The cells never written still show the terminal as found, unless a resize or a cut frame
    // made it unknown. Outside the emulated screen too, unless the terminal may have been cleared,
    // which takes every cell written (they stay so).
    const bool asFound = !resized && !cut;
    const int screenCells = adapter.rows * adapter.columns;
    const bool mayBeCleared =
        std::all_of(adapter.cellWritten, adapter.cellWritten + screenCells, [](bool w) { return w; });
    for (int row = 0; row < rows; ++row) {
        for (int column = 0; column < columns; ++column) {
            const bool onScreen = row < adapter.rows && column < adapter.columns;
            const bool written = onScreen && adapter.cellWritten[row * adapter.columns + column];
            if (!written && !asFound) continue;
            if (!onScreen && mayBeCleared) continue;
            if (SameRawCell(screen, reference, row, column)) continue;
            const VtermCell a = VtermCellAt(screen, row, column);
            const VtermCell b = VtermCellAt(reference, row, column);
            if (!SameCell(a, b) && debug) {
                std::fprintf(
                    stderr,
                    "cell %d,%d: '%s' %d,%d,%d/%d,%d,%d d%d%d i%d,%d against '%s' %d,%d,%d/%d,%d,%d d%d%d i%d,%d\n",
                    row, column, a.text.c_str(), a.foreground.red, a.foreground.green, a.foreground.blue,
                    a.background.red, a.background.green, a.background.blue, a.foregroundIsDefault,
                    a.backgroundIsDefault, a.foregroundIndex, a.backgroundIndex, b.text.c_str(), b.foreground.red,
                    b.foreground.green, b.foreground.blue, b.background.red, b.background.green, b.background.blue,
                    b.foregroundIsDefault, b.backgroundIsDefault, b.foregroundIndex, b.backgroundIndex);
            }
            Check(SameCell(a, b));
        }
    }
    const VtermCursor shown = VtermCursorState(screen);
    const VtermCursor expected = VtermCursorState(reference);
    Check(shown.visible == expected.visible);
    if (expected.visible) {
        Check(shown.row == expected.row && shown.column == expected.column && shown.shape == expected.shape &&
              shown.blinking == expected.blinking);
    }

    // What the terminal layer would put back on the way out undoes every state the frames set.
    const unsigned states = incremental.leftStates | incremental.cutStates;
    const TermRestoreBytes restore = TermRestoreBytesOf(states, TerminalInfo{});
    Feed(incremental, std::string_view(restore.bytes, restore.count));
    const StateTracker& left = incremental.states;
    Check(!left.attributes && !left.cursorHidden && !left.cursorStyle && !left.synchronized && !left.scrollRegion);
    referenceScreen = nullptr;
    incremental.screen = nullptr;
    return 0;
}
