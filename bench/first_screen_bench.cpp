// From program start to the first full screen in the terminal: the real viewer in a pseudo-terminal
// on a 10 KB and a 100 MB info file. The bench plays a terminal that answers the start-up queries
// at once and supports synchronized updates, so the end of the first frame is the first
// end-of-update mark the viewer sends. Each figure is the best of a few runs.
//
// Usage: first_screen_bench [--summary] [path of the viewer]
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

namespace {
namespace fs = std::filesystem;

constexpr int kRuns = 5;

double NowMs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

void WriteInfoFile(const fs::path& path, std::size_t bytes) {
    std::ofstream out(path, std::ios::binary);
    std::string line;
    for (int i = 0; i < 74; ++i) line += static_cast<char>(i % 7 == 0 ? ' ' : 'a' + i % 26);
    line += "\r\n";
    for (std::size_t written = 0; written < bytes; written += line.size()) out << line;
}

void Answer(int master, std::string& pending) {
    struct Reply {
        const char* query;
        const char* answer;
    };
    static const Reply replies[] = {
        {"\x1b[6n", "\x1b[1;1R"},           // cursor position
        {"\x1b[?2026$p", "\x1b[?2026;2$y"},  // synchronized updates: known, reset
        {"\x1b[c", "\x1b[?62;22c"},         // primary device attributes
    };
    for (const Reply& reply : replies) {
        const std::size_t at = pending.find(reply.query);
        if (at == std::string::npos) continue;
        if (write(master, reply.answer, std::strlen(reply.answer)) < 0) return;
        pending.erase(at, std::strlen(reply.query));
    }
}

// Milliseconds from the start of the viewer to the end of its first frame; -1 on failure.
double TimeFirstScreen(const std::string& viewer, const fs::path& folder) {
    winsize size{};
    size.ws_row = 25;
    size.ws_col = 80;
    int master = -1;
    const double start = NowMs();
    const pid_t pid = forkpty(&master, nullptr, nullptr, &size);
    if (pid < 0) return -1;
    if (pid == 0) {
        if (chdir(folder.c_str()) != 0) _exit(126);
        setenv("TERM", "xterm-256color", 1);
        setenv("COLORTERM", "truecolor", 1);
        execl(viewer.c_str(), viewer.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    std::string pending;
    double end = -1;
    while (end < 0 && NowMs() - start < 10000) {
        pollfd pfd{master, POLLIN, 0};
        if (poll(&pfd, 1, 100) <= 0) continue;
        char buffer[65536];
        const ssize_t got = read(master, buffer, sizeof buffer);
        if (got <= 0) break;
        pending.append(buffer, static_cast<std::size_t>(got));
        Answer(master, pending);
        if (pending.find("\x1b[?2026l") != std::string::npos) end = NowMs();
    }
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    close(master);
    return end < 0 ? -1 : end - start;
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
    const fs::path folder = fs::temp_directory_path() / ("quor-first-screen-" + std::to_string(getpid()));
    fs::create_directories(folder);

    struct Case {
        const char* name;
        std::size_t bytes;
        double targetMs;
    };
    const Case cases[] = {{"first_screen.10kb_ms", 10 * 1000, 10.0}, {"first_screen.100mb_ms", 100 * 1000 * 1000, 150.0}};
    if (!summary) std::printf("%-24s %10s %10s  %s\n", "figure", "best ms", "target", "");
    for (const Case& c : cases) {
        WriteInfoFile(folder / "QUOR.NFO", c.bytes);
        double best = -1;
        for (int run = 0; run < kRuns; ++run) {
            const double ms = TimeFirstScreen(viewer, folder);
            if (ms >= 0 && (best < 0 || ms < best)) best = ms;
        }
        const bool met = best >= 0 && best <= c.targetMs;
        if (summary) {
            std::printf("%s %.2f %.0f %s\n", c.name, best, c.targetMs, met ? "met" : "not-met");
        } else {
            std::printf("%-24s %10.2f %10.0f  %s\n", c.name, best, c.targetMs, met ? "met" : "NOT MET");
        }
    }
    fs::remove_all(folder);
    return 0;
}
