// The release intro in a pseudo-terminal under tight limits of the address space and the stack.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <iterator>
#include <string>
#include <vector>

#include "support/sanitizer.h"
#include "support/terminal_run.h"

namespace {

// The release intro under tight limits of the address space and the stack: it plays to its end
// (exit 0) or reports that its memory ran out (exit 1), and never crashes or throws. A limit so
// tight that the loader cannot even map the program's libraries is no run of the program.
TEST(AdapterLimits, TheIntroRunsOrReportsOutOfMemoryUnderAnyLimit) {
#if QUOR_UNDER_ADDRESS_SANITIZER
    GTEST_SKIP() << "the sanitizer's shadow memory needs more address space than any of these limits";
#else
    const char* limits[] = {"-v 5800", "-v 6200", "-v 6600", "-v 7500", "-v 9000", "-v 16000", "-s 512", "-s 128"};
    struct Run {
        const char* limit;
        TerminalRun terminal;
    };
    std::vector<Run> runs(std::size(limits));
    for (std::size_t i = 0; i < runs.size(); ++i) {
        runs[i].limit = limits[i];
        runs[i].terminal.folder = MakeTempFolder();
        const std::string script = runs[i].terminal.folder + "/limited";
        WriteFile(script, "#!/bin/sh\nulimit " + std::string(limits[i]) + " || exit 99\nexec '" +
                              BuiltProgram("intro") + "'\n");
        chmod(script.c_str(), 0755);
        PtyOptions options;
        options.program = script;
        ASSERT_TRUE(StartInTerminal(runs[i].terminal, options));
        SendKeys(runs[i].terminal, "x");  // waits in order for the intro's key wait
    }
    for (Run& run : runs) {
        SCOPED_TRACE(run.limit);
        ASSERT_TRUE(WaitForExit(run.terminal, 30000));
        const std::string& output = run.terminal.pty.output;
        const int code = PtyExitCode(run.terminal.pty);
        const bool loaderFailed =
            code == 127 && output.find("error while loading shared libraries") != std::string::npos;
        if (!loaderFailed) {
            EXPECT_TRUE(code == 0 ||
                        (code == 1 && output.find("ERROR: Out of memory in DosFadeOut().") != std::string::npos))
                << "exit " << code;
            EXPECT_EQ(output.find("terminate"), std::string::npos);
            EXPECT_EQ(output.find("bad_alloc"), std::string::npos);
        }
        StopTerminal(run.terminal);
        RemoveTree(run.terminal.folder);
    }
#endif
}

}  // namespace
