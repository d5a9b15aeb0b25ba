// The viewer from its entry to its end, headless: a QUOR.NFO in a fresh folder, scripted keys,
// and the screen as it stood at each key wait (the platform shows a frame whenever the program
// waits for a key).
#include "viewer/app.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/adapter.h"
#include "platform/heap.h"
#include "platform/host_seam.h"
#include "support/headless.h"
#include "viewer/document.h"
#include "viewer/screen.h"

namespace {

// A text screen of 80 columns by 25 rows, so 80 * 25 cells. A cell is one 16-bit word, with the
// character in the low byte and the attribute in the high byte.
constexpr int kCells = 2000;

ScriptedKey Key(std::uint8_t code) { return ScriptedKey{0, HostCharacter(code)}; }
ScriptedKey Extended(std::uint8_t scanCode) { return ScriptedKey{0, HostExtended(scanCode)}; }

const ScriptedKey kQuit = Key('q');

// The keys a frame apart: one that comes while none waits is a frame of its own (keys waiting are
// taken with at most a frame per retrace).
std::vector<ScriptedKey> OneFrameEach(std::vector<ScriptedKey> keys) {
    // The keys fall due at 20000, 40000, 60000 and so on. The first is not due at 0 either, so the
    // program is already waiting and has shown its first screen when that key comes.
    for (std::size_t i = 0; i < keys.size(); ++i) keys[i].atUs = (i + 1) * 20000;
    return keys;
}
const ScriptedKey kDown = Extended(80);

// INT 10h straight to the adapter, as another program would leave it.
void VideoRequest(std::uint16_t ax) {
    VideoRegisters regs;
    // AX alone carries the request: AH is the function and AL its argument, so 0x0003 is function
    // 00h with mode 3. The other registers keep their defaults.
    regs.ax = ax;
    VgaInt10(regs);
}

// One screen as it stood at a present. The cells are copied out of video memory, so what the
// program draws later does not change a recorded frame.
struct Frame {
    std::vector<std::uint16_t> cells;
    int cursorRow = 0;
    int cursorColumn = 0;
};

// Rows are stored one after the other, so row 2, column 10 is cell 170. Nothing is checked here:
// row must be 0 to 24 and column 0 to 79.
std::uint16_t CellOf(const std::vector<std::uint16_t>& cells, int row, int column) {
    return cells[static_cast<std::size_t>(row * 80 + column)];
}

std::vector<std::uint16_t> ScreenCells() {
    std::vector<std::uint16_t> cells;
    // The adapter is addressed in bytes and a cell takes two, so cell 81 (row 1, column 1) is read
    // at offset 162.
    for (int cell = 0; cell < kCells; ++cell) cells.push_back(VgaLoadWord(kColourTextSegment, cell * 2));
    return cells;
}

// Row `row` of the screen from `column` on, as characters, and the attributes of those cells.
std::string TextAt(const std::vector<std::uint16_t>& cells, int row, int column, int length) {
    std::string text;
    // The mask drops the attribute and keeps the character. A length that passes column 79 runs on
    // into the next row.
    for (int i = 0; i < length; ++i) text += static_cast<char>(CellOf(cells, row, column + i) & 0xFF);
    return text;
}

// The working directory and the viewer's state belong to the whole process, so each test saves or
// resets them on both sides. The info file is written under a relative name, which is why the test
// has to run inside its own folder. A test that runs the viewer several times calls ViewerReset
// between the runs itself.
class AppTest : public ::testing::Test {
protected:
    void SetUp() override {
        previousDirectory_ = std::filesystem::current_path();
        std::string pattern = (std::filesystem::temp_directory_path() / "viewer-app-XXXXXX").string();
        // mkdtemp makes the folder and writes its final name over the X's in place, so pattern
        // holds the real path only after this call.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder_ = pattern;
        std::filesystem::current_path(folder_);
        ViewerReset();
    }

    void TearDown() override {
        ViewerReset();
        // The process leaves the folder before it is removed, so it never stands in a directory
        // that no longer exists.
        std::filesystem::current_path(previousDirectory_);
        std::filesystem::remove_all(folder_);
    }

    // Binary mode keeps CR LF and lone LF as given. The stream is a temporary, closed at the end
    // of the statement, so the whole content is in the file before the viewer opens it.
    static void WriteInfo(const std::string& content) { std::ofstream("QUOR.NFO", std::ios::binary) << content; }

