#pragma once
// What the terminal layer holds, shared by its output side (terminal.cpp: mode, writes, restore)
// and its input side (terminal_input.cpp: keys, start-up answers, resizes).
#include <signal.h>
#include <termios.h>

#include <cstddef>
#include <cstdint>

#include "platform/host/keyboard.h"
#include "platform/host/terminal.h"

// Signals that end the program: the terminal is restored, then the signal takes its default action.
constexpr int kEndingSignals[] = {SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGPIPE,
                                  SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr std::size_t kEndingSignalCount = sizeof kEndingSignals / sizeof kEndingSignals[0];

struct TerminalState {
    int inputFd = -1;
    int outputFd = -1;
    TerminalInfo info;
    bool started = false;
    volatile sig_atomic_t rawMode = 0;     // the input's mode was changed; savedMode holds it as found
    volatile sig_atomic_t restored = 1;    // nothing (more) to restore
    volatile sig_atomic_t wroteOutput = 0;  // bytes went out: reset the attributes at the end
    volatile sig_atomic_t resizePending = 0;
    termios savedMode{};
    struct sigaction savedActions[kEndingSignalCount] = {};
    struct sigaction savedResizeAction = {};
    int wakePipe[2] = {-1, -1};  // the resize handler writes a byte, so a wait in poll() wakes
    bool atExitRegistered = false;

    // --- The input side (terminal_input.cpp) ---
    KeyDecoder decoder;             // also counts the start-up answers still owed
    std::uint64_t lastInputUs = 0;  // when the last input bytes came: a lone ESC waits from then
    bool endOfInput = false;        // no byte will come any more
    bool hungUp = false;            // ... because the terminal went away, not at the end of a file
    std::uint64_t questionsSentUs = 0;  // when the start-up questions went out
};

extern TerminalState terminal;

// Reads what input there is into the decoder, waiting in poll() until the deadline (kHostForever:
// without limit) for some. Gives kTermResized when a resize woke the wait, else 0.
int TermReadInput(std::uint64_t deadlineUs);
// Asks the start-up questions and waits a short while for their answers.
void TermRunQueries(TerminalInfo& info);
// On the way out, before the mode is restored: waits (until kAnswerDrainUs after the questions
// went out) for the start-up answers still owed, so that none reaches the shell after the program.
void TermDrainAnswers();

// How long after the start-up questions the way out still waits for their answers.
constexpr std::uint64_t kAnswerDrainUs = 2500000;
