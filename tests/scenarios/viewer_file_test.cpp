// The viewer on the file a user names, "-" for standard input, and why a file could not be read,
// told on standard error once the terminal is given back: the real program in a pseudo-terminal.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "support/terminal_run.h"

namespace {
constexpr int kWaitMs = 5000;
constexpr VtermRgb kDarkGrey{0x55, 0x55, 0x55};
constexpr VtermRgb kLightCyan{0x55, 0xFF, 0xFF};

std::string Lines(int count) {
    std::string text;
    for (int line = 1; line <= count; ++line) text += "Line " + std::to_string(line) + "\r\n";
    return text;
}

class ViewerFile : public ::testing::Test {
protected:
    void SetUp() override { run.folder = MakeTempFolder(); }
    void TearDown() override {
        StopTerminal(run);
        RemoveTree(run.folder);
    }
    void StartWith(const std::vector<std::string>& arguments) {
        PtyOptions options;
        options.program = "viewer";
        options.arguments = arguments;
        ASSERT_TRUE(StartInTerminal(run, options));
    }
    // Through the shell, for what a shell sets up around the program (a pipe, a redirection).
    void StartInShell(const std::string& command) {
        PtyOptions options;
        options.program = "/bin/sh";
        options.arguments = {"-c", command};
        ASSERT_TRUE(StartInTerminal(run, options));
    }
    bool StatusBarShown() {
        return WaitForScreen(
            run, [](const VtermScreen& s) { return VtermRowText(s, 0).find("Arrow Keyz") != std::string::npos; },
            kWaitMs);
    }
    std::string StatusBar() { return VtermRowText(*run.screen, 0); }
    bool QuitsWithCodeOne(const std::string& key) {
        SendKeys(run, key);
        return WaitForExit(run, kWaitMs) && PtyExitCode(run.pty) == 1;
    }
    // The program's last words on standard error: after every byte that restored the terminal.
    void ExpectLastLine(const std::string& line) {
        const std::string& output = run.pty.output;
        const std::size_t at = output.rfind(line + "\r\n");
        ASSERT_NE(at, std::string::npos) << output.substr(output.size() > 300 ? output.size() - 300 : 0);
        EXPECT_EQ(at + line.size() + 2, output.size());
        const std::size_t lastEscape = output.rfind('\x1b');
        EXPECT_TRUE(lastEscape == std::string::npos || lastEscape < at);
        EXPECT_TRUE(ModeRestored(run));
    }

