// The viewer as a user runs it: the real program in a pseudo-terminal, read back through a
// terminal emulator.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <string>

#include "support/terminal_run.h"

namespace {
constexpr VtermRgb kBlack{0, 0, 0};
constexpr VtermRgb kGreen{0x00, 0xAA, 0x00};
constexpr VtermRgb kCyan{0x00, 0xAA, 0xAA};
constexpr VtermRgb kDarkGrey{0x55, 0x55, 0x55};
constexpr VtermRgb kLightCyan{0x55, 0xFF, 0xFF};
// An upper bound and not a delay: a wait returns as soon as its condition holds, so only a failing
// run takes the full time.
constexpr int kWaitMs = 5000;

const std::string kDown = "\x1b[B";
const std::string kUp = "\x1b[A";
const std::string kPageDown = "\x1b[6~";
const std::string kPageUp = "\x1b[5~";
const std::string kHome = "\x1b[H";
const std::string kEnd = "\x1b[F";
const std::string kRight = "\x1b[C";
const std::string kLeft = "\x1b[D";

std::string NumberedLines(int count, int width = 0) {
    std::string text;
    for (int line = 1; line <= count; ++line) {
        std::string row = "Line " + std::to_string(line);
        if (width > 0) {
            while (static_cast<int>(row.size()) < width) row += static_cast<char>('a' + row.size() % 26);
        }
        text += row + "\r\n";
    }
    return text;
}

bool RowIs(const VtermScreen& screen, int row, const std::string& text) { return VtermRowText(screen, row) == text; }

// Where the shell's prompt goes, from the cursor on, and every row below it: blank, in the
// terminal's own colours.
void ExpectPromptRowClear(const VtermScreen& screen, int signalNumber) {
    const VtermCursor cursor = VtermCursorState(screen);
    for (int row = cursor.row; row < 25; ++row) {
        // On the cursor's own row the check starts at the cursor, on the rows below it at column
        // 0.
        for (int column = row == cursor.row ? cursor.column : 0; column < 80; ++column) {
            const VtermCell cell = VtermCellAt(screen, row, column);
            EXPECT_TRUE((cell.text.empty() || cell.text == " ") && cell.backgroundIsDefault)
                << "signal " << signalNumber << " at " << row << "," << column;
        }
    }
}

bool RowStarts(const VtermScreen& screen, int row, const std::string& text) {
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    return VtermRowText(screen, row).rfind(text, 0) == 0;
}

class ViewerScenario : public ::testing::Test {
protected:
    void SetUp() override { run.folder = MakeTempFolder(); }
    // Runs also after a failed ASSERT in the test body. The program is stopped first, so that it
    // no longer runs in the folder being removed.
    void TearDown() override {
        StopTerminal(run);
        RemoveTree(run.folder);
    }

    void Start(const std::string& document, int columns = 80, int rows = 25) {
        WriteFile(run.folder + "/QUOR.NFO", document);
        StartWithoutFile(columns, rows);
    }
    void StartWithoutFile(int columns = 80, int rows = 25) {
        PtyOptions options;
        options.program = "viewer";
        options.columns = columns;
        options.rows = rows;
        ASSERT_TRUE(StartInTerminal(run, options));
    }
    // The first screen is up: the status bar, and the view's last row once the document fills it.
    bool StatusBarShown(const std::string& lastViewRow = "") {
        return WaitForScreen(
            run,
            [&](const VtermScreen& s) {
                // The size is in UTF-8 bytes. Without its right-hand text the bar comes to 45
                // columns and 63 bytes, since its nine special characters take three bytes each,
                // so more than 70 means that the right-hand text has begun to appear.
                return VtermRowText(s, 0).size() > 70 && (lastViewRow.empty() || RowIs(s, 24, lastViewRow));
            },
            kWaitMs);
    }
    // Sends a key and waits until the top view row reads as expected.
    bool KeyShows(const std::string& key, int row, const std::string& text) {
        SendKeys(run, key);
        // A screen that already reads so meets the wait at once, so a step proves something only
        // where the expected text differs from what the row showed before the key.
        return WaitForScreen(
            run, [&](const VtermScreen& s) { return RowIs(s, row, text); }, kWaitMs);
    }
    // The program is still running and the screen stays as it is for a while.
    void ExpectUnchangedAfter(const std::string& keys) {
        // Rows 2 and 24 are the first and last of the view. With numbered lines, a scroll by even
        // one line changes them.
        const std::string before = VtermRowText(*run.screen, 2) + VtermRowText(*run.screen, 24);
        SendKeys(run, keys);
        // Nothing can be waited for when no change is expected, so the output is read for a fixed
        // time in which a late repaint or an exit would show.
        PtyPump(run.pty, 300);
        EXPECT_FALSE(run.pty.exited);
        EXPECT_EQ(VtermRowText(*run.screen, 2) + VtermRowText(*run.screen, 24), before);
    }
    bool QuitsWithCodeOne(const std::string& key) {
        SendKeys(run, key);
        // The viewer ends with 1 when a key ends it. PtyExitCode gives -1 for a program still
        // running and 128 or more for one killed by a signal, so neither passes for a quit.
        return WaitForExit(run, kWaitMs) && PtyExitCode(run.pty) == 1;
    }

