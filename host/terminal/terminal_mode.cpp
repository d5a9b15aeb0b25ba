// The input's mode, set raw and put back as found.
#include "host/terminal/terminal_mode.h"

#include <termios.h>

#include "host/terminal/terminal_handler_state.h"

namespace {

// What the terminal driver would do to the bytes typed: CR and NL turned into each other or
// dropped, the eighth bit stripped, capitals folded to small letters, Ctrl-S and Ctrl-Q taken for
// flow control (and sent to the terminal when the input fills up), a break made a signal, a byte FFh
// doubled as a parity mark. Raw mode takes every byte as typed.
constexpr tcflag_t kInputTransformations = BRKINT | ICRNL | INLCR | IGNCR | ISTRIP | IXON | IXOFF | PARMRK
#if defined(IUCLC)
                                           | IUCLC
#endif
    ;

// What the driver would do to the bytes written: with OPOST on, small letters sent as capitals, CR
// and NL rewritten, tabs expanded, fill characters and delays. All of it is off with OPOST; the
// others are cleared too, so that no system applies one on its own.
constexpr tcflag_t kOutputTransformations = OPOST | ONLCR | OCRNL | ONOCR | ONLRET
#if defined(OLCUC)
                                            | OLCUC
#endif
#if defined(OFILL)
                                            | OFILL | OFDEL
#endif
#if defined(OXTABS)
                                            | OXTABS
#endif
#if defined(ONOEOT)
                                            | ONOEOT
#endif
    ;

// The delay fields, where the system has them (tab expansion is TAB3 of TABDLY on some).
constexpr tcflag_t kOutputDelays = 0
#if defined(NLDLY)
                                   | NLDLY | CRDLY | TABDLY | BSDLY | VTDLY | FFDLY
#endif
    ;

}  // namespace

void TermEnterRawMode(TermHandlerState& handlerState) {
    if (!TermRawModeHeld(handlerState) && tcgetattr(handlerState.inputFd, &handlerState.savedMode) != 0) return;
    termios mode = handlerState.savedMode;
    mode.c_iflag &= ~kInputTransformations;
    mode.c_oflag &= ~(kOutputTransformations | kOutputDelays);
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
