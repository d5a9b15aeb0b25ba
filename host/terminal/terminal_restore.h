#pragma once
// The restore: the bytes that put back each of the frames' states, prebuilt so a signal handler
// only joins those held, and the one core every way out undoes the terminal's states through.
#include <cstddef>

#include "host/terminal/terminal_handler_state.h"

struct TerminalInfo;

// The bytes that put back the frames' states given (TermState bits), with the cursor style and the
// colours as the terminal answered them in info.
TermRestoreBytes TermRestoreBytesOf(unsigned states, const TerminalInfo& info);
// Builds the restore bytes of each of the frames' states into the handlers' record.
void TermBuildRestoreBytes(TermHandlerState& handlerState, const TerminalInfo& info);
// What the terminal may hold now (TermState bits).
unsigned TermHeldStates(const TermHandlerState& handlerState);
// Puts back every state the terminal may hold now, by the rows of the restore table: the frames'
// states in one write with closingBytes after them (given up after stallMs without progress), then
// the mode, with the unread input dropped. Async-signal-safe.
void TermUndoHeld(TermHandlerState& handlerState, int stallMs, const char* closingBytes = "",
                  std::size_t closingCount = 0);
