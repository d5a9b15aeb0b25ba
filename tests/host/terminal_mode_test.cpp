// Raw mode whatever mode the terminal was found in (as stty left it): every byte typed reaches the
// program as typed, every byte written reaches the terminal as written, and the mode given back is
// the one found, field by field. A child process runs the terminal layer on a pseudo-terminal whose
// mode the test set beforehand.
#include <gtest/gtest.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "host/terminal/terminal.h"
#include "platform/host_seam.h"
#include "support/pty_session.h"

namespace {

constexpr int kWaitMs = 5000;

// Every flag with which the driver changes the bytes typed or written.
constexpr tcflag_t kInputFlags = BRKINT | ICRNL | INLCR | IGNCR | ISTRIP | IXON | IXOFF | PARMRK | IUCLC;
constexpr tcflag_t kOutputFlags =
    OPOST | OLCUC | ONLCR | OCRNL | ONOCR | ONLRET | OFILL | OFDEL | NLDLY | CRDLY | TABDLY | BSDLY | VTDLY | FFDLY;

// What the child writes between its marks, and how it ends: the last key typed.
constexpr char kWritten[] = "ab\tc\r\n\rd\n";
constexpr char kLastKey = 'e';

void Report(int fd, const std::string& line) {
    const std::string text = line + "\n";
    if (write(fd, text.data(), text.size()) < 0) _exit(99);
}

// Writes its bytes, then reports the keys typed up to the last one and ends (the normal restore).
void WriteAndReadKeys(int reportFd) {
    TermStart(0, 1, false);
    const std::string written = std::string("<") + kWritten + ">";
    TermWrite(written.data(), written.size());
    Report(reportFd, "ready");
    std::string keys = "keys";
    for (KeyRead read = TermReadKey(kHostForever); read.woken || HostIsKey(read.key);
         read = TermReadKey(kHostForever)) {
        if (read.woken) continue;  // the answers named the terminal: a host repaints, then asks again
        keys += " " + std::to_string(read.key.code);
        if (read.key == HostCharacter(kLastKey)) break;
    }
    Report(reportFd, keys);
    std::exit(0);
}

struct Seen {
    std::string written;  // between the marks
    std::string keys;
    termios during{};
    bool modeAsFound = false;
};

bool SameMode(const termios& a, const termios& b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag && a.c_lflag == b.c_lflag &&
           std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0 && cfgetispeed(&a) == cfgetispeed(&b) &&
           cfgetospeed(&a) == cfgetospeed(&b);
}

// Runs the child on a terminal in the mode found by clearing every flag above and setting those given.
Seen RunWithFlags(tcflag_t inputFlags, tcflag_t outputFlags, const std::string& typed) {
    Seen seen;
    PtySession child;
    PtyOptions options;
    options.childMain = WriteAndReadKeys;
    options.mode = [&](termios& mode) {
        mode.c_iflag = (mode.c_iflag & ~kInputFlags) | inputFlags;
        mode.c_oflag = (mode.c_oflag & ~kOutputFlags) | outputFlags;
    };
    EXPECT_TRUE(PtyStart(child, options));
    PtyAnswerStartupQueries(child);
    EXPECT_TRUE(PtyWaitReport(child, "ready", kWaitMs));
    seen.during = PtyMode(child);
    PtySend(child, typed + kLastKey);
    EXPECT_TRUE(PtyWaitReport(child, "keys", kWaitMs));
    EXPECT_TRUE(PtyWaitExit(child, kWaitMs));
    const std::size_t start = child.output.find('<');
    const std::size_t end = child.output.find('>', start);
    if (start != std::string::npos && end != std::string::npos)
        seen.written = child.output.substr(start + 1, end - start - 1);
    const std::size_t keys = child.reports.find("keys");
    if (keys != std::string::npos) seen.keys = child.reports.substr(keys, child.reports.find('\n', keys) - keys);
    seen.modeAsFound = SameMode(PtyMode(child), child.initialMode);
    PtyClose(child);
    return seen;
}

// The keys of each case are those typed in a terminal with none of the flags set; each case sets
// one flag (OPOST with the output ones, which act only with it).
TEST(TerminalMode, EveryByteAsTypedAndAsWrittenWhateverTheModeFound) {
    struct FlagCase {
        const char* name;
        tcflag_t inputFlag;
        tcflag_t outputFlag;
        const char* typed;
    };
    const FlagCase cases[] = {
        {"icrnl", ICRNL, 0, "\r\r"},
        {"inlcr", INLCR, 0, "\n"},
        {"igncr", IGNCR, 0, "\r"},
        {"istrip", ISTRIP, 0, "\xc3\xa9"},
        {"iuclc", IUCLC, 0, "AQ"},
        {"ixon", IXON, 0, "\x13z\x11"},  // Ctrl-S and Ctrl-Q are keys, not flow control
        {"ixoff", IXOFF, 0, "z"},
        {"parmrk", PARMRK, 0, "\xff"},
        {"brkint", BRKINT, 0, "z"},
        {"opost", 0, OPOST, ""},
        {"olcuc", 0, OPOST | OLCUC, ""},
        {"onlcr", 0, OPOST | ONLCR, ""},
        {"ocrnl", 0, OPOST | OCRNL, ""},
        {"onocr", 0, OPOST | ONOCR, ""},
        {"onlret", 0, OPOST | ONLRET, ""},
        {"tab3", 0, OPOST | TAB3, ""},
        {"fill and delays", 0, OPOST | OFILL | NL1 | CR3 | BS1 | VT1 | FF1, ""},
    };
    for (const FlagCase& flagCase : cases) {
        SCOPED_TRACE(flagCase.name);
        const Seen plain = RunWithFlags(0, 0, flagCase.typed);
        const Seen seen = RunWithFlags(flagCase.inputFlag, flagCase.outputFlag, flagCase.typed);
        EXPECT_EQ(seen.keys, plain.keys);
        EXPECT_EQ(seen.written, kWritten);
        // None applies while the program runs, also those whose effect a test cannot provoke here
        // (IXOFF sends Ctrl-S only when the input fills up).
        EXPECT_EQ(seen.during.c_iflag & kInputFlags, 0u);
        EXPECT_EQ(seen.during.c_oflag & kOutputFlags, 0u);
        EXPECT_TRUE(seen.modeAsFound);
    }
}

}  // namespace
