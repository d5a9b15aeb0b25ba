// The terminal layer's signal handlers: every signal whose default action ends the program puts the
// terminal back first (async-signal-safe: the restore bytes are prebuilt, the write is bounded); the
// stop signals restore, stop, and on continue ask for raw mode and a repaint; a resize wakes the
// key wait. Each reaches only the handlers' record, and puts the terminal back through the same
// core as the normal way out (TermUndoHeld).
#include "host/terminal/terminal_signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <iterator>

#include "host/terminal/terminal_input.h"
#include "host/terminal/terminal_restore.h"

TermHandlerState handlerRecord;

namespace {

// Signals whose default action ends the process, each given the restore before that action: those
// POSIX names, and those only some systems have where the build found that their default action
// ends a process there (SIGIO does on Linux; the BSDs and macOS ignore it, and have SIGEMT). The
// real-time signals, where there are any, end it too and are added by number.
constexpr int kEndingSignals[] = {
    SIGHUP,    SIGINT,  SIGQUIT, SIGILL,  SIGTRAP, SIGABRT, SIGBUS,    SIGFPE,  SIGUSR1, SIGSEGV,
    SIGUSR2,   SIGPIPE, SIGALRM, SIGTERM, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGSYS,
#if defined(SIGIO) && defined(QUOR_ENDS_SIGIO)
    SIGIO,
#endif
#if defined(SIGPOLL) && defined(QUOR_ENDS_SIGPOLL)
    SIGPOLL,
#endif
#if defined(SIGEMT) && defined(QUOR_ENDS_SIGEMT)
    SIGEMT,
#endif
#if defined(SIGPWR) && defined(QUOR_ENDS_SIGPWR)
    SIGPWR,
#endif
#if defined(SIGSTKFLT) && defined(QUOR_ENDS_SIGSTKFLT)
    SIGSTKFLT,
#endif
#if defined(SIGLOST) && defined(QUOR_ENDS_SIGLOST)
    SIGLOST,
#endif
#if defined(SIGINFO) && defined(QUOR_ENDS_SIGINFO)
    SIGINFO,
#endif
};
// Raised by a fault in the program itself: handled even where the parent left them ignored, since
// the kernel ends the program on a fault whatever the disposition.
constexpr int kFaultSignals[] = {SIGILL, SIGTRAP, SIGABRT, SIGBUS, SIGFPE, SIGSEGV, SIGSYS};
// Job control: the terminal is restored, then the program stops by the signal's own default action.
constexpr int kStopSignals[] = {SIGTSTP, SIGTTIN, SIGTTOU};

// A signal handler gives the terminal this long to take the restore bytes, then ends regardless.
constexpr int kHandlerStallMs = 200;

constexpr std::size_t kAltStackBytes = 64 * 1024;
alignas(16) char altStack[kAltStackBytes];  // the kernel's, not the handlers'

bool IsFaultSignal(int signalNumber) {
    return std::find(std::begin(kFaultSignals), std::end(kFaultSignals), signalNumber) != std::end(kFaultSignals);
}

bool IsEndingSignal(int signalNumber) {
#if defined(SIGRTMIN) && defined(SIGRTMAX)  // the real-time signals, on the systems that have them
    if (signalNumber >= SIGRTMIN && signalNumber <= SIGRTMAX) return true;
#endif
    return std::find(std::begin(kEndingSignals), std::end(kEndingSignals), signalNumber) != std::end(kEndingSignals);
}

// What a signal handler puts back: everything the terminal holds, once the answers still owed came
// (so none reaches the shell). Async-signal-safe.
void RestoreFromHandler() {
    TermDrainAnswersInHandler(handlerRecord);
    const TermClosingBytes& closing = handlerRecord.signalClosing;
    TermUndoHeld(handlerRecord, kHandlerStallMs, closing.bytes, closing.count);
}

void Wake() {
    const char byte = 0;
    if (handlerRecord.wakePipeOpen && write(handlerRecord.wakePipe[1], &byte, 1) < 0) {
        // The pipe is full: a wake-up is already waiting.
    }
}

void OnEndingSignal(int signalNumber) {
    if (handlerRecord.live) {
        handlerRecord.live = 0;
        RestoreFromHandler();
    }
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    sigaction(signalNumber, &fallback, nullptr);
    raise(signalNumber);  // held until the handler returns, then the default action ends the program
}

void OnStopSignal(int signalNumber) {
    const int savedErrno = errno;
    if (handlerRecord.live) RestoreFromHandler();
    handlerRecord.stopCount = handlerRecord.stopCount + 1;
    // Stop by the signal's own default action, so the shell sees the job stopped as it expects.
    struct sigaction ours {};
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    sigaction(signalNumber, &fallback, &ours);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signalNumber);
    raise(signalNumber);
    sigprocmask(SIG_UNBLOCK, &only, nullptr);  // stopped here until continued (an orphaned job is not)
    sigaction(signalNumber, &ours, nullptr);
    handlerRecord.continuePending = 1;
    handlerRecord.resizePending = 1;  // the size may have changed meanwhile; the wait wakes on it
    Wake();
    errno = savedErrno;
}

