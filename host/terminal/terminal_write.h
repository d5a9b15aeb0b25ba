#pragma once
// Output to the terminal: every write is bounded, so a terminal that stops taking bytes never holds
// the program (or an ending signal) for long.
#include <cstddef>

struct TermHandlerState;

// What the output side keeps beside the handlers' record (which has the descriptor written to).
struct TermOutput {
    int outputFd = -1;
    bool stalled = false;   // the last frame was given up on a terminal that took nothing: the
                            // next ones do not wait for it, until one goes out whole
    bool frameCut = false;  // a frame was given up: the next one repaints all
};

// Sets the descriptor the output goes through (handlerState.writeFd): ownFd, ours on the same
// terminal, where there is one (the output's file description may be shared with the shell, so its
// flags stay as found), else outputFd itself. Back to outputFd before ours is closed.
void TermUseWriteDescriptor(TermOutput& output, TermHandlerState& handlerState, int outputFd, int ownFd);
void TermLeaveWriteDescriptor(TermOutput& output, TermHandlerState& handlerState);
// Writes the bytes, waiting for the terminal while it takes some within stallMs; false when the
// rest was given up (a stall, the terminal gone, or, with stopsCut, a stop meanwhile).
// Async-signal-safe.
bool TermWriteBounded(TermHandlerState& handlerState, const char* bytes, std::size_t byteCount, int stallMs,
                      bool stopsCut);
// Writes restore bytes so that they reach the terminal even after a stall: where the terminal took
// nothing within stallMs, the output not yet sent (our own frames) is dropped to make room, and
// they are written whole. Async-signal-safe.
void TermWriteRestore(TermHandlerState& handlerState, const char* bytes, std::size_t byteCount, int stallMs);
// A frame that holds heldStates until its last byte and leaves leftStates (TermState bits); false
// when it was given up part way (output.frameCut is set then).
bool TermWriteFrameTo(TermOutput& output, TermHandlerState& handlerState, const char* bytes, std::size_t byteCount,
                      unsigned heldStates, unsigned leftStates);
