#include "support/pty_session.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <utility>

namespace {
std::int64_t NowMs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

void Reap(PtySession& session, bool block) {
    if (session.exited || session.pid <= 0) return;
    int status = 0;
    const pid_t got = wait4(session.pid, &status, block ? 0 : WNOHANG, &session.usage);
    if (got == session.pid) {
        session.exited = true;
        session.waitStatus = status;
    }
}

// Takes in what the child reported so far; closes the pipe at its end, so no poll wakes on it again.
void TakeReports(PtySession& session) {
    char buffer[4096];
    for (;;) {
        const ssize_t got = read(session.report, buffer, sizeof buffer);
        if (got > 0) {
            session.reports.append(buffer, static_cast<std::size_t>(got));
            continue;
        }
        if (got < 0 && errno == EINTR) continue;
        if (got == 0) {
            close(session.report);
            session.report = -1;
        }
        return;
    }
}

// Reads what arrives within waitMs: the count of output bytes, 0 when none came, -1 once the
// terminal has no writer left. Reports are taken in on the way; with reading off, only they are.
ssize_t ReadSome(PtySession& session, int waitMs) {
    pollfd fds[2] = {{session.reading ? session.master : -1, POLLIN, 0}, {session.report, POLLIN, 0}};
    if (poll(fds, 2, waitMs) <= 0) return 0;
    if (fds[1].revents != 0) TakeReports(session);
    if (fds[0].revents == 0) return 0;
    char buffer[65536];
    const ssize_t got = read(session.master, buffer, sizeof buffer);
    if (got <= 0) return -1;
    const std::string_view chunk(buffer, static_cast<std::size_t>(got));
    session.output.append(chunk);
    if (session.onOutput) session.onOutput(chunk);
    return got;
}

// The shell's part of a job: the program in a process group of its own in the foreground of the
// terminal, and this process waiting for it to end as it ended. Returns in the program only, once
// it told the parent its pid.
void BecomeJob(int pidFd) {
    signal(SIGTTOU, SIG_IGN);  // a background group may hand the terminal over only so
    const pid_t program = fork();
    if (program < 0) _exit(125);
    if (program == 0) {
        setpgid(0, 0);
        tcsetpgrp(0, getpid());
        signal(SIGTTOU, SIG_DFL);
        const pid_t self = getpid();
        if (write(pidFd, &self, sizeof self) != static_cast<ssize_t>(sizeof self)) _exit(125);
        close(pidFd);
        return;
    }
    close(pidFd);
    setpgid(program, program);
    tcsetpgrp(0, program);
    int status = 0;
    while (waitpid(program, &status, 0) < 0) continue;
    if (WIFEXITED(status)) _exit(WEXITSTATUS(status));
    signal(WTERMSIG(status), SIG_DFL);
    kill(getpid(), WTERMSIG(status));
    _exit(128 + WTERMSIG(status));
}

// In the child: the terminal made its controlling terminal and its standard descriptors, then the
// program or the function.
[[noreturn]] void RunChild(const PtySession& session, const PtyOptions& options, int reportFd, int pidFd) {
    close(session.master);  // else the child would hold its own terminal open against a hang-up
    setsid();
    if (!options.noControllingTerminal) ioctl(session.slave, TIOCSCTTY, 0);
    dup2(session.slave, 0);
    dup2(session.slave, 1);
    if (!options.childMain) dup2(session.slave, 2);
    close(session.slave);
    if (!options.workDir.empty() && chdir(options.workDir.c_str()) != 0) _exit(126);
    if (options.ignoreHangUp) signal(SIGHUP, SIG_IGN);
    if (options.asJob) BecomeJob(pidFd);
    if (options.stdinFromNull) {
        const int null = open("/dev/null", O_RDONLY);
        dup2(null, 0);
        close(null);
    }
    if (options.closeInput) close(0);
    if (options.closeOutput) close(1);
    if (options.childMain) {
        options.childMain(reportFd);
        _exit(0);
    }
    // As a terminal's shell starts it: with the standard descriptors only, whatever the test runner
    // left open in this process (ctest does), so a limit of open files means the same everywhere.
    // One call where the kernel has it: a loop of closes up to the limit costs milliseconds, which
    // would count in every start a benchmark times.
#ifdef SYS_close_range
    if (syscall(SYS_close_range, 3U, ~0U, 0U) != 0)
#endif
    {
        const long openMax = sysconf(_SC_OPEN_MAX);
        for (int fd = 3; fd < (openMax > 0 && openMax < 65536 ? openMax : 65536); ++fd) close(fd);
    }
    std::vector<char*> env;
    for (const std::string& entry : options.environment) env.push_back(const_cast<char*>(entry.c_str()));
    env.push_back(nullptr);
    std::vector<char*> argv = {const_cast<char*>(options.program.c_str())};
    for (const std::string& argument : options.arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    execve(options.program.c_str(), argv.data(), env.data());
    _exit(127);
}
// A pipe whose ends the program the child runs does not inherit.
int PipeClosedOnExec(int ends[2]) {
    if (pipe(ends) != 0) return -1;
    fcntl(ends[0], F_SETFD, FD_CLOEXEC);
    fcntl(ends[1], F_SETFD, FD_CLOEXEC);
    return 0;
}
}  // namespace

bool PtyStart(PtySession& session, const PtyOptions& options) {
    winsize size{};
    size.ws_col = static_cast<unsigned short>(options.columns);
    size.ws_row = static_cast<unsigned short>(options.rows);
    if (openpty(&session.master, &session.slave, nullptr, nullptr, &size) != 0) return false;
    if (options.mode) {
        termios mode{};
        tcgetattr(session.slave, &mode);
        options.mode(mode);
        tcsetattr(session.slave, TCSANOW, &mode);
    }
    tcgetattr(session.slave, &session.initialMode);
    fcntl(session.master, F_SETFD, FD_CLOEXEC);
    fcntl(session.slave, F_SETFD, FD_CLOEXEC);
    int reportPipe[2] = {-1, -1};
    if (options.childMain && PipeClosedOnExec(reportPipe) != 0) return false;
    int pidPipe[2] = {-1, -1};
    if (options.asJob && PipeClosedOnExec(pidPipe) != 0) return false;
    std::fflush(nullptr);  // else the child would write out the caller's buffered output again
    const pid_t pid = fork();
    if (pid < 0) return false;
    if (pid == 0) {
        if (reportPipe[0] >= 0) close(reportPipe[0]);
        if (pidPipe[0] >= 0) close(pidPipe[0]);
        RunChild(session, options, reportPipe[1], pidPipe[1]);
    }
    session.pid = pid;
    session.programPid = pid;
    if (reportPipe[0] >= 0) {
        close(reportPipe[1]);
        session.report = reportPipe[0];
        fcntl(session.report, F_SETFL, O_NONBLOCK);
    }
    if (pidPipe[0] >= 0) {
        // The job tells its pid once it owns the terminal, so a signal sent next finds it there.
        close(pidPipe[1]);
        pid_t program = -1;
        const bool told = read(pidPipe[0], &program, sizeof program) == static_cast<ssize_t>(sizeof program);
        close(pidPipe[0]);
        if (!told) return false;
        session.programPid = program;
    }
    return true;
}

void PtySend(PtySession& session, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t put = write(session.master, bytes.data(), bytes.size());
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return;
        bytes.remove_prefix(static_cast<std::size_t>(put));
    }
}

