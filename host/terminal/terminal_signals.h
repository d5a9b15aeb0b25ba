#pragma once
// The terminal layer's signal handlers (see terminal_signals.cpp), and the record they reach.
#include <signal.h>

#include "host/terminal/terminal_handler_state.h"

// The signals whose default action ends the process, and every signal the layer handles (those,
// the stop signals, continue and resize).
sigset_t TermEndingSignals();
sigset_t TermHandledSignals();
// The signals whose handlers raise a flag the key wait wakes for (a resize, a continue, the stop
// signals, whose handler raises both once continued).
sigset_t TermWakingSignals();
// Installs the handlers; puts back the actions found.
void TermInstallHandlers(TermHandlerState& handlerState);
void TermRemoveHandlers(TermHandlerState& handlerState);
