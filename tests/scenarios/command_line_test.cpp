// The installed commands as a user of the command line meets them: --help and --version answered
// on standard output, a wrong argument told on standard error in the GNU form with a pointer to
// --help, all of it before the terminal is touched; and quor-release, installed, playing the show
// from a folder of its own.
#include <gtest/gtest.h>

#include <sys/stat.h>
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
    const char* name;      // as its usage and version lines say it
    const char* invoked;   // as its messages say it: the name it was run by
    const char* operands;  // after [OPTION]... in the usage line
    std::string path;
};

std::vector<Command> Commands() {
    return {{"quor-intro", "intro", "", BuiltProgram("intro")},
            {"quor-viewer", "viewer", " [FILE]", BuiltProgram("viewer")},
            {"quor-release", "quor-release", "", BuildFolder() + "/packaging/quor-release"}};
}

TEST(CommandLine, HelpAndVersionOnStandardOutput) {
    for (const Command& command : Commands()) {
        SCOPED_TRACE(command.name);
        const std::string usage = std::string("Usage: ") + command.name + " [OPTION]..." + command.operands + "\n";
        // The first of --help and --version decides, whatever follows it.
        for (const std::vector<std::string>& arguments :
             {std::vector<std::string>{"--help"}, std::vector<std::string>{"--help", "-x", "a", "b"}}) {
            const Answer help = RunWith(command.path, arguments);
            EXPECT_EQ(help.exitCode, 0);
            EXPECT_EQ(help.out.substr(0, usage.size()), usage);
            EXPECT_NE(help.out.find("--version  output version information and exit\n"), std::string::npos);
            EXPECT_NE(help.out.find("\nExit status: "), std::string::npos);
            EXPECT_EQ(help.err, "");
            EXPECT_TRUE(help.modeKept);
        }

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

TEST(CommandLine, AWrongArgumentIsToldTheGnuWayWithAPointerToTheHelp) {
    struct Wrong {
        std::vector<std::string> arguments;
        std::string says;  // after "NAME: "
    };
    // What every command says; a control byte of the argument is never written as it is.
    const std::vector<Wrong> wrong = {
        {{"-h"}, "invalid option -- 'h'"},
        {{"-xy"}, "invalid option -- 'x'"},
        {{"-\x1b[2J"}, "invalid option -- '?'"},
        {{"--helpx"}, "unrecognized option '--helpx'"},
        {{"--\x1b[2J"}, "unrecognized option '--?[2J'"},
        {{"--help=1"}, "option '--help' doesn't allow an argument"},
        {{"--version="}, "option '--version' doesn't allow an argument"},
        {{"-x", "--help"}, "invalid option -- 'x'"},
    };
    for (const Command& command : Commands()) {
        SCOPED_TRACE(command.name);
        std::vector<Wrong> cases = wrong;
        // The viewer takes one file, the others none.
        if (std::string(command.invoked) == "viewer") {
            cases.push_back({{"a", "b\x1b[2J"}, "extra operand 'b?[2J'"});
            cases.push_back({{"--", "a", "--help"}, "extra operand '--help'"});
        } else {
            cases.push_back({{"QUOR.NFO"}, "extra operand 'QUOR.NFO'"});
            cases.push_back({{"--", "-x"}, "extra operand '-x'"});
            cases.push_back({{""}, "extra operand ''"});
        }
        for (const Wrong& w : cases) {
            const Answer answer = RunWith(command.path, w.arguments);
            EXPECT_EQ(answer.exitCode, 2) << w.says;
            // Nothing on the terminal, not even a start-up query.
            EXPECT_EQ(answer.out, "") << w.says;
            EXPECT_EQ(answer.err, std::string(command.invoked) + ": " + w.says + "\nTry '" + command.invoked +
                                      " --help' for more information.\n");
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

// Output into a file would be escape sequences no one sees: both programs say so and end at once,
// the terminal untouched, the file empty.
TEST(CommandLine, StandardOutputThatIsNoTerminalIsRefused) {
    for (const char* program : {"intro", "viewer"}) {
        SCOPED_TRACE(program);
        TerminalRun run;
        run.folder = MakeTempFolder();
        WriteFile(run.folder + "/QUOR.NFO", "text\r\n");
        PtyOptions options;
        options.program = "/bin/sh";
        options.arguments = {"-c", "exec '" + BuiltProgram(program) + "' > out"};
        ASSERT_TRUE(StartInTerminal(run, options));
        ASSERT_TRUE(WaitForExit(run, 5000));
        EXPECT_EQ(PtyExitCode(run.pty), 1);
        EXPECT_EQ(run.pty.output, std::string(program) + ": standard output is not a terminal; do not redirect it\r\n");
        EXPECT_TRUE(ModeRestored(run));
        struct stat out {};
        EXPECT_EQ(stat((run.folder + "/out").c_str(), &out), 0);
        EXPECT_EQ(out.st_size, 0);
        StopTerminal(run);
        RemoveTree(run.folder);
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

bool CreditsAndTheLineUnderThem(const VtermScreen& screen) {
    return VtermRowText(screen, 13).rfind("  coded by Zorvak", 0) == 0 &&
           VtermRowText(screen, 14) == "  Press Enter to read the info file.";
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
    // The credits stay, with a line under them, until Enter.
    ASSERT_TRUE(WaitForScreen(run, CreditsAndTheLineUnderThem, 10000));
    PtyPump(run.pty, 1000);
    EXPECT_TRUE(CreditsAndTheLineUnderThem(*run.screen));
    SendKeys(run, "\r");
    ASSERT_TRUE(WaitForScreen(run, ViewerShown, 10000));
    EXPECT_EQ(VtermRowText(*run.screen, 24).find("ERROR"), std::string::npos);
    EXPECT_NE(VtermRowText(*run.screen, 3), "");  // the info file's first lines
    SendKeys(run, "q");
    ASSERT_TRUE(WaitForExit(run, 10000));
    EXPECT_EQ(PtyExitCode(run.pty), 0);
    StopTerminal(run);
}

}  // namespace
