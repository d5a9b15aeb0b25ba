// The release intro in a pseudo-terminal under tight limits of the address space and the stack.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "support/sanitizer.h"
#include "support/terminal_run.h"

namespace {

struct Limit {
    std::string name;
    std::vector<std::string> environment;  // beside the terminal's
    std::string ulimit;                    // set by a shell before the intro starts, or ""
};

// The release intro under tight limits of the address space and the stack: it plays to its end
// (exit 0) or reports that its memory ran out (exit 1), and never crashes or throws. The address
// space is limited from inside the intro, to what it holds once it and its libraries are loaded
// plus a headroom: what the loader and the libraries take differs from one machine to the next.
TEST(AdapterLimits, TheIntroRunsOrReportsOutOfMemoryUnderAnyLimit) {
#if QUOR_UNDER_ADDRESS_SANITIZER
    GTEST_SKIP() << "the sanitizer's shadow memory needs more address space than any of these limits";
#else
    const char* build = std::getenv("QUOR_BUILD_DIR");
    ASSERT_NE(build, nullptr);
    std::vector<Limit> limits;
    for (const int headroomKb : {0, 16, 64, 256, 1024, 4096, 16384}) {
        limits.push_back({"headroom " + std::to_string(headroomKb) + " KB",
                          {std::string("LD_PRELOAD=") + build + "/tests/limit_address_space.so",
                           "QUOR_HEADROOM_KB=" + std::to_string(headroomKb)},
                          ""});
    }
    limits.push_back({"ulimit -s 512", {}, "-s 512"});
    limits.push_back({"ulimit -s 128", {}, "-s 128"});
    struct Run {
        const Limit* limit;
        TerminalRun terminal;
    };
    std::vector<Run> runs(limits.size());
    for (std::size_t i = 0; i < runs.size(); ++i) {
        runs[i].limit = &limits[i];
        runs[i].terminal.folder = MakeTempFolder();
        PtyOptions options;
        options.program = BuiltProgram("intro");
        if (!limits[i].ulimit.empty()) {
            options.program = runs[i].terminal.folder + "/limited";
            WriteFile(options.program,
                      "#!/bin/sh\nulimit " + limits[i].ulimit + " || exit 99\nexec '" + BuiltProgram("intro") + "'\n");
            chmod(options.program.c_str(), 0755);
        }
        options.environment.insert(options.environment.end(), limits[i].environment.begin(),
                                   limits[i].environment.end());
        ASSERT_TRUE(StartInTerminal(runs[i].terminal, options));
        SendKeys(runs[i].terminal, "x");  // waits in order for the intro's key wait
    }
    for (Run& run : runs) {
        SCOPED_TRACE(run.limit->name);
        ASSERT_TRUE(WaitForExit(run.terminal, 30000));
        const std::string& output = run.terminal.pty.output;
        const int code = PtyExitCode(run.terminal.pty);
        ASSERT_NE(code, 99) << "the limit could not be set";
        EXPECT_TRUE(code == 0 ||
                    (code == 1 && output.find("ERROR: Out of memory in DosFadeOut().") != std::string::npos))
            << "exit " << code;
        EXPECT_EQ(output.find("terminate"), std::string::npos);
        EXPECT_EQ(output.find("bad_alloc"), std::string::npos);
        StopTerminal(run.terminal);
        RemoveTree(run.terminal.folder);
    }
#endif
}

}  // namespace
