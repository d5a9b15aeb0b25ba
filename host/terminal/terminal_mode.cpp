// The input's mode, set raw and put back as found.
#include "host/terminal/terminal_mode.h"

#include <termios.h>

#include "host/terminal/terminal_handler_state.h"

void TermEnterRawMode(TermHandlerState& handlerState) {
    if (!TermRawModeHeld(handlerState) && tcgetattr(handlerState.inputFd, &handlerState.savedMode) != 0) return;
    termios mode = handlerState.savedMode;
    mode.c_iflag &= ~static_cast<tcflag_t>(BRKINT | ICRNL | INLCR | IGNCR | ISTRIP | IXON);
    mode.c_lflag &= ~static_cast<tcflag_t>(ECHO | ICANON | ISIG | IEXTEN);
    mode.c_cc[VMIN] = 1;
    mode.c_cc[VTIME] = 0;
    // TCSANOW: keys typed before the start stay queued for the program.
    if (tcsetattr(handlerState.inputFd, TCSANOW, &mode) == 0) {
        handlerState.layerStates =
            static_cast<sig_atomic_t>(static_cast<unsigned>(handlerState.layerStates) | kTermStateRawMode);
    }
}

// TCSANOW: waiting for the output to drain could last for ever on a terminal that stopped reading.
void TermRestoreMode(TermHandlerState& handlerState) {
    if (!TermRawModeHeld(handlerState)) return;
    tcsetattr(handlerState.inputFd, TCSANOW, &handlerState.savedMode);
    tcflush(handlerState.inputFd, TCIFLUSH);
    handlerState.layerStates =
        static_cast<sig_atomic_t>(static_cast<unsigned>(handlerState.layerStates) & ~kTermStateRawMode);
}