void OnContinue(int) {
    const int savedErrno = errno;
    handlerRecord.continuePending = 1;
    handlerRecord.resizePending = 1;
    Wake();
    errno = savedErrno;
}

void OnResize(int) {
    const int savedErrno = errno;
    handlerRecord.resizePending = 1;
    Wake();
    errno = savedErrno;
}

void InstallHandler(int signalNumber, void (*handler)(int), int flags, struct sigaction* saved) {
    struct sigaction action {};
    action.sa_handler = handler;
    action.sa_flags = flags | SA_ONSTACK;
    action.sa_mask = TermHandledSignals();  // no handler runs inside another
    sigaction(signalNumber, &action, saved);
}

// A signal the parent left ignored (nohup: SIGHUP) stays ignored.
bool LeftIgnored(int signalNumber) {
    struct sigaction found {};
    return sigaction(signalNumber, nullptr, &found) == 0 && found.sa_handler == SIG_IGN;
}

}  // namespace

sigset_t TermEndingSignals() {
    // Made once (at the start, before any handler runs): every frame's write holds them. A flag of
    // our own rather than a guarded static, which would take the C++ library's guard.
    static sigset_t ending;
    static bool made = false;
    if (!made) {
        sigemptyset(&ending);
        for (int signalNumber = 1; signalNumber < kSignalSlots; ++signalNumber) {
            if (IsEndingSignal(signalNumber)) sigaddset(&ending, signalNumber);
        }
        made = true;
    }
    return ending;
}

sigset_t TermWakingSignals() {
    sigset_t set;
    sigemptyset(&set);
    for (int signalNumber : kStopSignals) sigaddset(&set, signalNumber);
    sigaddset(&set, SIGCONT);
    sigaddset(&set, SIGWINCH);
    return set;
}

// Every signal the terminal layer handles: ending, stop, continue and resize.
sigset_t TermHandledSignals() {
    sigset_t set = TermEndingSignals();
    for (int signalNumber : kStopSignals) sigaddset(&set, signalNumber);
    sigaddset(&set, SIGCONT);
    sigaddset(&set, SIGWINCH);
    return set;
}

void TermInstallHandlers(TermHandlerState& state) {
    stack_t currentStack{};
    if (sigaltstack(nullptr, &currentStack) == 0 && (currentStack.ss_flags & SS_DISABLE) != 0) {
        stack_t stack{};
        stack.ss_sp = altStack;
        stack.ss_size = sizeof altStack;
        sigaltstack(&stack, nullptr);  // so a handler still runs after a stack overflow
    }
    // One call a signal: the handler set, and where the parent had left the signal ignored (nohup:
    // SIGHUP) the ignoring put back at once. The caller holds the ending signals meanwhile, and one
    // that came in between is dropped as the ignoring is put back, as it would have been. A fault
    // is handled whatever was left.
    for (int signalNumber = 1; signalNumber < kSignalSlots; ++signalNumber) {
        state.handled[signalNumber] = false;
        if (!IsEndingSignal(signalNumber)) continue;
        struct sigaction& saved = state.savedActions[signalNumber];
        InstallHandler(signalNumber, OnEndingSignal, 0, &saved);
        if (saved.sa_handler == SIG_IGN && !IsFaultSignal(signalNumber)) {
            sigaction(signalNumber, &saved, nullptr);
            continue;
        }
        state.handled[signalNumber] = true;
    }
#if !defined(QUOR_HAVE_PPOLL)
    state.wakePipeTried = false;  // the key wait opens it at its first wait (terminal_input.cpp)
#endif
    InstallHandler(SIGWINCH, OnResize, SA_RESTART, &state.savedResizeAction);
    InstallHandler(SIGCONT, OnContinue, SA_RESTART, &state.savedContinueAction);
    state.wakeHandlersSet = true;
    for (int signalNumber : kStopSignals) {
        if (LeftIgnored(signalNumber)) continue;
        InstallHandler(signalNumber, OnStopSignal, SA_RESTART, &state.savedActions[signalNumber]);
        state.handled[signalNumber] = true;
    }
}

void TermRemoveHandlers(TermHandlerState& state) {
    if (state.wakeHandlersSet) {
        sigaction(SIGWINCH, &state.savedResizeAction, nullptr);
        sigaction(SIGCONT, &state.savedContinueAction, nullptr);
        state.wakeHandlersSet = false;
    }
    if (state.wakePipeOpen) {
        close(state.wakePipe[0]);
        close(state.wakePipe[1]);
        state.wakePipeOpen = false;
    }
    for (int signalNumber = 1; signalNumber < kSignalSlots; ++signalNumber) {
        if (!state.handled[signalNumber]) continue;
        sigaction(signalNumber, &state.savedActions[signalNumber], nullptr);
        state.handled[signalNumber] = false;
    }
}
