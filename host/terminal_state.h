#pragma once
// What the terminal layer holds, shared by its parts: start and restore (terminal.cpp), the signal
// handlers (terminal_signals.cpp), the restore bytes (terminal_restore_bytes.cpp), the bounded
// writes (terminal_write.cpp) and the input side (terminal_input.cpp: keys, start-up answers,
// resizes).
#include <signal.h>
#include <termios.h>

#include <cstddef>
#include <cstdint>

#include "host/key_reader.h"
#include "host/keyboard.h"
#include "host/terminal.h"

// --- Output side: mode, writes, restore, signals -------------------------------------------------

// Restore bytes are prebuilt for every combination of these PresenterTermState bits.
constexpr unsigned kRestoredStateBits = 6;
constexpr unsigned kRestoredStateCount = 1u << kRestoredStateBits;
// The fixed states' sequences, and the 18 colours set back as answered.
constexpr std::size_t kRestoreBytesMax = 48 + kColourSetsBytesMax;

struct RestoreBytes {
    char bytes[kRestoreBytesMax] = {};
    std::size_t byteCount = 0;
};

// One past the highest signal number the layer handles: above every system's own (Linux's real-time
// signals end at 64, FreeBSD's lie above its NSIG and end at 126), and NSIG is no POSIX name.
constexpr int kSignalSlots = 129;

struct TerminalState {
    int inputFd = -1;
    int outputFd = -1;
    // Where output goes: a descriptor of our own, non-blocking, on the same terminal when it can be
    // opened (the output's file description may be shared with the shell, so its flags stay as
    // found); else outputFd itself.
    int writeFd = -1;
    bool ownWriteFd = false;
    // Where input is read: a non-blocking descriptor of our own on the input's terminal, so that a
    // read after poll() never blocks, though a stop signal's handler took the bytes meanwhile; else
    // inputFd itself.
    int readFd = -1;
    bool ownReadFd = false;
    TerminalInfo info;
    bool started = false;
    volatile sig_atomic_t rawMode = 0;     // the input's mode was changed; savedMode holds it as found
    volatile sig_atomic_t restored = 1;    // nothing (more) to restore
    // Terminal states (PresenterTermState bits) the terminal may hold now: what the last whole frame
    // left, what frames given up part way may have left, and what the frame being written holds.
    volatile sig_atomic_t leftStates = 0;
    volatile sig_atomic_t cutStates = 0;
    volatile sig_atomic_t writingStates = 0;
    volatile sig_atomic_t frameCut = 0;         // a frame was given up: the next one repaints all
    volatile sig_atomic_t stopCount = 0;        // job-control stops so far
    volatile sig_atomic_t continuePending = 0;  // continued after a stop: raw mode again, repaint
    volatile sig_atomic_t resizePending = 0;
    volatile sig_atomic_t outputGone = 0;       // a write failed with EIO: the terminal hung up
    bool outputStalled = false;  // the last frame was given up on a terminal that took nothing: the
                                 // next ones do not wait for it, until one goes out whole
    termios savedMode{};
    struct sigaction savedActions[kSignalSlots] = {};
    bool handled[kSignalSlots] = {};  // the signal's action is ours (and savedActions holds the one found)
    int wakePipe[2] = {-1, -1};  // the resize and continue handlers write a byte, so poll() wakes
    bool atExitRegistered = false;

    // --- The input side (terminal_input.cpp) ---
    KeyReader keys;                 // its decoder also counts the start-up answers still owed
    bool endOfInput = false;        // no byte will come any more
    bool hungUp = false;            // ... because the terminal went away, not at the end of a file
    std::uint64_t questionsSentUs = 0;  // when the start-up questions went out
    // A stop signal's handler took the owed answers from the input: the decoder's bytes and what
    // it owes are stale.
    volatile sig_atomic_t answersDrained = 0;
};

extern TerminalState terminal;

// Reads the mode as it is now (unless it is ours already), then sets raw mode.
void TermEnterRawMode();
// The mode as found, with the input not yet read dropped. Async-signal-safe.
void TermRestoreMode();

// Builds the restore bytes of every combination of terminal states, from terminal.info's colours.
void TermBuildRestoreBytes();
// The restore bytes for what the terminal may hold now. Async-signal-safe.
const RestoreBytes& TermRestoreBytesNow();

// Opens the descriptor the output goes through (terminal.writeFd), and closes it again.
void TermOpenWriteDescriptor(const TerminalInfo& info);
void TermCloseWriteDescriptor();
// Writes the bytes, waiting for the terminal while it takes some within stallMs; false when the
// rest was given up (a stall, the terminal gone, or, with stopsCut, a stop meanwhile).
// Async-signal-safe.
bool TermWriteBounded(const char* bytes, std::size_t byteCount, int stallMs, bool stopsCut);
// Writes restore bytes so that they reach the terminal even after a stall: where the terminal took
// nothing within stallMs, the output not yet sent (our own frames) is dropped to make room, and
// they are written whole. Async-signal-safe.
void TermWriteRestore(const char* bytes, std::size_t byteCount, int stallMs);

// The signals whose default action ends the process, and every signal the layer handles (those,
// the stop signals, continue and resize).
sigset_t TermEndingSignals();
sigset_t TermHandledSignals();
// Installs the handlers (and the exit handler, once); puts back the actions found.
void TermInstallHandlers();
void TermRemoveHandlers();

// Reads what input there is into the decoder, waiting in poll() until the deadline (kHostForever:
// without limit) for some. Gives 1 when bytes came, kTermResized when a resize woke the wait,
// kKeyInputEnded at the end of the input (or a hang-up), else 0.
int TermReadInput(std::uint64_t deadlineUs);
// Asks the start-up questions and waits for their answers up to waitUs (0: takes only those there).
void TermRunQueries(TerminalInfo& info, std::uint64_t waitUs);
// On the way out, before the mode is restored: waits for the start-up answers still owed, so that
// none reaches the shell after the program: until kAnswerDrainUs after the questions went out,
// or kSilentDrainUs where the terminal has answered nothing at all.
void TermDrainAnswers();
// The same wait from a signal handler, on the input's own bytes. Async-signal-safe.
void TermDrainAnswersInHandler();

// How long after the start-up questions the way out still waits for their answers.
constexpr std::uint64_t kAnswerDrainUs = 2500000;
constexpr std::uint64_t kSilentDrainUs = 500000;
