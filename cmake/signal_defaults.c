/* Prints, for each signal of the list that this system defines, whether its default action ends a
   process: "NAME 1" or "NAME 0", one a line. The build runs it on the system the programs are for. */
#include <signal.h>
#include <stdio.h>
#include <sys/wait.h>
#include <unistd.h>

static void Probe(const char* name, int signalNumber) {
    pid_t child;
    int status = 0;
    fflush(stdout);
    child = fork();
    if (child == 0) {
        sigset_t only;
        signal(signalNumber, SIG_DFL);
        sigemptyset(&only);
        sigaddset(&only, signalNumber);
        sigprocmask(SIG_UNBLOCK, &only, NULL);
        raise(signalNumber);
        _exit(0);
    }
    if (child < 0 || waitpid(child, &status, 0) != child) return;
    printf("%s %d\n", name, WIFSIGNALED(status) && WTERMSIG(status) == signalNumber ? 1 : 0);
}

int main(void) {
#ifdef SIGIO
    Probe("SIGIO", SIGIO);
#endif
#ifdef SIGPOLL
    Probe("SIGPOLL", SIGPOLL);
#endif
#ifdef SIGEMT
    Probe("SIGEMT", SIGEMT);
#endif
#ifdef SIGPWR
    Probe("SIGPWR", SIGPWR);
#endif
#ifdef SIGSTKFLT
    Probe("SIGSTKFLT", SIGSTKFLT);
#endif
#ifdef SIGLOST
    Probe("SIGLOST", SIGLOST);
#endif
#ifdef SIGINFO
    Probe("SIGINFO", SIGINFO);
#endif
    return 0;
}