    TerminalRun run;
};

TEST_F(ViewerFile, TheFileNamedIsShownUnderItsName) {
    WriteFile(run.folder + "/notes.diz", Lines(40));
    StartWith({"notes.diz"});
    ASSERT_TRUE(StatusBarShown());
    const std::string bar = StatusBar();
    EXPECT_EQ(bar, "Q ∙ Quit                   ────[notes.diz]────             Arrow Keyz to scroll");
    EXPECT_EQ(VtermCellAt(*run.screen, 0, 27).foreground, kDarkGrey);
    EXPECT_EQ(VtermCellAt(*run.screen, 0, 32).foreground, kLightCyan);
    EXPECT_EQ(VtermRowText(*run.screen, 2), "Line 1");
    EXPECT_TRUE(QuitsWithCodeOne("q"));
    EXPECT_EQ(run.pty.output.find("viewer:"), std::string::npos);  // nothing to tell
}

TEST_F(ViewerFile, ANameIsFittedToItsRoomAndShownSafely) {
    struct Case {
        std::string name;
        std::string between;  // what the brackets hold
    };
    const std::string longName = std::string(50, 'a') + "-the-end.nfo";
    const Case cases[] = {
        {longName, "..." + longName.substr(longName.size() - 31)},
        {"a\x1b[2J\x07"
         "b.nfo",
         "a?[2J?b.nfo"},
        {"caf\xc3\xa9.nfo", "caf??.nfo"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.between);
        StopTerminal(run);
        run.pty = PtySession{};
        WriteFile(run.folder + "/" + c.name, Lines(3));
        StartWith({c.name});
        ASSERT_TRUE(StatusBarShown());
        const std::string bar = StatusBar();
        EXPECT_NE(bar.find("────[" + c.between + "]────"), std::string::npos) << bar;
        EXPECT_EQ(bar.rfind("Q ∙ Quit", 0), 0U) << bar;
        EXPECT_NE(bar.find("]──── "), std::string::npos) << "a blank before the keys' text: " << bar;
        EXPECT_EQ(run.screen->events.titleChanges + run.screen->events.bells, 0);
        EXPECT_TRUE(QuitsWithCodeOne("q"));
    }
    // The report fits its row too.
    StopTerminal(run);
    run.pty = PtySession{};
    StartWith({longName + longName});
    ASSERT_TRUE(WaitForScreen(
        run, [](const VtermScreen& s) { return VtermRowText(s, 23).rfind("ERROR: Cannot open ...", 0) == 0; },
        kWaitMs));
    EXPECT_EQ(VtermRowText(*run.screen, 23).size(), 79U);
    EXPECT_TRUE(QuitsWithCodeOne("x"));
}

TEST_F(ViewerFile, DoubleDashEndsTheOptions) {
    WriteFile(run.folder + "/-x.nfo", Lines(3));
    StartWith({"--", "-x.nfo"});
    ASSERT_TRUE(StatusBarShown());
    EXPECT_NE(StatusBar().find("[-x.nfo]"), std::string::npos);
    EXPECT_TRUE(QuitsWithCodeOne("q"));
}

TEST_F(ViewerFile, StandardInputWithTheKeysFromTheTerminal) {
    WriteFile(run.folder + "/piped", Lines(60));
    StartInShell("cat piped | exec '" + BuiltProgram("viewer") + "' -");
    ASSERT_TRUE(StatusBarShown());
    EXPECT_NE(StatusBar().find("────[(standard input)]────"), std::string::npos);
    EXPECT_EQ(VtermRowText(*run.screen, 24), "Line 23");
    SendKeys(run, "\x1b[B");
    EXPECT_TRUE(WaitForScreen(
        run, [](const VtermScreen& s) { return VtermRowText(s, 24) == "Line 24"; }, kWaitMs));
    EXPECT_TRUE(QuitsWithCodeOne("q"));
    EXPECT_TRUE(ModeRestored(run));
}

// A producer that never ends: the viewer waits for its end with the terminal as found, so Ctrl-C
// ends it as it ends any command of the pipeline.
TEST_F(ViewerFile, StandardInputThatNeverEndsLeavesCtrlCWorking) {
    StartInShell("while :; do echo line; sleep 0.1; done | exec '" + BuiltProgram("viewer") + "' -");
    PtyPump(run.pty, 300);
    SendKeys(run, "\x03");
    ASSERT_TRUE(WaitForExit(run, kWaitMs));
    EXPECT_TRUE(ModeRestored(run));
}

TEST_F(ViewerFile, StandardInputThatIsTheTerminalIsRefused) {
    StartWith({"-"});
    ASSERT_TRUE(WaitForExit(run, kWaitMs));
    EXPECT_EQ(PtyExitCode(run.pty), 1);
    EXPECT_EQ(run.pty.output, "viewer: standard input is a terminal; pipe a file into it, or name one\r\n");
}

// Each reason in the system's own words, after the report on the screen and its key wait.
TEST_F(ViewerFile, WhyAFileCannotBeOpenedIsToldOnStandardError) {
    ASSERT_EQ(mkdir((run.folder + "/folder").c_str(), 0755), 0);
    ASSERT_EQ(mkfifo((run.folder + "/fifo").c_str(), 0644), 0);
    struct Case {
        std::vector<std::string> arguments;
        std::string report;  // row 24 of the screen
        std::string told;
    };
    std::vector<Case> cases = {
        {{}, "ERROR: Cannot open QUOR.NFO", "viewer: QUOR.NFO: No such file or directory"},
        {{"folder"}, "ERROR: Cannot open folder", "viewer: folder: Is a directory"},
        {{"fifo"}, "ERROR: Cannot open fifo", "viewer: fifo: Not a regular file"},
        {{"no\x1b]0;t\x07.nfo"}, "ERROR: Cannot open no?]0;t?.nfo", "viewer: no?]0;t?.nfo: No such file or directory"},
    };
    if (geteuid() != 0) {  // the superuser reads any file
        WriteFile(run.folder + "/locked", "text\r\n");
        chmod((run.folder + "/locked").c_str(), 0);
        cases.push_back({{"locked"}, "ERROR: Cannot open locked", "viewer: locked: Permission denied"});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.told);
        StopTerminal(run);
        run.pty = PtySession{};
        StartWith(c.arguments);
        ASSERT_TRUE(WaitForScreen(
            run, [&](const VtermScreen& s) { return VtermRowText(s, 23) == c.report; }, kWaitMs));
        PtyPump(run.pty, 200);
        EXPECT_EQ(run.pty.output.find("viewer:"), std::string::npos);  // not while the report waits
        EXPECT_TRUE(QuitsWithCodeOne(" "));
        ExpectLastLine(c.told);
        EXPECT_EQ(run.screen->events.titleChanges + run.screen->events.bells, 0);
    }
}

// A read that fails part way shows what came before it, and the reason follows the end.
TEST_F(ViewerFile, AReadErrorIsToldAfterTheDocumentIsShown) {
    StartWith({"/proc/self/mem"});  // a regular file of the viewer's own memory, which fails at byte 0
    ASSERT_TRUE(StatusBarShown());
    EXPECT_EQ(VtermRowText(*run.screen, 2), "");
    EXPECT_TRUE(QuitsWithCodeOne("q"));
    ExpectLastLine("viewer: /proc/self/mem: Input/output error");
}
}  // namespace
