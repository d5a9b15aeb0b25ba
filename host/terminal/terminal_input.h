#pragma once
// The terminal's input side: bytes read in poll() (never a spin) into the key decoder, the answers
// to the start-up questions taken out of them, and the wait woken by a resize or a continue.
#include <cstdint>

#include "host/input/keys.h"

struct TermHandlerState;
struct TerminalInfo;

// What the input side keeps beside the handlers' record (which has the descriptor read).
struct TermInput {
    KeyReader keys;           // its decoder also counts the start-up answers still owed
    bool endOfInput = false;  // no byte will come any more
    bool hungUp = false;      // ... because the terminal went away, not at the end of a file
    int inputFd = -1;
    // Where output goes while the terminal has not taken the rest of a frame (else -1): a key wait
    // wakes once it takes bytes again.
    int owedOutputFd = -1;
    Charset charset;              // what typed text is in (the decoder's input points here)
    bool identifying = false;     // the first round is out, its DA1 not yet taken into the profile
    bool identifiedWake = false;  // the key wait gave way for that DA1 (TermInputReadKey)
    bool virtualConsole = false;  // the output is a Linux virtual console
};

// What TermInputTakeAnswers found new, as bits.
enum TermNews : unsigned {
    kTermNewsSynchronized = 1u << 0,  // synchronized updates just became known
    kTermNewsProfile = 1u << 1,       // the answers named the terminal: its profile is in the info
};

// How long after the start-up questions the way out still waits for their answers.
constexpr std::uint64_t kAnswerDrainUs = 2500000;
constexpr std::uint64_t kSilentDrainUs = 500000;

// Sets where input is read (handlerState.readFd): ownFd, a non-blocking descriptor of our own on the
// input's terminal, so that a read after poll() never blocks, though a stop signal's handler took
// the bytes meanwhile; else inputFd itself. Back to inputFd before ours is closed.
void TermUseReadDescriptor(TermInput& input, TermHandlerState& handlerState, int inputFd, int ownFd);
void TermLeaveReadDescriptor(TermInput& input, TermHandlerState& handlerState);
// Reads what input there is into the decoder, waiting in poll() until the deadline (kHostForever:
// without limit) for some. Woken: a resize woke the wait; ended: the end of the input (or a hang-up).
KeySourceRead TermInputRead(TermInput& input, TermHandlerState& handlerState, std::uint64_t deadlineUs);
// Asks the start-up questions and waits for their answers up to waitUs a round (0: takes only those
// there). The first round is what every terminal takes silently (the cursor, DA2, XTVERSION, DA1);
// once its DA1 came, the profile from the answers (info.profile) says what the second asks.
void TermInputAsk(TermInput& input, TermHandlerState& handlerState, TerminalInfo& info, std::uint64_t waitUs);
// Takes the answers that have come by now into info, without waiting, and asks the second round
// once the first is answered (then only what is still of use: synchronized updates); gives
// TermNews bits.
unsigned TermInputTakeAnswers(TermInput& input, TermHandlerState& handlerState, TerminalInfo& info);
// On the way out, before the mode is restored: waits for the start-up answers still owed, so that
// none reaches the shell after the program: until kAnswerDrainUs after the questions went out,
// or kSilentDrainUs where the terminal has answered nothing at all.
void TermInputDrainAnswers(TermInput& input, TermHandlerState& handlerState);
// The same wait from a signal handler, on the input's own bytes. Async-signal-safe.
void TermDrainAnswersInHandler(TermHandlerState& handlerState);
// True once the terminal went away (see TermHungUp).
bool TermInputHungUp(TermInput& input, TermHandlerState& handlerState);
// The next key as Host::readKey gives it (a hang-up as kHostHangUp), or woken by a resize.
KeyRead TermInputReadKey(TermInput& input, TermHandlerState& handlerState, std::uint64_t deadlineUs);