    // Starts the platform with these keys and records a frame at every present.
    void Start(std::vector<ScriptedKey> keys) {
        PlatStartHeadless(std::move(keys));
        frames_.clear();
        // The callback captures nothing and reaches the frames through its user pointer. A test
        // may put another callback in its place after Start, as OtherKeysAreIgnored does, and
        // still get the same vector.
        HeadlessHost().onPresent = [](void* user) {
            auto* frames = static_cast<std::vector<Frame>*>(user);
            frames->push_back(Frame{ScreenCells(), VgaState().cursorRow, VgaState().cursorColumn});
        };
        HeadlessHost().onPresentUser = &frames_;
    }

    std::filesystem::path previousDirectory_;
    std::filesystem::path folder_;
    std::vector<Frame> frames_;
};

// Numbering starts at 1, so the line at index n of the list reads "line n+1". A count of 0 gives
// an empty document.
std::string Lines(int count) {
    std::string content;
    for (int i = 1; i <= count; ++i) content += "line " + std::to_string(i) + "\r\n";
    return content;
}

// Counts from 0 at the head of the document. A line that is not in the list gives -1, and so does
// a null pointer, because the walk ends before null is compared.
int LineIndex(const TextLine* line) {
    int index = 0;
    for (const TextLine* at = documentHead; at != nullptr; at = at->next, ++index) {
        if (at == line) return index;
    }
    return -1;
}

TEST_F(AppTest, FirstScreenShowsTheStatusBarAndTheDocument) {
    // The three parts test a tab, a line wider than the view that ends in a bare LF, and more
    // lines than the 23 rows of the view can hold.
    WriteInfo("first\tline\r\n" + std::string(100, 'w') + "\n" + Lines(40));
    Start({kQuit});
    EXPECT_EQ(ViewerMain(), 1);
    ASSERT_GE(frames_.size(), 1U);
    const std::vector<std::uint16_t>& cells = frames_[0].cells;

    struct Piece {
        int column;
        std::string text;
        std::uint16_t attribute;
    };
    // The three middle pieces join without a gap: five cells from 27, eight from 32, five from 40.
    // The last one fills columns 59 to 78.
    const std::vector<Piece> pieces = {
        {0, "Q \xF9 Quit", 0x02},        {27, "\xC4\xC4\xC4\xC4[", 0x08},    {32, "QUOR.NFO", 0x0B},
        {40, "]\xC4\xC4\xC4\xC4", 0x08}, {59, "Arrow Keyz to scroll", 0x02},
    };
    std::vector<std::uint16_t> statusRow(80, 0x0720);  // cells no piece covers stay as the mode set left them
    for (const Piece& piece : pieces) {
        for (std::size_t i = 0; i < piece.text.size(); ++i) {
            // The cast to unsigned char matters for the bytes above 127: where char is signed,
            // 0xC4 would be extended with ones and spoil the attribute. With it, attribute 0x08
            // and 0xC4 give 0x08C4.
            statusRow[static_cast<std::size_t>(piece.column) + i] =
                static_cast<std::uint16_t>(piece.attribute << 8 | static_cast<unsigned char>(piece.text[i]));
        }
    }
    for (int column = 0; column < 80; ++column) {
        EXPECT_EQ(CellOf(cells, 0, column), statusRow[static_cast<std::size_t>(column)]) << "column " << column;
        EXPECT_EQ(CellOf(cells, 1, column), 0x0020) << "band, column " << column;
    }

    std::vector<std::string> expected = {"first     line", std::string(78, 'w')};  // tab stops every 5
    // With the two lines above, 21 more fill the 23 rows from 2 to 24. The tab after "first"
    // stands at column 5, itself a stop, so it moves on to column 10 and leaves five spaces.
    for (int i = 1; i <= 21; ++i) expected.push_back("line " + std::to_string(i));
    for (int row = 2; row < 25; ++row) {
        std::string text = expected[static_cast<std::size_t>(row - 2)];
        // Padding to the view's 78 columns makes the comparison cover the blank rest of a short
        // line too, so stray characters behind the text are caught.
        text.resize(78, ' ');
        EXPECT_EQ(TextAt(cells, row, 0, 78), text) << "row " << row;
        for (int column = 0; column < 78; ++column) ASSERT_EQ(CellOf(cells, row, column) >> 8, 0x03);
        EXPECT_EQ(CellOf(cells, row, 78), 0x0020);
        EXPECT_EQ(CellOf(cells, row, 79), 0x0020);
    }
    EXPECT_EQ(frames_[0].cursorRow, 26);  // parked below the screen
    // The first request the BIOS got is function 00h with mode 3, so the mode is set before any
    // other video request.
    EXPECT_EQ(VgaState().biosLog.front().ax, 0x0003);
}

TEST_F(AppTest, QuitLeavesABlankScreenInMode3WithTheCursorHome) {
    WriteInfo(Lines(40));
    for (int startMode : {3, 7}) {
        SCOPED_TRACE(testing::Message() << "started in mode " << startMode);
        Start({kDown, kQuit});
        VideoRequest(static_cast<std::uint16_t>(startMode));  // AH 00h: set the mode
        VideoRequest(0x1112);                                 // and the 8x8 font: 50 rows
        // Every cell gets an 'A' in a bright attribute, so a blank screen at the end can only come
        // from the program clearing it.
        for (int cell = 0; cell < kCells; ++cell) VgaStoreWord(kColourTextSegment, cell * 2, 0x1E41);
        EXPECT_EQ(ViewerMain(), 1);
        EXPECT_EQ(VgaState().videoMode, 3);
        EXPECT_EQ(VgaState().rows, 25);
        for (int cell = 0; cell < kCells; ++cell) ASSERT_EQ(VgaLoadWord(kColourTextSegment, cell * 2), 0x0720) << cell;
        EXPECT_EQ(VgaState().cursorRow, 0);
        EXPECT_EQ(VgaState().cursorColumn, 0);
        EXPECT_EQ(ScrState().attribute, 7);
        ViewerReset();
    }
}

// What a row of the key table expects: top is the index, from 0, of the line at the top of the
// view, and offset is the number of columns scrolled to the right.
struct KeyCase {
    const char* name;
    std::vector<ScriptedKey> keys;  // q follows
    int top;
    int offset;
};

TEST_F(AppTest, KeysMapToScrollCommands) {
    WriteInfo(Lines(60));
    // With 60 lines and 23 rows the last possible top is 60 - 23 = 37. One page down gives 23; a
    // second would give 46 and stops at 37, where a further down changes nothing.
    const std::vector<KeyCase> cases = {
        {"down", {Extended(80)}, 1, 0},
        {"down, up", {Extended(80), Extended(72)}, 0, 0},
        {"page down", {Extended(81)}, 23, 0},
        {"page down twice and on", {Extended(81), Extended(81), Extended(80)}, 37, 0},
        {"page down, page up", {Extended(81), Extended(73)}, 0, 0},
        {"end", {Extended(79)}, 37, 0},
        {"end, home", {Extended(79), Extended(71)}, 0, 0},
        {"right", {Extended(77), Extended(77)}, 0, 2},
        {"right, left", {Extended(77), Extended(77), Extended(75)}, 0, 1},
        {"0 and 81 typed as two codes", {Key(0), Key(81), Key(0), Key(81)}, 37, 0},
    };
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<ScriptedKey> keys = c.keys;
        keys.push_back(kQuit);
        Start(keys);
        RunViewer();
        ASSERT_NE(AppState().view, nullptr);
        EXPECT_EQ(LineIndex(AppState().view->topLine), c.top);
        EXPECT_EQ(AppState().view->columnOffset, c.offset);
        // Every scripted key was read, the final q included, so no key ended the run early.
        EXPECT_EQ(HeadlessHost().nextKey, keys.size());
        ViewerReset();
    }
}

