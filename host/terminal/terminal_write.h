#pragma once
// Output to the terminal: every write is bounded, so a terminal that stops taking bytes never holds
// the program (or an ending signal) for long. The rest of a frame it did not take in time is kept
// and sent once it reads again, so what the terminal holds stays known.
#include <signal.h>

#include <cstddef>

struct TermHandlerState;

// The most of a frame kept for a terminal that stopped reading: a frame of a very large terminal
// goes out in pieces, and one that does not fit is given up (and the picture repainted whole).
constexpr std::size_t kOwedBytesMax = 160 * 1024;

// What the output side keeps beside the handlers' record (which has the descriptor written to).
struct TermOutput {
    int outputFd = -1;
    bool frameCut = false;  // a frame was given up: the next one repaints all
    // The rest of the last frame, which the terminal did not take in time: sent before anything
    // else, as soon as it takes bytes again. The terminal then holds leftStates of that frame.
    char owed[kOwedBytesMax];
    std::size_t owedCount = 0;
    unsigned owedLeftStates = 0;
    sig_atomic_t owedStops = 0;  // the stop count when it was kept: a stop's restore came between
};

// Sets the descriptor the output goes through (handlerState.writeFd): ownFd, ours on the same
// terminal, where there is one (the output's file description may be shared with the shell, so its
// flags stay as found), else outputFd itself. Back to outputFd before ours is closed.
void TermUseWriteDescriptor(TermOutput& output, TermHandlerState& handlerState, int outputFd, int ownFd);
void TermLeaveWriteDescriptor(TermOutput& output, TermHandlerState& handlerState);
// Writes the bytes, waiting for the terminal while it takes some within stallMs; false when the
// rest was given up (a stall, the terminal gone, or, with stopsCut, a stop meanwhile). taken, where
// given, gets the count written.
// Async-signal-safe.
bool TermWriteBounded(TermHandlerState& handlerState, const char* bytes, std::size_t byteCount, int stallMs,
                      bool stopsCut, std::size_t* taken = nullptr);
// Writes restore bytes so that they reach the terminal even after a stall: where the terminal took
// nothing within stallMs, the output not yet sent (our own frames) is dropped to make room, and
// they are written whole. Async-signal-safe.
void TermWriteRestore(TermHandlerState& handlerState, const char* bytes, std::size_t byteCount, int stallMs);
// A frame that holds heldStates until its last byte and leaves leftStates (TermState bits). What the
// terminal did not take within kWriteStallMs is kept (TermOutputCatchUp sends it); false when the
// frame was given up part way (the terminal gone, a stop, no room to keep it: output.frameCut).
bool TermWriteFrameTo(TermOutput& output, TermHandlerState& handlerState, const char* bytes, std::size_t byteCount,
                      unsigned heldStates, unsigned leftStates);
// Sends what is owed of the last frame, as much as the terminal takes now, without waiting; true
// once nothing is owed. A stop since it was kept drops it (the restore came between: the frames
// paint all again).
bool TermOutputCatchUp(TermOutput& output, TermHandlerState& handlerState);
