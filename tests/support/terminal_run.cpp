/*
 * Runs a program in a pseudo-terminal with a terminal emulator at the other end. StartInTerminal
 * must come first: it creates the screen the other calls read and installs the callback that feeds
 * each chunk of output to it and sends the replies back. That callback runs only while output is
 * being read, so the waiting functions also keep the program's queries answered.
 */
#include "support/terminal_run.h"

#include <stdlib.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

std::string BuiltProgram(const std::string& name) {
    const char* build = std::getenv("QUOR_BUILD_DIR");
    const std::string root = build != nullptr ? build : ".";
    return root + "/apps/" + name;
}

std::string MakeTempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "quor-test-XXXXXX").string();
    // mkdtemp writes the chosen name over the X's in place, so pattern then holds the real path; a
    // failure gives an empty string, which RemoveTree ignores.
    if (mkdtemp(pattern.data()) == nullptr) return {};
    return pattern;
}

void RemoveTree(const std::string& folder) {
    std::error_code ignored;
    if (!folder.empty()) std::filesystem::remove_all(folder, ignored);
}

void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

bool StartInTerminal(TerminalRun& run, PtyOptions options) {
    // A name without a slash is looked up in the build: with QUOR_BUILD_DIR unset, "viewer"
    // becomes "./apps/viewer".
    if (options.program.find('/') == std::string::npos) options.program = BuiltProgram(options.program);
    // A given folder wins, then the one left by an earlier start of this run, so a second start
    // finds the first one's files.
    if (options.workDir.empty()) options.workDir = run.folder.empty() ? MakeTempFolder() : run.folder;
    run.folder = options.workDir;
    run.screen = std::make_unique<VtermScreen>(options.rows, options.columns);
    // The callback keeps a reference to run, so run must stay at its address while the session is
    // in use.
    run.pty.onOutput = [&run](std::string_view bytes) {
        VtermFeed(*run.screen, bytes);
        // Taken even when run.answer replaces them, or they would turn up again with the next
        // chunk.
        std::string replies = VtermTakeReplies(*run.screen);
        if (run.answer) replies = run.answer(bytes, std::move(replies));
        if (!replies.empty()) PtySend(run.pty, replies);
    };
    return PtyStart(run.pty, options);
}

bool WaitForScreen(TerminalRun& run, const std::function<bool(const VtermScreen&)>& check, int timeoutMs) {
    return PtyReadUntil(
        run.pty, [&] { return check(*run.screen); }, timeoutMs);
}

bool WaitForExit(TerminalRun& run, int timeoutMs) { return PtyWaitExit(run.pty, timeoutMs); }

void SendKeys(TerminalRun& run, const std::string& bytes) { PtySend(run.pty, bytes); }

void ResizeTerminal(TerminalRun& run, int columns, int rows) {
    // The emulator changes size first, so what the program redraws for the new size lands on a
    // grid that fits it.
    VtermResize(*run.screen, rows, columns);
    PtyResize(run.pty, columns, rows);
}

void StopTerminal(TerminalRun& run) { PtyClose(run.pty); }

bool ModeRestored(const TerminalRun& run) {
    const termios now = PtyMode(run.pty);
    const termios& before = run.pty.initialMode;
    return now.c_lflag == before.c_lflag && now.c_iflag == before.c_iflag && now.c_oflag == before.c_oflag &&
           now.c_cc[VMIN] == before.c_cc[VMIN] && now.c_cc[VTIME] == before.c_cc[VTIME];
}
