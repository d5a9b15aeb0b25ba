/* signal_defaults NAME: raises the signal NAME (SIGIO, ...) with its default action. It prints
   "survived" when that action let the process go on, "undefined" when this system has no such
   signal; where the action ends the process it prints nothing. The build runs it once a signal,
   on the system the programs are for (no fork: qemu-user cannot fork every target's programs). */
#include <signal.h>
#include <stdio.h>
#include <string.h>

struct Signal {
    const char* name;
    int number;
};

static const struct Signal kSignals[] = {
#ifdef SIGIO
    {"SIGIO", SIGIO},
#endif
#ifdef SIGPOLL
    {"SIGPOLL", SIGPOLL},
#endif
#ifdef SIGEMT
    {"SIGEMT", SIGEMT},
#endif
#ifdef SIGPWR
    {"SIGPWR", SIGPWR},
#endif
#ifdef SIGSTKFLT
    {"SIGSTKFLT", SIGSTKFLT},
#endif
#ifdef SIGLOST
    {"SIGLOST", SIGLOST},
#endif
#ifdef SIGINFO
    {"SIGINFO", SIGINFO},
#endif
    {"", 0},
};

int main(int argc, char** argv) {
    const struct Signal* signal_ = kSignals;
    sigset_t only;
    if (argc != 2) return 2;
    while (signal_->number != 0 && strcmp(signal_->name, argv[1]) != 0) ++signal_;
    if (signal_->number == 0) {
        puts("undefined");
        return 0;
    }
    signal(signal_->number, SIG_DFL);
    sigemptyset(&only);
    sigaddset(&only, signal_->number);
    sigprocmask(SIG_UNBLOCK, &only, NULL);
    raise(signal_->number);
    puts("survived");
    return 0;
}
