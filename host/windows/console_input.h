#pragma once
// Keys from the console's input records, or, where the standard input is redirected, its bytes as
// keys, read on a helper thread so that a wait for a key keeps its deadline; its end counts as a key.
#include <cstdint>

#include "platform/host_seam.h"

struct WinSession;

void WinStartInput(WinSession& session);
// The next key as Host::readKey gives it.
HostKey WinInputKey(WinSession& session, std::uint64_t deadlineUs);