    TerminalRun run;
};

TEST_F(ViewerScenario, FirstScreen) {
    Start(NumberedLines(40));
    ASSERT_TRUE(StatusBarShown("Line 23"));
    const VtermScreen& screen = *run.screen;
    EXPECT_EQ(VtermRowText(screen, 0),
              "Q ∙ Quit                   ────[QUOR.NFO]────              Arrow Keyz to scroll");
    struct Piece {
        int column;
        VtermRgb colour;
    };
    // The columns at which the pieces of the bar start: the left text at 0, the rule at 27, the
    // file name at 32 after its bracket, the closing bracket at 40 and the right-hand text at 59.
    const Piece pieces[] = {{0, kGreen}, {27, kDarkGrey}, {32, kLightCyan}, {40, kDarkGrey}, {59, kGreen}};
    for (const Piece& piece : pieces) EXPECT_EQ(VtermCellAt(screen, 0, piece.column).foreground, piece.colour);
    EXPECT_EQ(VtermRowText(screen, 1), "");
    EXPECT_EQ(VtermCellAt(screen, 1, 40).background, kBlack);
    for (int row = 2; row <= 24; ++row) EXPECT_EQ(VtermRowText(screen, row), "Line " + std::to_string(row - 1));
    EXPECT_EQ(VtermCellAt(screen, 2, 0).foreground, kCyan);
    EXPECT_EQ(VtermCellAt(screen, 2, 0).background, kBlack);
    EXPECT_EQ(VtermCellAt(screen, 24, 79).background, kBlack);
    EXPECT_FALSE(VtermCursorState(screen).visible);
}

TEST_F(ViewerScenario, EveryKeyOnALongDocument) {
    Start(NumberedLines(100, 90));
    ASSERT_TRUE(StatusBarShown());
    const std::string line1 = VtermRowText(*run.screen, 2);
    EXPECT_EQ(line1.size(), 78U);  // cut at the view's width
    auto lineText = [](int line, int offset) {
        std::string full = NumberedLines(line, 90).substr(NumberedLines(line - 1, 90).size());
        full = full.substr(0, full.size() - 2);
        return full.substr(static_cast<std::size_t>(offset), 78);
    };
    EXPECT_TRUE(KeyShows(kDown, 2, lineText(2, 0)));
    EXPECT_TRUE(KeyShows(kPageDown, 2, lineText(25, 0)));
    EXPECT_TRUE(KeyShows(kUp, 2, lineText(24, 0)));
    EXPECT_TRUE(KeyShows(kPageUp, 2, lineText(1, 0)));
    EXPECT_TRUE(KeyShows(kEnd, 24, lineText(100, 0)));
    EXPECT_TRUE(RowIs(*run.screen, 2, lineText(78, 0)));
    EXPECT_TRUE(KeyShows(kHome, 2, lineText(1, 0)));
    EXPECT_TRUE(KeyShows(kRight, 2, lineText(1, 1)));
    // Checked on the row below the top one, so that the shift is seen to apply to more than the
    // first line.
    EXPECT_TRUE(KeyShows(kRight, 3, lineText(2, 2)));
    EXPECT_TRUE(KeyShows(kLeft, 2, lineText(1, 1)));
    // The view is still one column to the right here, so this passes only if Home also takes it
    // back to column 0.
    EXPECT_TRUE(KeyShows("\x1b[1~", 2, lineText(1, 0)));  // Home in its other form
    EXPECT_TRUE(KeyShows("\x1b[4~", 24, lineText(100, 0)));
    EXPECT_TRUE(QuitsWithCodeOne("q"));
}

TEST_F(ViewerScenario, IgnoredKeysAndPageDownNeverQuit) {
    Start(NumberedLines(30));
    ASSERT_TRUE(StatusBarShown("Line 23"));
    // Esc is also the first byte of the arrow and paging sequences, so the program has to settle
    // that nothing follows it.
    ExpectUnchangedAfter("\x1b");            // Esc alone
    ExpectUnchangedAfter("\r");              // Enter
    ExpectUnchangedAfter("xZ1 ");            // letters, digits, space
    ExpectUnchangedAfter("\x1bOP\x1b[11~");  // F1 in two forms
    ExpectUnchangedAfter("\x1b[2~\x1b[3~");  // Insert, Delete
    EXPECT_TRUE(KeyShows(kPageDown, 24, "Line 30"));
    // DOS reports Page Down as a 0 followed by scan code 81, which is also the character code of
    // Q. Taking the second byte for a letter would end the program here.
    ExpectUnchangedAfter(kPageDown + kPageDown + kPageDown);  // 0 then 81 is not Q
    EXPECT_TRUE(QuitsWithCodeOne("Q"));
}

TEST_F(ViewerScenario, QuitLeavesABlankScreenWithTheCursorHome) {
    Start(NumberedLines(50));
    ASSERT_TRUE(StatusBarShown());
    SendKeys(run, "q");
    ASSERT_TRUE(WaitForExit(run, kWaitMs));
    EXPECT_EQ(PtyExitCode(run.pty), 1);
    for (int row = 0; row < 25; ++row) EXPECT_EQ(VtermRowText(*run.screen, row), "") << row;
    // The prompt stands at the top, so the whole screen is left in the terminal's own colours.
    for (int row = 0; row < 25; ++row) {
        for (int column = 0; column < 80; ++column) {
            EXPECT_TRUE(VtermCellAt(*run.screen, row, column).backgroundIsDefault) << row << "," << column;
        }
    }
    const VtermCursor cursor = VtermCursorState(*run.screen);
    EXPECT_EQ(cursor.row, 0);
    EXPECT_EQ(cursor.column, 0);
    EXPECT_TRUE(ModeRestored(run));
}

TEST_F(ViewerScenario, MissingFileReport) {
    // The folder is still empty, as only Start writes the document.
    StartWithoutFile();
    ASSERT_TRUE(WaitForScreen(
        run, [](const VtermScreen& s) { return RowIs(s, 23, "ERROR: Cannot open QUOR.NFO"); }, kWaitMs));
    EXPECT_EQ(VtermCellAt(*run.screen, 23, 0).foreground, kCyan);
    // "ERROR: Cannot open " is 19 characters long, so column 19 is the first letter of the file
    // name, which has a colour of its own.
    EXPECT_EQ(VtermCellAt(*run.screen, 23, 19).foreground, kLightCyan);
    PtyPump(run.pty, 300);
    EXPECT_FALSE(run.pty.exited);  // waits for a key
    EXPECT_TRUE(QuitsWithCodeOne(" "));
    EXPECT_TRUE(ModeRestored(run));
}

TEST_F(ViewerScenario, DirectoryInPlaceOfTheFile) {
    // A directory can be opened for reading on Linux and fails only when it is read, so a
    // successful open is not enough to tell that there is a document.
    ASSERT_EQ(0, system(("mkdir " + run.folder + "/QUOR.NFO").c_str()));
    StartWithoutFile();
    EXPECT_TRUE(WaitForScreen(
        run, [](const VtermScreen& s) { return RowIs(s, 23, "ERROR: Cannot open QUOR.NFO"); }, kWaitMs));
    EXPECT_TRUE(QuitsWithCodeOne("x"));
}

TEST_F(ViewerScenario, EmptyFile) {
    Start("");
    ASSERT_TRUE(StatusBarShown());
    for (int row = 1; row < 25; ++row) EXPECT_EQ(VtermRowText(*run.screen, row), "");
    ExpectUnchangedAfter(kDown + kPageDown + kEnd + kUp);
    EXPECT_TRUE(QuitsWithCodeOne("q"));
}

TEST_F(ViewerScenario, ExactlyOneScreenfulStays) {
    Start(NumberedLines(23));
    ASSERT_TRUE(StatusBarShown("Line 23"));
    ExpectUnchangedAfter(kDown + kPageDown + kEnd);
    // The check before compares the view only with itself; this one ties it to the top of the
    // document. The 23 lines fill rows 2 to 24 exactly, which leaves nothing to scroll to.
    EXPECT_TRUE(RowIs(*run.screen, 2, "Line 1"));
    EXPECT_TRUE(QuitsWithCodeOne("q"));
}

TEST_F(ViewerScenario, EscapeSequencesInTheFileShowAsGlyphs) {
    // Some literals are split after a hex escape because the escape takes in every hex digit that
    // follows: the c of "clip" and the 31 of "31m" would otherwise become part of the number.
    const std::string hostile =
        "\x1b]0;owned\x07title\r\n"
        "\x1b]52;c;aGVsbG8=\x07"
        "clip\r\n"
        "\x1b]4;1;rgb:ff/00/00\x1b\\palette\r\n"
        "\x1b[2J\x1b[6n\x1b[?1049h\x1b[?5h\r\n"
        "\x9b"
        "31m\x07\x1bP+q544e\x1b\\\r\n";
    Start(hostile);
    ASSERT_TRUE(StatusBarShown());
    PtyPump(run.pty, 200);
    const VtermScreen& screen = *run.screen;
    // Control bytes appear as their code page 437 glyphs: 27 as ←, 7 as • and 0x9B as ¢.
    EXPECT_EQ(VtermRowText(screen, 2), "←]0;owned•title");
    EXPECT_EQ(VtermRowText(screen, 3), "←]52;c;aGVsbG8=•clip");
    EXPECT_EQ(VtermRowText(screen, 5), "←[2J←[6n←[?1049h←[?5h");
    EXPECT_EQ(VtermRowText(screen, 6), "¢31m•←P+q544e←\\");
    // Had the document's bytes reached the terminal as they are, it would have acted on them and
    // these counts would have risen.
    EXPECT_EQ(screen.events.titleChanges, 0);
    EXPECT_EQ(screen.events.bells, 0);
    EXPECT_EQ(screen.events.oscStrings, 0) << "the viewer asks no colour of the terminal";
    EXPECT_EQ(screen.events.dcsStrings, 0);
    EXPECT_EQ(screen.events.altScreenSwitches, 0);
    EXPECT_EQ(screen.events.reverseVideo, 0);
    EXPECT_TRUE(QuitsWithCodeOne("q"));
}

TEST_F(ViewerScenario, SignalsRestoreTheTerminal) {
    for (int signalNumber : {SIGTERM, SIGHUP, SIGINT, SIGQUIT}) {
        StopTerminal(run);
        // PtyStart does not clear the exited flag, so with the old session kept the wait for the
        // exit would be met by the previous round's end.
        run.pty = PtySession{};
        Start(NumberedLines(40));
        ASSERT_TRUE(StatusBarShown());
        PtySignal(run.pty, signalNumber);
        ASSERT_TRUE(WaitForExit(run, kWaitMs)) << signalNumber;
        // The shell's convention for a program ended by a signal: SIGTERM is 15, so the code is
        // 143.
        EXPECT_EQ(PtyExitCode(run.pty), 128 + signalNumber);
        EXPECT_TRUE(ModeRestored(run)) << signalNumber;
        EXPECT_TRUE(VtermCursorState(*run.screen).visible) << signalNumber;
        ExpectPromptRowClear(*run.screen, signalNumber);
    }
}

TEST_F(ViewerScenario, InputAtItsEndEndsTheProgram) {
    WriteFile(run.folder + "/QUOR.NFO", NumberedLines(40));
    PtyOptions options;
    options.program = "viewer";
    // Only the input comes from /dev/null, whose first read reports the end. The program has to
    // finish without a key.
    options.stdinFromNull = true;
    ASSERT_TRUE(StartInTerminal(run, options));
    EXPECT_TRUE(WaitForExit(run, kWaitMs));
    EXPECT_EQ(PtyExitCode(run.pty), 1);
}

TEST_F(ViewerScenario, HangUpWhileBrowsingEndsTheProgram) {
    Start(NumberedLines(40));
    ASSERT_TRUE(StatusBarShown());
    close(run.pty.master);  // the terminal goes away
    // Marks the descriptor as gone, so that PtyClose does not close the same number again and poll
    // passes over it while the exit is awaited.
    run.pty.master = -1;
    PtyWaitExit(run.pty, kWaitMs);
    EXPECT_TRUE(run.pty.exited);
}

TEST_F(ViewerScenario, SmallTerminalAndResize) {
    Start(NumberedLines(40), 80, 24);
    ASSERT_TRUE(WaitForScreen(
        run, [](const VtermScreen& s) { return RowIs(s, 23, "Line 22"); }, kWaitMs));
    EXPECT_TRUE(RowStarts(*run.screen, 0, "Q ∙ Quit"));
    EXPECT_EQ(run.screen->events.scrolledLines, 0);  // nothing written past the last row
    ResizeTerminal(run, 100, 30);
    // The view grows back to its 23 lines and no further, though the terminal now has 30 rows.
    EXPECT_TRUE(WaitForScreen(
        run, [](const VtermScreen& s) { return RowIs(s, 24, "Line 23"); }, kWaitMs));
    EXPECT_TRUE(RowStarts(*run.screen, 0, "Q ∙ Quit"));
    EXPECT_TRUE(KeyShows(kDown, 24, "Line 24"));
    EXPECT_TRUE(QuitsWithCodeOne("q"));
}
// Under a limit of open files from the least the loader can start it with up: the file is shown and
// a resize repaints at the new size, with no key. The least is the standard three and the file's,
// and one more for a moment where the heap maps its memory through /dev/zero (a strict POSIX build).
TEST_F(ViewerScenario, FewDescriptorsStillShowTheFileAndFollowResizes) {
#if defined(QUOR_HEAP_MAPS_DEV_ZERO)
    constexpr int kFewest = 5;
#else
    constexpr int kFewest = 4;
#endif
    for (int limit = kFewest; limit <= 7; ++limit) {
        SCOPED_TRACE("ulimit -n " + std::to_string(limit));
        StopTerminal(run);
        run.pty = PtySession{};
        WriteFile(run.folder + "/QUOR.NFO", NumberedLines(40));
        PtyOptions options;
        options.program = "/bin/sh";
        // The shell takes the argument after the command text as $0, here the viewer's path. The
        // limit survives exec, which also puts the viewer in the shell's own process, so the
        // session's pid and exit code are the viewer's.
        options.arguments = {"-c", "ulimit -n " + std::to_string(limit) + " && exec \"$0\"", BuiltProgram("viewer")};
        options.rows = 24;
        ASSERT_TRUE(StartInTerminal(run, options));
        ASSERT_TRUE(WaitForScreen(
            run, [](const VtermScreen& s) { return RowIs(s, 23, "Line 22"); }, kWaitMs))
            << run.pty.output;
        ResizeTerminal(run, 100, 30);
        EXPECT_TRUE(WaitForScreen(
            run, [](const VtermScreen& s) { return RowIs(s, 24, "Line 23"); }, kWaitMs));
        EXPECT_TRUE(QuitsWithCodeOne("q"));
    }
}
}  // namespace
