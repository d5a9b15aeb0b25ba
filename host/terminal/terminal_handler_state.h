#pragma once
// What the signal handlers reach: the one record of the terminal layer that is not handed on by
// calls, since a handler is called with nothing but its signal. It holds the descriptors, the mode
// as found, the actions found, the states the terminal may hold now with their prebuilt restore
// bytes, and the flags the handlers set for the program to take. Everything else of the layer is in
// the records of its files (terminal.h, terminal_write.h, terminal_input.h).
//
// Every field starts at zero, so the record takes no room in the program file.
#include <signal.h>
#include <termios.h>

#include <cstddef>
#include <cstdint>

#include "host/shared/byte_builder.h"
#include "host/shared/terminal_colours.h"
#include "host/terminal/terminal_info.h"
#include "host/terminal/linux_console.h"
#include "host/terminal/linux_console_font.h"
#include "host/terminal/terminal_restore_table.h"

struct KeyDecoder;

// The fixed states' sequences, and the 18 colours set back as answered.
constexpr std::size_t kRestoreBytesMax = 48 + kColourSetsBytesMax + kConsolePaletteSetsBytes;

struct TermRestoreBytes : ByteBuilder<kRestoreBytesMax> {};

// One past the highest signal number the layer handles: above every system's own (Linux's real-time
// signals end at 64, FreeBSD's lie above its NSIG and end at 126), and NSIG is no POSIX name.
constexpr int kSignalSlots = 129;

struct TermHandlerState {
    // Set from the start on (before it, nothing is written or read).
    bool descriptorsSet = false;
    int inputFd = 0;                  // the terminal whose mode is set and put back
    int readFd = 0;                   // where input is read (terminal_input.h)
    int writeFd = 0;                  // where output goes (terminal_write.h)
    bool writeFdNonBlocking = false;  // writes to writeFd return EAGAIN rather than block
    bool outputIsTerminal = false;

    // Set up and not yet put back (0: nothing to undo).
    volatile sig_atomic_t live = 0;
    // What the terminal may hold now (TermState bits): what the last whole frame left, what frames
    // given up part way may have left, what the frame being written holds, and what the layer set
    // itself (the mode).
    volatile sig_atomic_t leftStates = 0;
    volatile sig_atomic_t cutStates = 0;
    volatile sig_atomic_t writingStates = 0;
    volatile sig_atomic_t layerStates = 0;
    ConsoleFontState consoleFont;  // the console's own font and map, while layerStates holds kTermStateConsoleFont
    termios savedMode{};           // the input's mode as found, while layerStates holds kTermStateRawMode
    bool wheelReports = false;     // the program scrolls with the wheel, and both ends are a terminal
    // The bytes that put back each of the frames' states, by its bit (TermBuildRestoreBytes).
    TermRestoreBytes restorePieces[kFrameStateBits];
    // What a signal's restore writes after them (TermSetSignalClosing): the shell's prompt row
    // cleared from the cursor on, as the normal end leaves it.
    TermClosingBytes signalClosing;

    // Set by the handlers, taken by the program.
    volatile sig_atomic_t stopCount = 0;        // job-control stops so far
    volatile sig_atomic_t continuePending = 0;  // continued after a stop: set up again, repaint
    volatile sig_atomic_t resizePending = 0;
    volatile sig_atomic_t outputGone = 0;  // a write failed with EIO or EPIPE: no one reads the output
    // A stop signal's handler took the owed answers from the input: the decoder's bytes and what
    // it owes are stale.
    volatile sig_atomic_t answersDrained = 0;
    bool wakeHandlersSet = false;  // the resize and continue handlers are ours
    // Where the system has no ppoll(): the resize and continue handlers write a byte, so poll() wakes.
    bool wakePipeOpen = false;
    bool wakePipeTried = false;  // opened, or found no room for, by the first wait that waits
    int wakePipe[2] = {};

    // The signals' actions as found, for those whose action is ours (handled).
    struct sigaction savedActions[kSignalSlots] = {};
    bool handled[kSignalSlots] = {};
    struct sigaction savedResizeAction = {};
    struct sigaction savedContinueAction = {};

    // For a handler's wait for the start-up answers still owed (TermDrainAnswersInHandler): the
    // decoder they are read into, when they were asked, and whether the input ended.
    const KeyDecoder* decoder = nullptr;
    std::uint64_t questionsSentUs = 0;
    volatile sig_atomic_t inputEnded = 0;
};

extern TermHandlerState handlerRecord;

// The input is in raw mode now (its mode as found is in savedMode).
inline bool TermRawModeHeld(const TermHandlerState& handlerState) {
    return (static_cast<unsigned>(handlerState.layerStates) & kTermStateRawMode) != 0;
}
