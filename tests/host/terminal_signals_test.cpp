// The signals the terminal layer treats as ending the program are those whose default action ends
// a process on this system: each signal raised, with its default action, in a child of its own.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

#include "host/terminal/terminal_signals.h"

namespace {

enum class Outcome { kEnded, kWentOn, kNotRaised };

// What the default action of the signal does to a process here (an emulator of another processor
// may have no way to raise some of the real-time signals).
Outcome RaiseWithDefaultAction(int signalNumber) {
    const pid_t child = fork();
    if (child == 0) {
        const rlimit noCore{0, 0};
        setrlimit(RLIMIT_CORE, &noCore);  // the faults' default action would leave a core file
        signal(signalNumber, SIG_DFL);
        sigset_t only;
        sigemptyset(&only);
        sigaddset(&only, signalNumber);
        sigprocmask(SIG_UNBLOCK, &only, nullptr);
        _exit(raise(signalNumber) == 0 ? 0 : 2);
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child) return Outcome::kNotRaised;
    if (WIFSIGNALED(status) && WTERMSIG(status) == signalNumber) return Outcome::kEnded;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? Outcome::kWentOn : Outcome::kNotRaised;
}

// Forks (hence a death test's name: where the emulator of a cross build cannot fork, it runs apart).
TEST(TerminalSignalsDeathTest, TheEndingSignalsAreThoseWhoseDefaultActionEndsAProcess) {
    const sigset_t ending = TermEndingSignals();
    int checked = 0;
    for (int signalNumber = 1; signalNumber < kSignalSlots; ++signalNumber) {
        sigset_t valid;
        sigemptyset(&valid);
        if (sigaddset(&valid, signalNumber) != 0) continue;  // no signal of this number here
        // Neither can be caught; the stop signals stop the child rather than end it.
        if (signalNumber == SIGKILL || signalNumber == SIGSTOP || signalNumber == SIGTSTP || signalNumber == SIGTTIN ||
            signalNumber == SIGTTOU) {
            continue;
        }
        const Outcome outcome = RaiseWithDefaultAction(signalNumber);
        if (outcome == Outcome::kNotRaised) continue;
        EXPECT_EQ(sigismember(&ending, signalNumber) == 1, outcome == Outcome::kEnded)
            << signalNumber << " " << strsignal(signalNumber);
        ++checked;
    }
    EXPECT_GE(checked, 20);  // the POSIX signals at least
}

}  // namespace
