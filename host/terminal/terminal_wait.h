#pragma once
// The key wait's poll(): on the descriptors the input side gives, and woken by a resize or a
// continue, the flag the resize, continue and stop handlers raise (terminal_signals.h).
#include <poll.h>

#include <cstdint>

struct TermHandlerState;

// What TermWaitForInput gives when a resize or a continue is due.
constexpr int kTermWaitWoken = -100;

// Waits on fds for at most *waitUs (null: without limit), or until a resize or a continue is due:
// poll()'s count, or kTermWaitWoken. fds has room for one entry past fdCount (the wake pipe, where
// the system has no ppoll()).
int TermWaitForInput(TermHandlerState& handlerState, pollfd* fds, nfds_t fdCount, const std::uint64_t* waitUs);
