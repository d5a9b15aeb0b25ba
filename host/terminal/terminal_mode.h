#pragma once
// The input's mode: raw while the program runs (Ctrl-C and Ctrl-Z are keys, as under DOS), as found
// again on the way out.
struct TermHandlerState;

// Reads the mode as it is now (unless it is ours already), then sets raw mode. Nothing where the
// input is no terminal.
void TermEnterRawMode(TermHandlerState& handlerState);
// The mode as found, with the input not yet read dropped. Async-signal-safe.
void TermRestoreMode(TermHandlerState& handlerState);