bool PtySendWhileReading(PtySession& session, std::string_view bytes, int timeoutMs) {
    const std::int64_t end = NowMs() + timeoutMs;
    const int flags = fcntl(session.master, F_GETFL);
    fcntl(session.master, F_SETFL, flags | O_NONBLOCK);
    while (!bytes.empty() && NowMs() < end) {
        Reap(session, false);
        if (session.exited) break;
        pollfd pfd{session.master, POLLIN | POLLOUT, 0};
        if (poll(&pfd, 1, session.stepMs) <= 0) continue;
        if ((pfd.revents & POLLIN) != 0 && ReadSome(session, 0) < 0) break;
        if ((pfd.revents & POLLOUT) != 0) {
            const ssize_t put = write(session.master, bytes.data(), bytes.size());
            if (put > 0) {
                bytes.remove_prefix(static_cast<std::size_t>(put));
            } else if (put < 0 && errno != EAGAIN && errno != EINTR) {
                break;
            }
        }
    }
    fcntl(session.master, F_SETFL, flags);
    return bytes.empty();
}

void PtyAnswerStartupQueries(PtySession& session, int cursorRow, int cursorColumn) {
    struct Reply {
        const char* query;
        std::string answer;
    };
    std::vector<Reply> replies = {
        {"\x1b[6n", "\x1b[" + std::to_string(cursorRow) + ";" + std::to_string(cursorColumn) + "R"},  // cursor report
        {"\x1b[>c", "\x1b[>41;379;0c"},            // secondary device attributes: xterm, patch 379
        {"\x1b[>q", "\x1bP>|XTerm(379)\x1b\\"},    // XTVERSION
        {"\x1b[?2026$p", "\x1b[?2026;2$y"},        // synchronized updates: known, now reset
        {"\x1bP$q q\x1b\\", "\x1bP1$r2 q\x1b\\"},  // the cursor style: a steady block, as xterm's
        {"\x1b[c", "\x1b[?62;22c"},                // primary device attributes: VT220 class, colour
    };
    // What came since the last answer: a query may arrive in pieces.
    auto pending = std::make_shared<std::string>();
    session.onOutput = [&session, pending, replies = std::move(replies),
                        next = std::move(session.onOutput)](std::string_view chunk) {
        pending->append(chunk);
        for (const Reply& reply : replies) {
            const std::size_t at = pending->find(reply.query);
            if (at == std::string::npos) continue;
            PtySend(session, reply.answer);
            pending->erase(at, std::strlen(reply.query));
        }
        // A query cut at the end is kept whole; nothing longer than the longest one is needed.
        constexpr std::size_t kKeep = 16;
        if (pending->size() > kKeep) pending->erase(0, pending->size() - kKeep);
        if (next) next(chunk);
    };
}

