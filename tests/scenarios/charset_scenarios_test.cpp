// The viewer in a terminal whose character set the locale names: an 8-bit set gets no byte that
// such a terminal would take for a C1 control (9Bh is CSI), its glyphs as the set's own bytes or
// stand-ins; UTF-8 and the C locale get UTF-8. The release's own info file, with its boxes,
// blocks and shades, in every run.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/terminal_run.h"

namespace {

constexpr int kWaitMs = 5000;

struct LocaleRun {
    const char* name;
    std::vector<std::string> environment;
    bool eightBit;
    const char* statusBar;  // the status bar's start as sent: its bullet operator in the set
};

const LocaleRun kRuns[] = {
    {"Latin1", {"TERM=xterm", "LANG=en_US.ISO-8859-1"}, true, "Q \xB7 Quit"},
    {"Latin1InXterm", {"TERM=xterm", "XTERM_VERSION=XTerm(379)", "LC_ALL=de_DE.ISO-8859-1"}, true, "Q \xB7 Quit"},
    {"Told", {"TERM=xterm", "LANG=C.UTF-8", "QUOR_CHARSET=iso8859-1"}, true, "Q \xB7 Quit"},
    {"Ascii", {"TERM=xterm", "QUOR_CHARSET=ascii"}, true, "Q . Quit"},
    {"CLocale", {"TERM=xterm", "LC_ALL=C"}, false, "Q \xE2\x88\x99 Quit"},
    {"Utf8", {"TERM=xterm", "LANG=C.UTF-8"}, false, "Q \xE2\x88\x99 Quit"},
};

void PrintTo(const LocaleRun& run, std::ostream* out) { *out << run.name; }

std::string ReleaseInfoFile() {
    const char* source = std::getenv("QUOR_SOURCE_DIR");
    std::ifstream file(std::string(source != nullptr ? source : ".") + "/release/QUOR.NFO", std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

int C1Bytes(const std::string& bytes) {
    int count = 0;
    for (const char byte : bytes) {
        const auto value = static_cast<unsigned char>(byte);
        if (value >= 0x80 && value <= 0x9F) ++count;
    }
    return count;
}

class InLocale : public ::testing::TestWithParam<LocaleRun> {};

TEST_P(InLocale, SendsWhatTheTerminalsSetShows) {
    const LocaleRun& locale = GetParam();
    const std::string document = ReleaseInfoFile();
    ASSERT_GT(document.size(), 1000u);
    TerminalRun run;
    run.folder = MakeTempFolder();
    WriteFile(run.folder + "/QUOR.NFO", document);
    PtyOptions options;
    options.program = "viewer";
    options.environment = locale.environment;
    ASSERT_TRUE(StartInTerminal(run, options));
    EXPECT_TRUE(PtyReadUntil(
        run.pty, [&] { return run.pty.output.find(locale.statusBar) != std::string::npos; }, kWaitMs));
    for (const char* key : {"\x1b[6~", "\x1b[B", "\x1b[6~", "\x1b[F", "\x1b[H"}) {
        SendKeys(run, key);
        PtyPump(run.pty, 50);
    }
    SendKeys(run, "q");
    EXPECT_TRUE(WaitForExit(run, kWaitMs));
    const std::string& output = run.pty.output;
    if (locale.eightBit) {
        EXPECT_EQ(C1Bytes(output), 0);
    } else {
        EXPECT_GT(C1Bytes(output), 1000);  // UTF-8's continuation bytes: box drawing and blocks
    }
    StopTerminal(run);
    RemoveTree(run.folder);
}

INSTANTIATE_TEST_SUITE_P(Charset, InLocale, ::testing::ValuesIn(kRuns),
                         [](const ::testing::TestParamInfo<LocaleRun>& run) { return std::string(run.param.name); });

}  // namespace
