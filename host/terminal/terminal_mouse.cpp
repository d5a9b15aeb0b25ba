#include "host/terminal/terminal_mouse.h"

#include "host/shared/escapes.h"
#include "host/terminal/terminal_handler_state.h"
#include "host/terminal/terminal_info.h"
#include "host/terminal/terminal_write.h"

namespace {

// How long the way out waits for a terminal that takes nothing: as the handlers' restore does.
constexpr int kOffStallMs = 200;

void Hold(TermHandlerState& handlerState, bool held) {
    const unsigned states = static_cast<unsigned>(handlerState.layerStates);
    handlerState.layerStates =
        static_cast<sig_atomic_t>(held ? states | kTermStateMouseReports : states & ~kTermStateMouseReports);
}

}  // namespace

void TermTurnOnMouseReports(TermHandlerState& handlerState) {
    if (!handlerState.wheelReports) return;
    // Held from before the first byte: a way out in between turns the reports off whatever went out.
    Hold(handlerState, true);
    TermWriteBounded(handlerState, esc::kMouseReportsOn, sizeof esc::kMouseReportsOn - 1, kWriteStallMs, false);
}

void TermTurnOffMouseReports(TermHandlerState& handlerState) {
    if ((static_cast<unsigned>(handlerState.layerStates) & kTermStateMouseReports) == 0) return;
    TermWriteRestore(handlerState, esc::kMouseReportsOff, sizeof esc::kMouseReportsOff - 1, kOffStallMs);
    Hold(handlerState, false);
}