TEST_F(AppTest, QuitsAtOnceOnAPlainQ) {
    WriteInfo(Lines(60));
    for (std::uint8_t quit : {std::uint8_t{'q'}, std::uint8_t{'Q'}}) {
        SCOPED_TRACE(static_cast<char>(quit));
        // Page down moves the top to 23 and down to 24, then the quit key ends the run. The two
        // downs behind it would move the top further if they were read.
        Start({Extended(81), kDown, Key(quit), kDown, kDown});
        RunViewer();
        EXPECT_EQ(LineIndex(AppState().view->topLine), 24);
        EXPECT_EQ(HeadlessHost().nextKey, 3U);  // the keys after Q stay unread
        ViewerReset();
    }
}

TEST_F(AppTest, OtherKeysAreIgnored) {
    WriteInfo(Lines(60));
    const std::vector<std::pair<const char*, std::vector<ScriptedKey>>> cases = {
        {"Esc", {Key(27)}},
        {"Enter", {Key(13)}},
        {"letters", {Key('a'), Key('x'), Key('R'), Key('p')}},
        {"scan codes 74, 76, 78", {Extended(74), Extended(76), Extended(78)}},
        {"F1", {Extended(59)}},
        {"0 then 0", {Key(0), Key(0)}},
        {"0 then q", {Key(0), Key('q')}},
    };
    for (const auto& [name, ignored] : cases) {
        SCOPED_TRACE(name);
        std::vector<ScriptedKey> keys = ignored;
        keys.push_back(kQuit);
        Start(OneFrameEach(keys));
        // A Redraw would wipe this marker out: ignored keys must leave the screen exactly as it is.
        HeadlessHost().onPresent = [](void* user) {
            auto* frames = static_cast<std::vector<Frame>*>(user);
            // At the first wait the marker goes in at row 10, column 10 (byte offset 1620) before
            // the frame is copied, so frame 0 holds it and the later frames are compared with it
            // in place.
            if (frames->empty()) VgaStoreWord(kColourTextSegment, (10 * 80 + 10) * 2, 0x0E23);
            frames->push_back(Frame{ScreenCells(), VgaState().cursorRow, VgaState().cursorColumn});
        };
        RunViewer();
        ASSERT_GE(frames_.size(), 2U);
        for (std::size_t i = 1; i < frames_.size(); ++i)
            EXPECT_TRUE(frames_[i].cells == frames_[0].cells) << "frame " << i;
        EXPECT_EQ(LineIndex(AppState().view->topLine), 0);
        EXPECT_EQ(AppState().view->columnOffset, 0);
        ViewerReset();
    }
}

