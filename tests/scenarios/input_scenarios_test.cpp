// Both programs against what comes in from the terminal side: a terminal that answers the
// start-up questions late and in pieces, the answers of real terminals whole, cut and trickling,
// odd answers, keys typed with Alt, bursts of keys, mouse reports, a paste bigger than the key
// buffer, an info file that is no regular file, input at its end and a hang-up. Each run ends with the
// terminal exactly as it was before (as `stty -g` prints it) within a second of what ended it.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "support/terminal_answers.h"
#include "support/terminal_run.h"

namespace {
constexpr int kWaitMs = 5000;
constexpr int kShowMs = 20000;   // the intro's show lasts about 7 s before its key wait
constexpr int kPromptMs = 1000;  // how soon after its trigger a program must be gone

std::int64_t NowMs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// The mode in the form `stty -g` prints it.
std::string SttyForm(const termios& mode) {
    char field[16];
    std::string text;
    const unsigned flags[] = {mode.c_iflag, mode.c_oflag, mode.c_cflag, mode.c_lflag};
    for (unsigned flag : flags) {
        std::snprintf(field, sizeof field, "%x:", flag);
        text += field;
    }
    for (std::size_t i = 0; i < NCCS; ++i) {
        std::snprintf(field, sizeof field, i + 1 < NCCS ? "%x:" : "%x", mode.c_cc[i]);
        text += field;
    }
    return text;
}

// `stty -g` run on the terminal.
std::string SttyOf(int terminalFd) {
    int out[2];
    if (pipe(out) != 0) return "";
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(terminalFd, 0);
        dup2(out[1], 1);
        close(out[0]);
        execlp("stty", "stty", "-g", static_cast<char*>(nullptr));
        _exit(127);
    }
    close(out[1]);
    std::string text;
    char buffer[256];
    ssize_t got = 0;
    while ((got = read(out[0], buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<std::size_t>(got));
    close(out[0]);
    waitpid(pid, nullptr, 0);
    while (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
}

// What is waiting in the terminal's input for the shell. Read without the line discipline's
// canonical mode, which would hold back a line without its end.
std::string PendingInput(int terminalFd) {
    termios mode{};
    tcgetattr(terminalFd, &mode);
    mode.c_lflag &= ~static_cast<tcflag_t>(ICANON);
    mode.c_cc[VMIN] = 0;
    mode.c_cc[VTIME] = 0;
    tcsetattr(terminalFd, TCSANOW, &mode);
    std::string text;
    char buffer[256];
    ssize_t got = 0;
    while ((got = read(terminalFd, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<std::size_t>(got));
    return text;
}

bool RowIs(const VtermScreen& screen, int row, const std::string& text) { return VtermRowText(screen, row) == text; }

bool CannotOpenShown(const VtermScreen& screen) { return RowIs(screen, 23, "ERROR: Cannot open QUOR.NFO"); }

bool CreditsShown(const VtermScreen& screen) {
    return VtermRowText(screen, 13).find("coded by Zorvak") != std::string::npos;
}

// The wide logo is drawn: a glyph left of where the sweep's logo stands (from column 20).
bool WideLogoShown(const VtermScreen& screen) {
    for (int row = 1; row <= 13; ++row) {
        for (int column = 0; column < 19; ++column) {
            const VtermCell cell = VtermCellAt(screen, row, column);
            if (!cell.text.empty() && cell.text != " ") return true;
        }
    }
    return false;
}

// Bytes as text, with ESC and the bytes outside ASCII named.
std::string Printable(const std::string& bytes) {
    std::string out;
    for (char symbol : bytes) {
        const auto byte = static_cast<unsigned char>(symbol);
        char hex[8];
        std::snprintf(hex, sizeof hex, "<%02X>", byte);
        out += byte == 0x1B                  ? std::string("ESC")
               : byte < 0x20 || byte >= 0x7F ? std::string(hex)
                                             : std::string(1, symbol);
    }
    return out;
}

std::string Lines(int count) {
    std::string text;
    for (int line = 1; line <= count; ++line) text += "Line " + std::to_string(line) + "\r\n";
    return text;
}

// A terminal emulator whose answers to the start-up questions come late, in pieces a little apart
// (further than a key's ESC waits for the rest of its sequence). The first piece is a lone ESC,
// as the Esc key would be; the second ends inside the cursor report CSI 1;1 R, which a decoder
// that did not know it owed one would take for F3 once its R came.
struct LateTerminal {
    int delayMs = -1;  // after the questions; -1: answers at once, as the emulator gives them
    std::vector<std::string> pieces = {"\x1b", "[1;1", "R\x1b[?2026;2$y\x1b[?6", "2;22c"};
    int pieceGapMs = 60;
    std::int64_t questionsMs = -1;  // when the questions were seen
    std::size_t sent = 0;
    std::int64_t lastSentMs = -1;
};

class InputScenario : public ::testing::Test {
protected:
    void SetUp() override { run.folder = MakeTempFolder(); }
    void TearDown() override {
        StopTerminal(run);
        RemoveTree(run.folder);
    }

    void Start(const std::string& program, bool stdinFromNull = false, bool asJob = false) {
        PtyOptions options;
        options.program = program;
        options.stdinFromNull = stdinFromNull;
        options.asJob = asJob;
        run.answer = nullptr;
        if (late.delayMs >= 0) {
            // This terminal answers on its own time, in SendDue.
            run.answer = [this](std::string_view, std::string) {
                if (late.questionsMs < 0 && run.pty.output.find("\x1b[c") != std::string::npos)
                    late.questionsMs = NowMs();
                return std::string{};
            };
        }
        ASSERT_TRUE(StartInTerminal(run, options));
        before = SttyForm(run.pty.initialMode);
    }
    void SendDue() {
        if (late.delayMs < 0 || late.questionsMs < 0) return;
        while (late.sent < late.pieces.size() &&
               NowMs() >= late.questionsMs + late.delayMs + static_cast<std::int64_t>(late.sent) * late.pieceGapMs) {
            PtySend(run.pty, late.pieces[late.sent++]);
            late.lastSentMs = NowMs();
        }
    }
    bool Pump(const std::function<bool()>& done, int timeoutMs) {
        return PtyReadUntil(
            run.pty,
            [&] {
                SendDue();
                return done();
            },
            timeoutMs);
    }
    bool ScreenShows(const std::function<bool(const VtermScreen&)>& check, int timeoutMs = kWaitMs) {
        return Pump([&] { return check(*run.screen); }, timeoutMs);
    }
    void PumpFor(int durationMs) {
        Pump([] { return false; }, durationMs);
    }
    // The program ends within kPromptMs of now, with this exit code.
    void ExpectPromptExit(int exitCode) {
        const std::int64_t startMs = NowMs();
        ASSERT_TRUE(Pump([&] { return run.pty.exited; }, kWaitMs));
        EXPECT_LT(NowMs() - startMs, kPromptMs);
        EXPECT_EQ(PtyExitCode(run.pty), exitCode);
    }
    // After the end: the terminal's mode as it was, and nothing left in its input for the shell,
    // also of answers the terminal still had to give.
    void ExpectTerminalAsFound() {
        while (late.delayMs >= 0 && late.questionsMs >= 0 && late.sent < late.pieces.size()) {
            PtyPump(run.pty, 20);
            SendDue();
        }
        PtyPump(run.pty, 100);
        EXPECT_EQ(SttyOf(run.pty.slave), before);
        EXPECT_EQ(PendingInput(run.pty.slave), "");
    }

    TerminalRun run;
    LateTerminal late;
    std::string before;  // the terminal's mode before the program, as stty -g prints it
};

// --- Start-up answers that come late --------------------------------------------------------------

class LateAnswers : public InputScenario, public ::testing::WithParamInterface<int> {
protected:
    void SetUp() override {
        InputScenario::SetUp();
        late.delayMs = GetParam();
    }
    // Waits until the terminal has given every answer, and a little more.
    void PumpPastTheAnswers() {
        Pump([&] { return late.sent == late.pieces.size(); }, late.delayMs + kWaitMs);
        PumpFor(300);
    }
};

INSTANTIATE_TEST_SUITE_P(AfterDelay, LateAnswers, ::testing::Values(300, 2000),
                         [](const ::testing::TestParamInfo<int>& delay) { return std::to_string(delay.param) + "ms"; });

TEST_P(LateAnswers, DoNotDismissTheViewersReport) {
    Start("viewer");
    ASSERT_TRUE(ScreenShows(CannotOpenShown));
    PumpPastTheAnswers();
    EXPECT_FALSE(run.pty.exited);
    EXPECT_TRUE(CannotOpenShown(*run.screen));
    EXPECT_EQ(VtermRowText(*run.screen, 24), "");  // nothing of the answers shown either
    SendKeys(run, " ");
    ExpectPromptExit(1);
    ExpectTerminalAsFound();
}

TEST_P(LateAnswers, DoNotEndTheIntrosKeyWait) {
    Start("intro");
    ASSERT_TRUE(ScreenShows(WideLogoShown, kShowMs));
    PumpFor(1500);  // the fade-in, then the key wait
    EXPECT_TRUE(late.sent == late.pieces.size());
    EXPECT_FALSE(run.pty.exited);
    EXPECT_FALSE(CreditsShown(*run.screen));
    SendKeys(run, "x");
    ExpectPromptExit(0);
    EXPECT_TRUE(CreditsShown(*run.screen));
    ExpectTerminalAsFound();
}

// The viewer's first screen does not wait for the answers; once the mode report came, its frames
// are synchronized updates.
TEST_P(LateAnswers, TurnOnSynchronizedUpdatesWhenTheyCome) {
    WriteFile(run.folder + "/QUOR.NFO", Lines(80));
    Start("viewer");
    ASSERT_TRUE(ScreenShows([](const VtermScreen& s) { return RowIs(s, 24, "Line 23"); }));
    EXPECT_EQ(late.sent, 0u);
    EXPECT_EQ(run.pty.output.find("\x1b[?2026h"), std::string::npos);
    PumpPastTheAnswers();
    SendKeys(run, "\x1b[6~");
    ASSERT_TRUE(ScreenShows([](const VtermScreen& s) { return RowIs(s, 2, "Line 24"); }));
    EXPECT_NE(run.pty.output.find("\x1b[?2026h"), std::string::npos);
    SendKeys(run, "q");
    ExpectPromptExit(1);
    ExpectTerminalAsFound();
}

// Quit before the answers came: the way out waits for them, so none reaches the shell. A terminal
// that has answered nothing half a second after the questions likely never will: it is not
// waited for beyond that.
TEST_P(LateAnswers, OwedAtTheEndNeverReachTheShell) {
    WriteFile(run.folder + "/QUOR.NFO", Lines(40));
    Start("viewer");
    ASSERT_TRUE(ScreenShows([](const VtermScreen& s) { return RowIs(s, 24, "Line 23"); }));
    SendKeys(run, "q");
    ASSERT_TRUE(Pump([&] { return run.pty.exited; }, late.delayMs + kWaitMs));
    EXPECT_EQ(PtyExitCode(run.pty), 1);
    if (late.delayMs > 500) {
        EXPECT_EQ(late.sent, 0u);
        EXPECT_LT(NowMs() - late.questionsMs, 500 + kPromptMs);
        EXPECT_EQ(SttyOf(run.pty.slave), before);
        return;
    }
    ASSERT_EQ(late.sent, late.pieces.size());
    EXPECT_LT(NowMs() - late.lastSentMs, kPromptMs);
    ExpectTerminalAsFound();
}

// A signal in the first moments, the answers 0.3 s late: the signal's way out waits for them as the
// normal one does (a stop too, before it stops), so none reaches the shell.
TEST_F(InputScenario, LateAnswersAfterASignalNeverReachTheShell) {
    WriteFile(run.folder + "/QUOR.NFO", Lines(40));
    for (const int signalNumber : {SIGTERM, SIGINT, SIGHUP, SIGTSTP}) {
        SCOPED_TRACE(strsignal(signalNumber));
        StopTerminal(run);
        run.pty = PtySession{};
        late = LateTerminal{};
        late.delayMs = 300;
        Start("viewer", false, signalNumber == SIGTSTP);
        ASSERT_TRUE(Pump([&] { return late.questionsMs >= 0; }, kWaitMs));
        PtySignal(run.pty, signalNumber);
        if (signalNumber == SIGTSTP) {
            Pump([&] { return late.sent == late.pieces.size(); }, kWaitMs);  // the job stays stopped
        } else {
            ASSERT_TRUE(Pump([&] { return run.pty.exited; }, kWaitMs));
            EXPECT_EQ(PtyExitCode(run.pty), 128 + signalNumber);
        }
        ExpectTerminalAsFound();  // with what the terminal still had to answer
    }
}

// --- Keys -------------------------------------------------------------------------------------------

// Alt+Q (ESC q in one write) is 0, 16 to the viewer, which ignores it as it does a lone Esc.
TEST_F(InputScenario, AltKeysAndEscDoNotQuitTheViewer) {
    WriteFile(run.folder + "/QUOR.NFO", Lines(40));
    Start("viewer");
    ASSERT_TRUE(ScreenShows([](const VtermScreen& s) { return RowIs(s, 24, "Line 23"); }));
    for (const std::string keys : {"\x1bq", "\x1bQ", "\x1b", "\x1b\x1bq"}) {
        SendKeys(run, keys);
        PumpFor(200);
        EXPECT_FALSE(run.pty.exited) << keys.size();
        EXPECT_TRUE(RowIs(*run.screen, 2, "Line 1"));
    }
    SendKeys(run, "\x1b[B");  // keys after them still work
    EXPECT_TRUE(ScreenShows([](const VtermScreen& s) { return RowIs(s, 2, "Line 2"); }));
    SendKeys(run, "q");
    ExpectPromptExit(1);
    ExpectTerminalAsFound();
}

// More than the key buffer holds arrives while the start-up answers are awaited: the program
// neither ends nor loses the answers among the keys.
TEST_F(InputScenario, APasteBiggerThanTheKeyBufferIsNotTheEndOfInput) {
    late.delayMs = 300;
    WriteFile(run.folder + "/QUOR.NFO", Lines(40));
    Start("viewer");
    ASSERT_TRUE(Pump([&] { return late.questionsMs >= 0; }, kWaitMs));
    SendKeys(run, std::string(4000, 'x'));
    ASSERT_TRUE(ScreenShows([](const VtermScreen& s) { return RowIs(s, 24, "Line 23"); }));
    Pump([&] { return late.sent == late.pieces.size(); }, kWaitMs);
    PumpFor(500);
    EXPECT_FALSE(run.pty.exited);
    SendKeys(run, "\x1b[B");
    EXPECT_TRUE(ScreenShows([](const VtermScreen& s) { return RowIs(s, 2, "Line 2"); }));
    SendKeys(run, "q");
    ExpectPromptExit(1);
    ExpectTerminalAsFound();
}

// --- Answers as real terminals send them, whole, in pieces, and odd ones ----------------------------

// A terminal's answers: the pieces it sends, the first delayMs after the questions, then one every
// gapMs.
struct AnswerStream {
    std::string name;
    std::vector<std::string> pieces;
    int delayMs = 0;
    int gapMs = 0;
};

void PrintTo(const AnswerStream& stream, std::ostream* out) { *out << stream.name; }

std::vector<std::string> EveryByte(const std::string& bytes) {
    std::vector<std::string> pieces;
    for (char byte : bytes) pieces.emplace_back(1, byte);
    return pieces;
}

std::vector<AnswerStream> AllAnswerStreams() {
    std::vector<AnswerStream> streams;
    for (const RecordedAnswers& recorded : kRecordedAnswers) {
        std::string name = recorded.terminal;
        name = name.substr(0, name.find(' '));
        for (char& symbol : name) symbol = symbol == '-' ? '_' : symbol;
        const std::string& bytes = recorded.bytes;
        // The cut inside a colour answer, around the end of the start-up wait.
        const std::size_t cut = bytes.find("rgb:", bytes.find("\x1b]4;7;")) + 4;
        streams.push_back({name + "_whole", {bytes}, 0, 0});
        streams.push_back({name + "_around_the_wait", {bytes.substr(0, cut), bytes.substr(cut)}, 100, 100});
        streams.push_back({name + "_trickling", EveryByte(bytes), 0, 1});
    }
    const std::string xterm = kRecordedAnswers[0].bytes;
    const std::size_t colours = xterm.find("\x1b]10;");
    const std::string start = xterm.substr(0, colours);
    const std::string rest = xterm.substr(colours);
    streams.push_back({"long_answer_with_q", {start + "\x1b]10;rgb:" + std::string(10000, 'q') + "\x1b\\" + rest}});
    streams.push_back({"embedded_string", {start + "\x1b]10;rgb:0/0/0\x1b]52;c;cXE=\x1b\\" + rest}});
    streams.push_back({"embedded_sequence", {start + "\x1b]10;rgb:0/0/0\x1b[2J\x1b\\" + rest}});
    streams.push_back({"eight_bit",
                       {"\x9b"
                        "1;1R\x9b?2026;2$y\x9d"
                        "10;rgb:0/0/0\x9c\x9d"
                        "11;rgb:f/f/f\x07\x9b?62c"}});
    streams.push_back({"cursor_report_last", {"\x1b[?2026;2$y\x1b[?62;22c", "\x1b[1;1R"}, 0, 50});
    return streams;
}

class AnswerStreams : public InputScenario, public ::testing::WithParamInterface<AnswerStream> {
protected:
    void SetUp() override {
        InputScenario::SetUp();
        late.delayMs = GetParam().delayMs;
        late.pieceGapMs = GetParam().gapMs;
        late.pieces = GetParam().pieces;
    }
    void PumpPastTheAnswers() {
        Pump([&] { return late.sent == late.pieces.size(); }, kWaitMs);
        PumpFor(600);
    }
};

INSTANTIATE_TEST_SUITE_P(Terminals, AnswerStreams, ::testing::ValuesIn(AllAnswerStreams()),
                         [](const ::testing::TestParamInfo<AnswerStream>& stream) { return stream.param.name; });

// The viewer's report waits for a key: no answer, however it came, is one.
TEST_P(AnswerStreams, AreNoKeyToTheViewer) {
    Start("viewer");
    ASSERT_TRUE(ScreenShows(CannotOpenShown));
    PumpPastTheAnswers();
    EXPECT_FALSE(run.pty.exited);
    EXPECT_TRUE(CannotOpenShown(*run.screen));
    SendKeys(run, " ");
    ExpectPromptExit(1);
    ExpectTerminalAsFound();
}

// The intro's key wait, with the answers of rxvt-unicode (each ended by a bare ESC) and of xterm
// cut around the start-up wait.
class IntroAnswerStreams : public AnswerStreams {};
INSTANTIATE_TEST_SUITE_P(Terminals, IntroAnswerStreams, ::testing::ValuesIn([] {
                             std::vector<AnswerStream> chosen;
                             for (const AnswerStream& stream : AllAnswerStreams()) {
                                 if (stream.name == "rxvt_unicode_whole" || stream.name == "xterm_around_the_wait") {
                                     chosen.push_back(stream);
                                 }
                             }
                             return chosen;
                         }()),
                         [](const ::testing::TestParamInfo<AnswerStream>& stream) { return stream.param.name; });

TEST_P(IntroAnswerStreams, DoNotEndTheKeyWait) {
    Start("intro");
    ASSERT_TRUE(ScreenShows(WideLogoShown, kShowMs));
    PumpFor(1500);  // the fade-in, then the key wait
    EXPECT_FALSE(run.pty.exited);
    EXPECT_FALSE(CreditsShown(*run.screen));
    SendKeys(run, "x");
    ExpectPromptExit(0);
    EXPECT_TRUE(CreditsShown(*run.screen));
    ExpectTerminalAsFound();
}

// --- Bursts of keys and mouse reports -----------------------------------------------------------

// A line of numbered marks, so the view's column can be read off its first row.
std::string MarkedLine() {
    std::string line;
    for (int mark = 0; mark < 300; ++mark) {
        char text[8];
        std::snprintf(text, sizeof text, "%03d|", mark);
        line += text;
    }
    return line;
}

class KeyBursts : public InputScenario {
protected:
    void StartOnMarkedLines() {
        std::string document;
        // Each line its own, so that every move of the view costs a frame.
        const std::string marks = MarkedLine();
        for (std::size_t line = 0; line < 60; ++line)
            document += marks.substr(line * 4) + marks.substr(0, line * 4) + "\r\n";
        WriteFile(run.folder + "/QUOR.NFO", document);
        Start("viewer");
        ASSERT_TRUE(ScreenShows([](const VtermScreen& s) { return ColumnShown(s, 0); }))
            << VtermRowText(*run.screen, 1) << "\n"
            << VtermRowText(*run.screen, 2);
    }
    static bool ColumnShown(const VtermScreen& screen, int column) {
        return RowIs(screen, 2, MarkedLine().substr(static_cast<std::size_t>(column), 78));  // the view is 78 wide
    }
    // Reads as a slow terminal does: a piece at a time, with pauses longer than the Esc wait.
    bool SlowlyUntil(const std::function<bool()>& done, int timeoutMs) {
        const std::int64_t endMs = NowMs() + timeoutMs;
        while (!done() && !run.pty.exited && NowMs() < endMs) {
            run.pty.reading = false;
            PtyPump(run.pty, 30);
            run.pty.reading = true;
            int looks = 0;
            PtyReadUntil(
                run.pty, [&] { return looks++ > 0; }, 20);
        }
        return done();
    }
};

// 100 Right keys in one write: the view moves exactly 100 columns, with a terminal that reads at
// once and with one that reads slowly, so the viewer takes the keys slower than the Esc wait.
TEST_F(KeyBursts, EveryKeyOfABurstArrives) {
    for (const bool slow : {false, true}) {
        SCOPED_TRACE(slow ? "slow terminal" : "fast terminal");
        StopTerminal(run);
        run.pty = PtySession{};
        StartOnMarkedLines();
        std::string keys;
        for (int key = 0; key < 100; ++key) keys += "\x1b[C";
        SendKeys(run, keys);
        const auto shown = [&] { return ColumnShown(*run.screen, 100); };
        EXPECT_TRUE(slow ? SlowlyUntil(shown, kWaitMs * 2)
                         : ScreenShows([](const VtermScreen& s) { return ColumnShown(s, 100); }));
        PumpFor(200);
        EXPECT_TRUE(ColumnShown(*run.screen, 100));
        SendKeys(run, "q");
        ExpectPromptExit(1);
    }
}

// Behind a burst, keys whose last byte alone would be Q or q: none of them quits the viewer.
TEST_F(KeyBursts, NoKeyBehindABurstFallsApartIntoAQuit) {
    StartOnMarkedLines();
    for (const std::string key : {"\x1bOQ", "\x1b[1;2Q", "\x1bq", "\x1bQ"}) {
        std::string keys;
        for (int pair = 0; pair < 85; ++pair) keys += "\x1b[F\x1b[H";
        SendKeys(run, keys + key + "\x1b[C");
        SlowlyUntil([&] { return ColumnShown(*run.screen, 1); }, kWaitMs * 2);
        EXPECT_FALSE(run.pty.exited) << Printable(key);
        EXPECT_TRUE(ColumnShown(*run.screen, 1)) << Printable(key);
        SendKeys(run, "\x1b[D");
        ASSERT_TRUE(ScreenShows([](const VtermScreen& s) { return ColumnShown(s, 0); }))
            << VtermRowText(*run.screen, 1) << "\n"
            << VtermRowText(*run.screen, 2);
    }
    SendKeys(run, "q");
    ExpectPromptExit(1);
    ExpectTerminalAsFound();
}

// Mouse reports left on by an earlier program, in every form, are swallowed whole: a click at
// column or row 49 or 81 (whose X10 bytes are Q and q) neither quits nor moves the view.
TEST_F(InputScenario, MouseReportsAreNoKeys) {
    WriteFile(run.folder + "/QUOR.NFO", Lines(40));
    Start("viewer");
    ASSERT_TRUE(ScreenShows([](const VtermScreen& s) { return RowIs(s, 24, "Line 23"); }));
    const std::string reports[] = {
        "\x1b[M QQ",        "\x1b[M qq",        "\x1b[M#Qq",        // X10: press and release
        "\x1b[M \xc2\x80Q", "\x1b[M q\xc2\x91",                     // UTF-8 (1005), past column 95
        "\x1b[32;49;81M",   "\x1b[35;81;49M",                       // urxvt (1015)
        "\x1b[<0;49;81M",   "\x1b[<0;49;81m",   "\x1b[<64;81;49M",  // SGR (1006), a wheel
    };
    for (const std::string& report : reports) {
        SendKeys(run, report);
        PumpFor(100);
        EXPECT_FALSE(run.pty.exited) << Printable(report);
        EXPECT_TRUE(RowIs(*run.screen, 2, "Line 1")) << Printable(report);
    }
    SendKeys(run, "\x1b[B");
    EXPECT_TRUE(ScreenShows([](const VtermScreen& s) { return RowIs(s, 2, "Line 2"); }));
    SendKeys(run, "q");
    ExpectPromptExit(1);
    ExpectTerminalAsFound();
}

// --- The info file ----------------------------------------------------------------------------------

// What stands as QUOR.NFO and is no regular file gets the cannot-open report at once: a FIFO with
// no writer (its open would wait for ever), a device with no end, a socket.
TEST_F(InputScenario, AnInfoFileThatIsNoRegularFile) {
    const std::function<bool(const std::string&)> makers[] = {
        [](const std::string& path) { return mkfifo(path.c_str(), 0600) == 0; },
        [](const std::string& path) { return symlink("/dev/zero", path.c_str()) == 0; },
        [](const std::string& path) {
            const int listener = socket(AF_UNIX, SOCK_STREAM, 0);
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
            return listener >= 0 && bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
        },
    };
    for (std::size_t i = 0; i < std::size(makers); ++i) {
        SCOPED_TRACE(i);
        StopTerminal(run);
        run.pty = PtySession{};
        const std::string path = run.folder + "/QUOR.NFO";
        unlink(path.c_str());
        ASSERT_TRUE(makers[i](path));
        const std::int64_t startMs = NowMs();
        Start("viewer");
        ASSERT_TRUE(ScreenShows(CannotOpenShown));
        EXPECT_LT(NowMs() - startMs, kPromptMs);
        SendKeys(run, "x");
        ExpectPromptExit(1);
        ExpectTerminalAsFound();
    }
}

// --- The end of input and a hang-up -----------------------------------------------------------------

// Input at its end from the start: the intro's key wait counts as a key, so the whole show plays,
// the palette comes back, the credits are written and the intro ends well.
TEST_F(InputScenario, TheIntroPlaysToItsEndWhenInputIsAtItsEnd) {
    Start("intro", true);
    ASSERT_TRUE(ScreenShows(CreditsShown, kShowMs));
    ExpectPromptExit(0);
    EXPECT_EQ(VtermCellAt(*run.screen, 13, 2).foreground, (VtermRgb{0x55, 0xFF, 0x55}));  // light green
    EXPECT_TRUE(WideLogoShown(*run.screen));
    EXPECT_EQ(VtermCellAt(*run.screen, 13, 3).foreground, (VtermRgb{0x00, 0xAA, 0x00}));  // green
    ExpectTerminalAsFound();
}

// The viewer at the end of input quits as with Q: the screen cleared, exit code 1.
TEST_F(InputScenario, TheViewerQuitsAtTheEndOfInput) {
    WriteFile(run.folder + "/QUOR.NFO", Lines(40));
    Start("viewer", true);
    ExpectPromptExit(1);
    for (int row = 0; row < 25; ++row) EXPECT_EQ(VtermRowText(*run.screen, row), "") << row;
    ExpectTerminalAsFound();
}

// The terminal goes away while the viewer waits for a key: it ends at once.
TEST_F(InputScenario, AHangUpEndsTheViewerAtOnce) {
    WriteFile(run.folder + "/QUOR.NFO", Lines(40));
    Start("viewer");
    ASSERT_TRUE(ScreenShows([](const VtermScreen& s) { return RowIs(s, 24, "Line 23"); }));
    close(run.pty.master);
    run.pty.master = -1;
    const std::int64_t startMs = NowMs();
    ASSERT_TRUE(PtyWaitExit(run.pty, kWaitMs));
    EXPECT_LT(NowMs() - startMs, kPromptMs);
}
}  // namespace
