// The viewer in a real tmux, browsing the release's info file with every key: the pane's history
// stays empty (no line the viewer moves ever lands in tmux's scrollback), and after every key the
// pane shows, cell for cell, what a full repaint of the same screen shows.
//
// The full repaint is the viewer run beside it in a pseudo-terminal read through libvterm, given
// the same keys and then resized away and back after each, which repaints every cell.
#include <gtest/gtest.h>

#include <stdio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "support/terminal_run.h"

namespace {

constexpr int kRows = 25;
constexpr int kColumns = 80;

// A command's standard output; empty when it fails.
std::string Run(const std::string& command) {
    std::string output;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return output;
    char buffer[4096];
    for (std::size_t got; (got = fread(buffer, 1, sizeof buffer, pipe)) > 0;) output.append(buffer, got);
    pclose(pipe);
    return output;
}

std::string Quoted(const std::string& text) {
    std::string quoted = "'";
    for (const char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// One tmux server of its own, so parallel runs never meet. Its socket is in a folder of the test's
// own, removed with it: tmux leaves a socket behind when its server ends, and one in tmux's own
// socket folder would stay there after every run.
struct Tmux {
    std::string folder = MakeTempFolder();
    std::string socket = folder + "/tmux";

    std::string Command(const std::string& arguments) const {
        return "LANG=C.UTF-8 tmux -S " + Quoted(socket) + " -f /dev/null " + arguments + " 2>/dev/null";
    }
    std::string Do(const std::string& arguments) const { return Run(Command(arguments)); }
    ~Tmux() {
        Do("kill-server");
        RemoveTree(folder);
    }
};

bool HaveTmux() { return std::system("command -v tmux >/dev/null 2>&1") == 0; }

// The pane as tmux holds it, glyphs and colours, painted into a terminal emulator for comparison.
std::unique_ptr<VtermScreen> Pane(const Tmux& tmux) {
    const std::string captured = tmux.Do("capture-pane -p -e -N -t viewer");
    auto screen = std::make_unique<VtermScreen>(kRows, kColumns);
    // tmux leaves out of a capture the erased cells at a row's end, which show the background of
    // the erase: the viewer erases only in black.
    VtermFeed(*screen, "\x1b[48;2;0;0;0m\x1b[2J\x1b[0m");
    std::size_t start = 0;
    for (int row = 0; row < kRows && start <= captured.size(); ++row) {
        std::size_t end = captured.find('\n', start);
        if (end == std::string::npos) end = captured.size();
        VtermFeed(*screen, "\x1b[" + std::to_string(row + 1) + "H" + captured.substr(start, end - start));
        start = end + 1;
    }
    return screen;
}

// Waits until the pane shows the same twice in a row.
std::string SettledPane(const Tmux& tmux) {
    std::string last;
    for (int tries = 0; tries < 40; ++tries) {
        std::this_thread::sleep_for(std::chrono::milliseconds(60));
        const std::string now = tmux.Do("capture-pane -p -e -N -t viewer");
        if (!now.empty() && now == last) return now;
        last = now;
    }
    return last;
}

// The first cell where the pane differs from the repaint (text and background everywhere, the
// foreground where a glyph shows it), or "" when they are the same.
std::string FirstDifference(const VtermScreen& pane, const VtermScreen& repaint) {
    for (int row = 0; row < kRows; ++row) {
        for (int column = 0; column < kColumns; ++column) {
            const VtermCell shown = VtermCellAt(pane, row, column);
            const VtermCell want = VtermCellAt(repaint, row, column);
            const std::string text = shown.text.empty() ? " " : shown.text;
            const bool same = text == want.text && shown.background == want.background &&
                              (want.text == " " || shown.foreground == want.foreground);
            if (!same) {
                return std::to_string(row) + "," + std::to_string(column) + ": pane '" + text + "', repaint '" +
                       want.text + "'";
            }
        }
    }
    return "";
}

// Reads the program's output until none came for a while, so a resize never falls inside a frame.
void PumpUntilQuiet(TerminalRun& run) {
    for (int rounds = 0; rounds < 50; ++rounds) {
        const std::size_t before = run.pty.output.size();
        PtyPump(run.pty, 100);
        if (run.pty.output.size() == before) return;
    }
}

struct Key {
    const char* tmuxName;
    const char* bytes;  // as a terminal sends it
};

TEST(TmuxHistory, BrowsingLeavesNoHistoryAndShowsAFullRepaint) {
    if (!HaveTmux()) GTEST_SKIP() << "tmux is not installed";
    const char* source = std::getenv("QUOR_SOURCE_DIR");  // the source tree, as the test run sets it
    ASSERT_NE(source, nullptr) << "QUOR_SOURCE_DIR is not set";
    const std::string release = std::string(source) + "/release";
    ASSERT_TRUE(std::filesystem::exists(release + "/QUOR.NFO"));
    const std::string viewer = BuiltProgram("viewer");

    Tmux tmux;
    tmux.Do("new-session -d -x 80 -y 25 -s viewer " +
            Quoted("cd " + Quoted(release) + " && COLORTERM=truecolor exec " + Quoted(viewer)));
    TerminalRun reference;
    PtyOptions options;
    options.program = viewer;
    options.workDir = release;
    ASSERT_TRUE(StartInTerminal(reference, options));
    ASSERT_TRUE(WaitForScreen(
        reference, [](const VtermScreen& screen) { return VtermRowText(screen, 0) != ""; }, 5000));
    SettledPane(tmux);
    ASSERT_EQ(tmux.Do("display -p -t viewer '#{history_size}'"), "0\n");

    const Key keys[] = {
        {"Down", "\x1b[B"},  {"Down", "\x1b[B"},   {"Up", "\x1b[A"},    {"NPage", "\x1b[6~"}, {"NPage", "\x1b[6~"},
        {"Up", "\x1b[A"},    {"PPage", "\x1b[5~"}, {"End", "\x1b[F"},   {"Up", "\x1b[A"},     {"Up", "\x1b[A"},
        {"Right", "\x1b[C"}, {"Down", "\x1b[B"},   {"Right", "\x1b[C"}, {"Left", "\x1b[D"},   {"Home", "\x1b[H"},
        {"Down", "\x1b[B"},  {"NPage", "\x1b[6~"}, {"Left", "\x1b[D"},
    };
    int step = 0;
    for (const Key& key : keys) {
        SCOPED_TRACE(testing::Message() << "step " << step++ << ": " << key.tmuxName);
        tmux.Do(std::string("send-keys -t viewer ") + key.tmuxName);
        SettledPane(tmux);
        EXPECT_EQ(tmux.Do("display -p -t viewer '#{history_size}'"), "0\n");

        SendKeys(reference, key.bytes);
        PumpUntilQuiet(reference);
        ResizeTerminal(reference, kColumns + 1, kRows);
        PumpUntilQuiet(reference);
        ResizeTerminal(reference, kColumns, kRows);
        // The repaint may still be on its way on a loaded machine: read until it matches, for a while.
        const std::unique_ptr<VtermScreen> pane = Pane(tmux);
        std::string difference = FirstDifference(*pane, *reference.screen);
        for (int tries = 0; tries < 40 && !difference.empty(); ++tries) {
            PtyPump(reference.pty, 50);
            difference = FirstDifference(*pane, *reference.screen);
        }
        EXPECT_EQ(difference, "");
    }
    StopTerminal(reference);
}

}  // namespace