TEST_F(AppTest, EmptyFileShowsTheStatusBarOverAnEmptyView) {
    WriteInfo("");
    Start(OneFrameEach({kDown, Extended(81), Extended(79), Extended(72), kQuit}));
    EXPECT_EQ(ViewerMain(), 1);
    ASSERT_GE(frames_.size(), 5U);
    const std::vector<std::uint16_t>& cells = frames_[0].cells;
    EXPECT_EQ(TextAt(cells, 0, 32, 8), "QUOR.NFO");
    // With no lines to show, the rows of the view are still painted, as spaces in the view's
    // attribute 3.
    for (int row = 2; row < 25; ++row) {
        for (int column = 0; column < 78; ++column) ASSERT_EQ(CellOf(cells, row, column), 0x0320);
    }
    for (std::size_t i = 1; i < frames_.size() - 1; ++i) EXPECT_TRUE(frames_[i].cells == cells) << "frame " << i;
}

TEST_F(AppTest, DocumentOfExactly23LinesFillsTheViewAndStays) {
    WriteInfo(Lines(23));
    Start(OneFrameEach({kDown, Extended(81), Extended(79), kQuit}));
    RunViewer();
    ASSERT_GE(frames_.size(), 4U);
    const std::vector<std::uint16_t>& cells = frames_[0].cells;
    EXPECT_EQ(TextAt(cells, 2, 0, 6), "line 1");
    EXPECT_EQ(TextAt(cells, 24, 0, 7), "line 23");
    // Frames 1 to 3 are the screens after down, page down and end. With 23 lines in 23 rows the
    // last possible top is 23 - 23 = 0, so none of them may differ from the first.
    for (std::size_t i = 1; i < 4; ++i) EXPECT_TRUE(frames_[i].cells == cells) << "frame " << i;
    EXPECT_EQ(LineIndex(AppState().view->topLine), 0);
}

// The screen as found: a pattern in every cell, which an error report must leave alone but for
// its own text.
void FillScreen() {
    for (int cell = 0; cell < kCells; ++cell) {
        // 80 is not a multiple of 26, so each row starts two letters after the one above: row 0
        // with 'a', row 1 with 'c'. A screen scrolled by a row would therefore not match.
        // ExpectReport computes the same pattern and must change with this one.
        VgaStoreWord(kColourTextSegment, cell * 2, static_cast<std::uint16_t>(0x0700 | ('a' + cell % 26)));
    }
}

