// A paste into the viewer: the real viewer in a pseudo-terminal, its first screen shown, then 1 MB
// of a key it ignores ('x') and a q behind them. The figure is the viewer's CPU time (user and
// system) from its start to its end: every ignored key must cost next to nothing, so the q is
// seen as soon as the keys drain at read speed. The bench plays a terminal that answers the
// start-up queries at once and reads everything the viewer writes.
//
// Usage: paste_bench [--summary] [path of the viewer]
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

namespace {
namespace fs = std::filesystem;

constexpr std::size_t kPasteBytes = 1024 * 1024;
constexpr double kTargetCpuS = 1.0;
constexpr double kTimeoutS = 60;

double NowS() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

void WriteInfoFile(const fs::path& path) {
    std::ofstream out(path, std::ios::binary);
    for (int line = 0; line < 200; ++line) out << "  line " << line << " of a pasted-over info file\r\n";
}

void Answer(int master, std::string& pending) {
    struct Reply {
        const char* query;
        const char* answer;
    };
    static const Reply replies[] = {
        {"\x1b[6n", "\x1b[1;1R"},            // cursor position
        {"\x1b[?2026$p", "\x1b[?2026;2$y"},  // synchronized updates: known, reset
        {"\x1b[c", "\x1b[?62;22c"},          // primary device attributes
    };
    for (const Reply& reply : replies) {
        const std::size_t at = pending.find(reply.query);
        if (at == std::string::npos) continue;
        if (write(master, reply.answer, std::strlen(reply.answer)) < 0) return;
        pending.erase(at, std::strlen(reply.query));
    }
}

struct Result {
    bool ended = false;
    double cpuS = -1;
    double wallS = -1;
};

Result Paste(const std::string& viewer, const fs::path& folder) {
    Result result;
    winsize size{};
    size.ws_row = 25;
    size.ws_col = 80;
    int master = -1;
    const pid_t pid = forkpty(&master, nullptr, nullptr, &size);
    if (pid < 0) return result;
    if (pid == 0) {
        if (chdir(folder.c_str()) != 0) _exit(126);
        setenv("TERM", "xterm-256color", 1);
        setenv("COLORTERM", "truecolor", 1);
        execl(viewer.c_str(), viewer.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
    const double start = NowS();
    std::string pending;
    bool shown = false;
    std::string paste(kPasteBytes, 'x');
    paste += 'q';
    std::size_t sent = 0;
    int status = 0;
    rusage usage{};
    while (NowS() - start < kTimeoutS) {
        pollfd pfd{master, static_cast<short>(POLLIN | (shown && sent < paste.size() ? POLLOUT : 0)), 0};
        if (poll(&pfd, 1, 100) < 0 && errno != EINTR) break;
        if ((pfd.revents & POLLIN) != 0) {
            char buffer[65536];
            const ssize_t got = read(master, buffer, sizeof buffer);
            if (got > 0 && !shown) {
                pending.append(buffer, static_cast<std::size_t>(got));
                Answer(master, pending);
                shown = pending.find("\x1b[?2026l") != std::string::npos;
            }
        }
        if ((pfd.revents & POLLOUT) != 0) {
            const ssize_t put = write(master, paste.data() + sent, paste.size() - sent);
            if (put > 0) sent += static_cast<std::size_t>(put);
        }
        if (wait4(pid, &status, WNOHANG, &usage) == pid) {
            result.ended = sent == paste.size();
            result.wallS = NowS() - start;
            result.cpuS = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                          static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
            close(master);
            return result;
        }
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    close(master);
    return result;
}

std::string ViewerPath(int argc, char** argv, const char* self) {
    for (int i = 1; i < argc; ++i) {
        if (argv[i][0] != '-') return fs::absolute(argv[i]).string();
    }
    return (fs::absolute(self).parent_path().parent_path() / "viewer" / "viewer").string();
}
}  // namespace

int main(int argc, char** argv) {
    bool summary = false;
    for (int i = 1; i < argc; ++i) summary = summary || std::strcmp(argv[i], "--summary") == 0;
    const std::string viewer = ViewerPath(argc, argv, argv[0]);
    const fs::path folder = fs::temp_directory_path() / ("quor-paste-" + std::to_string(getpid()));
    fs::create_directories(folder);
    WriteInfoFile(folder / "QUOR.NFO");
    const Result result = Paste(viewer, folder);
    fs::remove_all(folder);

    const bool met = result.ended && result.cpuS >= 0 && result.cpuS < kTargetCpuS;
    if (summary) {
        std::printf("paste_1mb_cpu_s %.2f <%.0f %s\n", result.cpuS, kTargetCpuS, met ? "met" : "not-met");
    } else {
        std::printf("1 MB of ignored keys, then q: %s\n", result.ended ? "the viewer ended on the q" : "NO END");
        std::printf("  %-24s %8.2f   target <%.0f  %s\n", "cpu s", result.cpuS, kTargetCpuS, met ? "met" : "NOT MET");
        std::printf("  %-24s %8.2f\n", "wall s", result.wallS);
    }
    return 0;
}
