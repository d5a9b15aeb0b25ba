#pragma once
// The states of the user's terminal that the programs can change, as bits: the rows of the restore
// table (host/terminal/terminal_restore_table.h), which puts each back on every way out.

// The rows' ids, as bits: the presenter reports the states its frames set in them
// (PresenterLeftStates, PresenterFrameStates), and the layer keeps what the terminal may hold now so.
enum TermState : unsigned {
    kTermStateAttributes = 1u << 0,      // SGR other than the default
    kTermStateCursorHidden = 1u << 1,    // DECTCEM reset
    kTermStateCursorStyle = 1u << 2,     // DECSCUSR sent
    kTermStateSynchronized = 1u << 3,    // DEC mode 2026 set
    kTermStateScrollRegion = 1u << 4,    // DECSTBM other than the whole screen
    kTermStateColours = 1u << 5,         // the terminal's own colours (OSC 10, 11, 4) changed
    kTermStateLineDrawing = 1u << 6,     // the DEC line-drawing set designated into G0 (ESC ( 0)
    kTermStateConsolePalette = 1u << 7,  // the Linux console's 16 palette entries (ESC ] P) changed
    kTermStateRawMode = 1u << 8,         // the input's mode: raw
    kTermStateMouseReports = 1u << 9,    // mouse reports on (modes 1000 and 1006), for the wheel
    kTermStateConsoleFont = 1u << 10,    // the Linux console's font and Unicode map: the programs' own
};

// The states the frames change: their restore bytes are prebuilt, each on its own.
constexpr unsigned kFrameStateBits = 8;
constexpr unsigned kFrameStates = (1u << kFrameStateBits) - 1;