// Checks the whole screen against the pattern of FillScreen, with the report on row 23 from column
// 0. For "ERROR: Cannot open " the first attribute covers columns 0 to 18 and the second the file
// name in 19 to 26. It expects Start with at least two keys, then FillScreen, then the run.
void ExpectReport(const std::string& first, std::uint16_t firstAttribute, const std::string& second,
                  std::uint16_t secondAttribute) {
    const std::vector<std::uint16_t> cells = ScreenCells();
    const std::string line = first + second;
    for (int cell = 0; cell < kCells; ++cell) {
        const int row = cell / 80;
        const int column = cell % 80;
        std::uint16_t expected = static_cast<std::uint16_t>(0x0700 | ('a' + cell % 26));
        if (row == 23 && column < static_cast<int>(line.size())) {
            const std::uint16_t attribute = column < static_cast<int>(first.size()) ? firstAttribute : secondAttribute;
            expected = static_cast<std::uint16_t>(attribute << 8 |
                                                  static_cast<unsigned char>(line[static_cast<std::size_t>(column)]));
        }
        ASSERT_EQ(cells[static_cast<std::size_t>(cell)], expected) << "row " << row << ", column " << column;
    }
    // Function 00h would clear the screen the report has to leave standing, so it may not appear
    // anywhere in the log.
    for (const BiosRequest& request : VgaState().biosLog) EXPECT_NE(request.ax >> 8, 0x00) << "a mode set";
    EXPECT_EQ(HeadlessHost().nextKey, 1U);  // the one key the report waits for
}

TEST_F(AppTest, MissingFileIsReportedInCyanAndWaitsForAKey) {
    for (bool directory : {false, true}) {
        SCOPED_TRACE(directory ? "QUOR.NFO is a folder" : "no QUOR.NFO");
        // The folder stays for the rest of the test, so the round without any QUOR.NFO has to come
        // first.
        if (directory) std::filesystem::create_directory("QUOR.NFO");
        Start({Key('x'), kQuit});
        FillScreen();
        EXPECT_EQ(ViewerMain(), 1);
        ExpectReport("ERROR: Cannot open ", 0x03, "QUOR.NFO", 0x0B);
        EXPECT_EQ(documentHead, nullptr);
        EXPECT_EQ(AppState().view, nullptr);
        EXPECT_EQ(AppState().failure, directory ? EISDIR : ENOENT);  // told once the program has ended
        ViewerReset();
    }
}

struct AllocationBudget {
    int left = 0;
};

TEST_F(AppTest, ReadFailureIsReportedInRedAndTheFileStaysOpen) {
    WriteInfo(Lines(1000));
    Start({Key(13), kQuit});
    FillScreen();
    // The stream, the block the file is read into and the first block of line nodes; the next
    // block of nodes fails, with the document's first lines loaded.
    AllocationBudget budget{3};
    // The count is tested before it drops: 3, 2 and 1 let a request through, 0 fails the fourth,
    // and below zero every later one fails as well. The hook points at the local budget, so it
    // must be removed before the test returns.
    MemSetFailureHook([](std::size_t, void* user) { return static_cast<AllocationBudget*>(user)->left-- <= 0; },
                      &budget);
    EXPECT_EQ(ViewerMain(), 1);
    MemSetFailureHook(nullptr, nullptr);
    ExpectReport("ERROR: Read failed on file ", 0x04, "QUOR.NFO", 0x0C);
    ASSERT_NE(documentHead, nullptr);
    EXPECT_STREQ(documentHead->text, "line 1");
    // A complete load would put the tail at index 999; a smaller one shows that loading stopped
    // partway.
    EXPECT_LT(LineIndex(documentTail), 999);
    EXPECT_NE(AppState().infoFile, nullptr);
    EXPECT_EQ(AppState().view, nullptr);
    EXPECT_EQ(AppState().failure, ENOMEM);
}

TEST_F(AppTest, NoMemoryForTheViewEndsQuietlyOnABlankScreen) {
    WriteInfo(Lines(5));
    Start({kQuit});
    // The request is picked by its size instead of its turn, so the document loads and the
    // allocation of the view fails, however many blocks came before it.
    MemSetFailureHook([](std::size_t bytes, void*) { return bytes == sizeof(ScrollView); }, nullptr);
    EXPECT_EQ(ViewerMain(), 1);
    MemSetFailureHook(nullptr, nullptr);
    EXPECT_EQ(HeadlessHost().nextKey, 0U);  // no key was read
    EXPECT_EQ(AppState().view, nullptr);
    for (int cell = 0; cell < kCells; ++cell) ASSERT_EQ(VgaLoadWord(kColourTextSegment, cell * 2), 0x0720) << cell;
    EXPECT_EQ(VgaState().cursorRow, 0);
    EXPECT_EQ(VgaState().cursorColumn, 0);
}

}  // namespace
