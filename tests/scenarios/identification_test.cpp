// The terminal known by what it answers, seen from outside: the real viewer and intro in a
// pseudo-terminal with the environment stripped to TERM (as over ssh), and a terminal that answers
// the first round (the cursor, DA2, XTVERSION, DA1) as a real one did, late, or never.
#include <gtest/gtest.h>

#include <string>

#include "support/pty_session.h"
#include "support/terminal_answers.h"
#include "support/terminal_run.h"

namespace {

constexpr int kWaitMs = 5000;

// A terminal that answers the first round with `first` (at once where atOnce, else when the test
// sends it; never where it is empty), and each round after with `later` at once; the questions of
// each round are kept apart.
struct AnsweringTerminal {
    std::string first;
    std::string later;
    bool atOnce = true;
    std::string firstQuestions{};  // what came up to the first round's DA1
    std::string laterQuestions{};  // what came after it
    bool firstSent = false;
};

constexpr char kFirstRoundEnd[] = "\x1b[>q\x1b[c";

void Answer(PtySession& session, AnsweringTerminal& terminal) {
    session.onOutput = [&session, &terminal, seen = std::string(),
                        laterAt = std::string::npos](std::string_view chunk) mutable {
        seen.append(chunk);
        const std::size_t firstEnd = seen.find(kFirstRoundEnd);
        if (firstEnd == std::string::npos) return;
        const std::size_t afterFirst = firstEnd + sizeof kFirstRoundEnd - 1;
        terminal.firstQuestions = seen.substr(0, afterFirst);
        terminal.laterQuestions = seen.substr(afterFirst);
        if (!terminal.firstSent && terminal.atOnce && !terminal.first.empty()) {
            terminal.firstSent = true;
            PtySend(session, terminal.first);
        }
        if (!terminal.firstSent) return;
        if (laterAt == std::string::npos) laterAt = afterFirst;
        for (std::size_t at = seen.find("\x1b[c", laterAt); at != std::string::npos;
             at = seen.find("\x1b[c", laterAt)) {
            laterAt = at + 3;
            PtySend(session, terminal.later);
        }
    };
}

class Identification : public ::testing::Test {
protected:
    void SetUp() override {
        folder = MakeTempFolder();
        std::string lines;
        // Lines as wide as the view, so that moving the rows spares the most.
        for (int line = 0; line < 200; ++line) {
            for (int column = 0; column < 76; ++column) lines += static_cast<char>('a' + (line * 7 + column * 3) % 26);
            lines += "\r\n";
        }
        WriteFile(folder + "/QUOR.NFO", lines);
    }
    void TearDown() override {
        PtyClose(session);
        RemoveTree(folder);
    }
    void Start(const std::string& program, const std::string& term) {
        PtyOptions options;
        options.program = BuiltProgram(program);
        options.workDir = folder;
        options.environment = {"TERM=" + term};
        ASSERT_TRUE(PtyStart(session, options));
        Answer(session, terminal);
    }
    std::string folder;
    PtySession session;
    AnsweringTerminal terminal;
};

const std::string kXtermFirst = "\x1b[1;1R" + kXtermIdentity;
const std::string kSecondDone = "\x1b[?2026;0$y\x1b[?64;1;2c";

// Over ssh xterm sets nothing beside TERM: the first screen goes on the safe path (256 colours)
// without waiting; once the answers name xterm, the screen is drawn in 24-bit colour at once,
// before any key, and a Down moves the rows with delete line.
TEST_F(Identification, TheFirstScreenWaitsForNoAnswerAndTheNextFrameIsTheTerminalsOwn) {
    terminal = {.first = kXtermFirst, .later = kSecondDone, .atOnce = false};
    Start("viewer", "xterm-256color");
    ASSERT_TRUE(PtyReadUntil(
        session, [&] { return PtyFirstFrameShown(session); }, kWaitMs));
    PtyPump(session, 100);
    const std::size_t firstFrame = session.output.size();
    EXPECT_NE(session.output.find("38;5;"), std::string::npos) << "the first screen in 256 colours";
    EXPECT_EQ(session.output.find("38;2;"), std::string::npos);
    terminal.firstSent = true;  // the answers, late
    PtySend(session, terminal.first);
    ASSERT_TRUE(PtyReadUntil(
        session, [&] { return session.output.find("38;2;", firstFrame) != std::string::npos; }, kWaitMs))
        << "repainted in 24-bit once the answers came";
    EXPECT_NE(terminal.laterQuestions.find("\x1b[?2026$p\x1b[c"), std::string::npos);
    PtyPump(session, 200);
    const std::size_t before = session.output.size();
    PtySend(session, "\x1b[B");
    PtyPump(session, 300);
    const std::string down = session.output.substr(before);
    EXPECT_LE(down.size(), 600u);
    EXPECT_NE(down.find("M"), std::string::npos) << "delete line";
    PtySend(session, "q");
    EXPECT_TRUE(PtyWaitExit(session, kWaitMs));
}

// The Linux console over ssh: TERM=linux and the console's answers (DA1 alone), late. From the next
// frame its palette follows the DAC (ESC ] P) and the cells are in its own colour forms; its palette
// was not read, so the way out puts it back with ESC ] R.
TEST_F(Identification, TheLinuxConsoleKnownLateGetsItsPaletteFromTheNextFrame) {
    terminal = {.first = "\x1b[1;1R\x1b[?6c", .later = "\x1b[?6c", .atOnce = false};
    Start("viewer", "linux");
    ASSERT_TRUE(PtyReadUntil(
        session, [&] { return PtyFirstFrameShown(session); }, kWaitMs));
    PtyPump(session, 100);
    const std::size_t firstFrame = session.output.size();
    EXPECT_EQ(session.output.find("\x1b]P"), std::string::npos) << "the first screen on the safe path";
    terminal.firstSent = true;
    PtySend(session, terminal.first);
    ASSERT_TRUE(PtyReadUntil(
        session, [&] { return session.output.find("\x1b]P", firstFrame) != std::string::npos; }, kWaitMs))
        << "the palette set once the answers came";
    PtyPump(session, 100);
    PtySend(session, "q");
    EXPECT_TRUE(PtyWaitExit(session, kWaitMs));
    EXPECT_NE(session.output.rfind("\x1b]R"), std::string::npos) << "the palette put back";
}

// Answers that never come: the safe path throughout, and nothing asked beyond the first round.
TEST_F(Identification, ASilentTerminalKeepsTheSafePathAndIsAskedNothingMore) {
    terminal = {};
    Start("viewer", "xterm-256color");
    ASSERT_TRUE(PtyReadUntil(
        session, [&] { return PtyFirstFrameShown(session); }, kWaitMs));
    PtyPump(session, 400);
    const std::size_t before = session.output.size();
    PtySend(session, "\x1b[B");
    PtyPump(session, 300);
    EXPECT_EQ(session.output.find("38;2;"), std::string::npos);
    EXPECT_GT(session.output.size() - before, 600u) << "rows moving up are painted";
    EXPECT_EQ(session.output.find("\x1b[?2026$p"), std::string::npos);
    EXPECT_EQ(session.output.find("\x1bP$q"), std::string::npos);
    EXPECT_EQ(session.output.find("\x1b]10;?"), std::string::npos);
    PtySend(session, "q");
    EXPECT_TRUE(PtyWaitExit(session, kWaitMs));
}

// GNU screen prints a DECRQSS it does not know, and a terminal not known may print any question
// but the first round's: neither is asked more than that, in the intro's start-up wait either.
TEST_F(Identification, OnlyTerminalsKnownToTakeThemAreAskedTheSecondRound) {
    struct Case {
        const char* name;
        std::string first;
        bool secondRound;
    };
    const Case cases[] = {
        {"GNU screen", "\x1b[1;1R\x1b[>83;40900;0c\x1b[?1;2c", false},
        {"a terminal not known", "\x1b[1;1R\x1b[>77;1;0c\x1b[?62;22c", false},
        {"xterm", kXtermFirst, true},
        {"Konsole", "\x1b[1;1R\x1b[>1;115;0c\x1bP>|Konsole 22.12.3\x1b\\\x1b[?62;1;4c", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PtyClose(session);
        session = PtySession{};
        terminal = {.first = c.first, .later = "\x1b[?62c"};
        Start("intro", "screen");
        PtyPump(session, 600);
        EXPECT_EQ(terminal.laterQuestions.find("\x1b[c") != std::string::npos, c.secondRound);
        EXPECT_EQ(terminal.firstQuestions, "\x1b[6n\x1b[>c\x1b[>q\x1b[c");
        if (std::string(c.name) == "Konsole") {
            // Konsole's colours are asked; its cursor style (which it does not answer) is not.
            EXPECT_NE(terminal.laterQuestions.find("\x1b]11;?"), std::string::npos);
            EXPECT_EQ(terminal.laterQuestions.find("\x1bP$q"), std::string::npos);
        }
    }
}

}  // namespace