bool PtyFirstFrameShown(const PtySession& session) {
    const std::string& output = session.output;
    const std::size_t hidden = output.find("\x1b[?25l");
    if (hidden == std::string::npos) return false;
    const std::size_t begun = output.find("\x1b[?2026h");
    return begun == std::string::npos || begun > hidden || output.find("\x1b[?2026l", hidden) != std::string::npos;
}

bool PtyReadUntil(PtySession& session, const std::function<bool()>& done, int timeoutMs) {
    const std::int64_t end = NowMs() + timeoutMs;
    while (!done()) {
        const std::int64_t left = end - NowMs();
        if (left <= 0) return false;
        const bool open = ReadSome(session, static_cast<int>(left < session.stepMs ? left : session.stepMs)) >= 0;
        Reap(session, false);
        if (session.exited) {
            // Take in everything the program wrote before it ended, also when waiting for the end.
            while (ReadSome(session, 0) > 0) continue;
            if (session.report >= 0) TakeReports(session);
            return done();
        }
        if (!open) return done();
    }
    return true;
}

void PtyPump(PtySession& session, int durationMs) {
    PtyReadUntil(
        session, [] { return false; }, durationMs);
}

bool PtyWaitExit(PtySession& session, int timeoutMs) {
    PtyReadUntil(
        session, [&] { return session.exited; }, timeoutMs);
    return session.exited;
}

bool PtyWaitReport(PtySession& session, std::string_view text, int timeoutMs) {
    return PtyReadUntil(
        session, [&] { return session.reports.find(text) != std::string::npos; }, timeoutMs);
}

void PtyHangUp(PtySession& session) {
    if (session.master >= 0) close(session.master);
    session.master = -1;
}

void PtyResize(PtySession& session, int columns, int rows) {
    winsize size{};
    size.ws_col = static_cast<unsigned short>(columns);
    size.ws_row = static_cast<unsigned short>(rows);
    ioctl(session.master, TIOCSWINSZ, &size);
}

void PtySignal(PtySession& session, int signalNumber) {
    if (session.programPid > 0 && !session.exited) kill(session.programPid, signalNumber);
}

int PtyExitCode(const PtySession& session) {
    if (!session.exited) return -1;
    if (WIFEXITED(session.waitStatus)) return WEXITSTATUS(session.waitStatus);
    if (WIFSIGNALED(session.waitStatus)) return 128 + WTERMSIG(session.waitStatus);
    return -1;
}

char ProcessState(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    const std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const std::size_t close = text.rfind(')');
    return close != std::string::npos && close + 2 < text.size() ? text[close + 2] : '?';
}

double PtyCpuSeconds(const PtySession& session) {
    const auto seconds = [](const timeval& time) {
        return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) / 1e6;
    };
    return seconds(session.usage.ru_utime) + seconds(session.usage.ru_stime);
}

termios PtyMode(const PtySession& session) {
    termios mode{};
    tcgetattr(session.slave, &mode);
    return mode;
}

void PtyClose(PtySession& session) {
    if (session.pid > 0 && !session.exited) {
        if (session.programPid != session.pid) kill(session.programPid, SIGKILL);
        kill(session.pid, SIGKILL);
        Reap(session, true);
    }
    if (session.master >= 0) close(session.master);
    if (session.slave >= 0) close(session.slave);
    if (session.report >= 0) close(session.report);
    session.master = session.slave = session.report = -1;
}
