// The installed commands as a user of the command line meets them: --help and --version answered
// on standard output, any other argument a one-line usage on standard error, all of it before the
// terminal is touched; and quor-release, installed, playing the show from a folder of its own.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

#include "support/terminal_run.h"

namespace {

struct Answer {
    int exitCode = -1;
    std::string out;  // what reached the terminal: standard output, with the terminal's \r\n as \n
    std::string err;  // standard error, kept apart
    bool modeKept = false;
};

std::string BuildFolder() {
    const char* build = std::getenv("QUOR_BUILD_DIR");
    return build != nullptr ? build : ".";
}

// The command in a terminal with its standard error on a pipe of its own.
Answer RunWith(const std::string& program, const std::vector<std::string>& arguments) {
    PtySession session;
    PtyOptions options;
    options.childMain = [&](int reportFd) {
        dup2(reportFd, 2);
        std::vector<char*> argv{const_cast<char*>(program.c_str())};
        for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        _exit(127);
    };
    Answer answer;
    if (!PtyStart(session, options)) return answer;
    if (PtyWaitExit(session, 10000)) {
        PtyReadUntil(
            session, [&] { return session.report < 0; }, 2000);  // standard error to its end
        PtyPump(session, 50);
        answer.exitCode = PtyExitCode(session);
    }
    answer.out = std::regex_replace(session.output, std::regex("\r\n"), "\n");
    answer.err = session.reports;
    const termios now = PtyMode(session);
    answer.modeKept = now.c_lflag == session.initialMode.c_lflag && now.c_iflag == session.initialMode.c_iflag &&
                      now.c_oflag == session.initialMode.c_oflag;
    PtyClose(session);
    return answer;
}

struct Command {
    const char* name;
    std::string path;
};

std::vector<Command> Commands() {
    return {{"quor-intro", BuiltProgram("intro")},
            {"quor-viewer", BuiltProgram("viewer")},
            {"quor-release", BuildFolder() + "/packaging/quor-release"}};
}

TEST(CommandLine, HelpAndVersionOnStandardOutput) {
    for (const Command& command : Commands()) {
        SCOPED_TRACE(command.name);
        const std::string usage = std::string("Usage: ") + command.name + " [--help | --version]\n";
        const Answer help = RunWith(command.path, {"--help"});
        EXPECT_EQ(help.exitCode, 0);
        EXPECT_EQ(help.out.substr(0, usage.size()), usage);
        EXPECT_NE(help.out.find("--version  output version information and exit\n"), std::string::npos);
        EXPECT_NE(help.out.find("\nExit status: "), std::string::npos);
        EXPECT_EQ(help.err, "");
        EXPECT_TRUE(help.modeKept);

        const std::regex version(std::string(command.name) + " \\(QUOR release\\) [0-9]+\\.[0-9]+\\.[0-9]+\n");
        for (const std::vector<std::string>& arguments :
             {std::vector<std::string>{"--version"}, std::vector<std::string>{"--version", "--help"}}) {
            const Answer answer = RunWith(command.path, arguments);
            EXPECT_EQ(answer.exitCode, 0) << arguments.size();
            EXPECT_TRUE(std::regex_match(answer.out, version)) << answer.out;
            EXPECT_EQ(answer.err, "");
        }
    }
}

TEST(CommandLine, AnyOtherArgumentGetsTheUsageOnStandardErrorAndTwo) {
    const std::vector<std::vector<std::string>> wrong = {{"-h"},       {"--helpx"},     {"--"},     {""},
                                                         {"QUOR.NFO"}, {"--help", "x"}, {"\x1b[2J"}};
    for (const Command& command : Commands()) {
        SCOPED_TRACE(command.name);
        for (const std::vector<std::string>& arguments : wrong) {
            const Answer answer = RunWith(command.path, arguments);
            EXPECT_EQ(answer.exitCode, 2) << arguments.back();
            // Nothing on the terminal, not even a start-up query, and the argument not echoed.
            EXPECT_EQ(answer.out, "") << arguments.back();
            EXPECT_EQ(answer.err, std::string("Usage: ") + command.name + " [--help | --version]\n");
            EXPECT_TRUE(answer.modeKept);
        }
    }
}

TEST(CommandLine, AnAnswerThatCannotBeWrittenIsAFailure) {
    for (const Command& command : Commands()) {
        SCOPED_TRACE(command.name);
        const std::string shell = "exec " + command.path + " --version >/dev/full 2>&1";
        EXPECT_EQ(std::system(shell.c_str()), 1 << 8);
    }
}

// The intro's wide logo, the last thing it draws before its key wait: its first row in dark grey.
bool WideLogoShown(const VtermScreen& screen) {
    for (int column = 0; column < 80; ++column) {
        const VtermCell cell = VtermCellAt(screen, 1, column);
        if (!cell.text.empty() && cell.text != " ") return cell.foreground == VtermRgb{0x55, 0x55, 0x55};
    }
    return false;
}

bool ViewerShown(const VtermScreen& screen) { return VtermRowText(screen, 0).find("[QUOR.NFO]") != std::string::npos; }

// Folders removed however the test ends.
struct TempFolders {
    std::vector<std::string> folders;
    std::string Make() { return folders.emplace_back(MakeTempFolder()); }
    ~TempFolders() {
        for (const std::string& folder : folders) RemoveTree(folder);
    }
};

TEST(InstalledRelease, PlaysTheIntroThenTheViewerFromAnyFolder) {
    TempFolders temp;
    const std::string prefix = temp.Make();
    const std::string install = "cmake --install " + BuildFolder() + " --prefix " + prefix + " >/dev/null";
    ASSERT_EQ(std::system(install.c_str()), 0);

    TerminalRun run;
    run.folder = temp.Make();  // a folder without the info file
    PtyOptions options;
    options.program = prefix + "/bin/quor-release";
    if (const char* path = std::getenv("PATH")) options.environment.push_back(std::string("PATH=") + path);
    ASSERT_TRUE(StartInTerminal(run, options));
    ASSERT_TRUE(WaitForScreen(run, WideLogoShown, 20000));  // the intro, near its end
    SendKeys(run, "x");
    ASSERT_TRUE(WaitForScreen(run, ViewerShown, 10000));
    EXPECT_EQ(VtermRowText(*run.screen, 24).find("ERROR"), std::string::npos);
    EXPECT_NE(VtermRowText(*run.screen, 3), "");  // the info file's first lines
    SendKeys(run, "q");
    ASSERT_TRUE(WaitForExit(run, 10000));
    EXPECT_EQ(PtyExitCode(run.pty), 0);
    StopTerminal(run);
}

}  // namespace
