#include "host/presenter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "host/cp437.h"
#include "host/escapes.h"
#include "platform/adapter.h"
#include "platform/adapter_testing.h"
#include "platform/text_mode.h"
#include "support/vterm_screen.h"

namespace {

// What a frame may contain: glyphs as UTF-8, carriage returns and these sequences, nothing else. In
// particular no erase, no scroll up or down (SU, SD), no other control character, no C1 code, and
// lines inserted or deleted only inside a scroll region that is reset before the frame ends.
struct FrameGrammar {
    int glyphs = 0;
    int cursorMoves = 0;   // CUP, CUF, CR
    int penChanges = 0;    // SGR
    int regionMoves = 0;   // IL or DL inside a region set by DECSTBM
    int deletes = 0;       // of them DL
    int erases = 0;        // ED from the cursor to the end of the screen
    int lineErases = 0;    // EL from the cursor to the end of the row
    int modeChanges = 0;   // DECSET / DECRST 25 and 2026
    int cursorShapes = 0;  // DECSCUSR
    std::string errors;
};

FrameGrammar ParseFrame(const std::string& bytes) {
    FrameGrammar grammar;
    std::size_t i = 0;
    bool regionSet = false;
    auto error = [&](const char* what) {
        grammar.errors += what;
        grammar.errors += " at byte " + std::to_string(i) + "; ";
    };
    while (i < bytes.size()) {
        const auto byte = static_cast<unsigned char>(bytes[i]);
        if (byte == 0x1B) {
            if (i + 1 >= bytes.size() || bytes[i + 1] != '[') {
                error("escape other than CSI");
                return grammar;
            }
            std::size_t j = i + 2;
            const bool isPrivate = j < bytes.size() && bytes[j] == '?';
            if (isPrivate) ++j;
            std::string params;
            while (j < bytes.size() && ((bytes[j] >= '0' && bytes[j] <= '9') || bytes[j] == ';')) params += bytes[j++];
            const bool space = j < bytes.size() && bytes[j] == ' ';
            if (space) ++j;
            if (j >= bytes.size()) {
                error("unfinished CSI");
                return grammar;
            }
            const char final = bytes[j];
            if (!isPrivate && !space && (final == 'H' || final == 'C')) {
                ++grammar.cursorMoves;
            } else if (!isPrivate && !space && final == 'r') {
                regionSet = !params.empty();
            } else if (!isPrivate && !space && (final == 'L' || final == 'M') && regionSet) {
                ++grammar.regionMoves;
                if (final == 'M') ++grammar.deletes;
            } else if (!isPrivate && !space && final == 'J' && params.empty()) {
                ++grammar.erases;
            } else if (!isPrivate && !space && final == 'K' && params.empty()) {
                ++grammar.lineErases;
            } else if (!isPrivate && !space && final == 'm') {
                ++grammar.penChanges;
            } else if (isPrivate && !space && (final == 'h' || final == 'l') && (params == "25" || params == "2026")) {
                ++grammar.modeChanges;
            } else if (!isPrivate && space && final == 'q') {
                ++grammar.cursorShapes;
            } else {
                error(("unexpected CSI " + params + final).c_str());
            }
            i = j + 1;
            continue;
        }
        if (byte == '\r') {
            ++grammar.cursorMoves;
            ++i;
            continue;
        }
        if (byte < 0x20 || byte == 0x7F) {
            error("control character");
            ++i;
            continue;
        }
        std::size_t length = byte < 0x80 ? 1 : byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 0;
        if (length == 0 || i + length > bytes.size()) {
            error("broken UTF-8");
            return grammar;
        }
        std::uint32_t code = length == 1 ? byte : byte & (0x7Fu >> length);
        for (std::size_t k = 1; k < length; ++k) code = (code << 6) | (static_cast<unsigned char>(bytes[i + k]) & 0x3Fu);
        if (code >= 0x80 && code <= 0x9F) error("C1 control");
        ++grammar.glyphs;
        i += length;
    }
    if (regionSet) error("scroll region left set");
    return grammar;
}

VtermRgb ExpectedRgb(std::uint8_t colour) {
    const DacColour dac = VgaTextColour(colour);
    return {DacLevelTo8Bit(dac.red), DacLevelTo8Bit(dac.green), DacLevelTo8Bit(dac.blue)};
}

void Put(int row, int column, std::uint8_t character, std::uint8_t attribute) {
    VgaStoreWord(VgaTextSegment(), (row * 80 + column) * 2, MakeWord(attribute, character));
}

void PutText(int row, int column, const std::string& text, std::uint8_t attribute) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        Put(row, column + static_cast<int>(i), static_cast<std::uint8_t>(text[i]), attribute);
    }
}

void FillScreen(std::uint8_t character, std::uint8_t attribute) {
    for (int row = 0; row < 25; ++row) {
        for (int column = 0; column < 80; ++column) Put(row, column, character, attribute);
    }
}

void SetMode3() {
    VideoRegisters regs;
    regs.ax = 0x0003;
    VgaInt10(regs);
}

class PresenterTest : public ::testing::Test {
protected:
    void Start(int rows = 25, int columns = 80, bool trueColour = true, bool synchronizedUpdate = false) {
        VgaReset();
        terminal = std::make_unique<VtermScreen>(rows, columns);
        PresenterSetup setup;
        setup.output = {this, &PresenterTest::Write};
        setup.trueColour = trueColour;
        setup.synchronizedUpdate = synchronizedUpdate;
        setup.terminalRows = rows;
        setup.terminalColumns = columns;
        setup.deleteLineMoves = deleteLineMoves;
        setup.eraseClears = eraseClears;
        setup.cursorStyleKnown = cursorStyleKnown;
        PresenterStart(setup);
    }

    // Presents a frame; gives its bytes ("" when nothing was written) after checking their grammar.
    std::string Present() {
        frame.clear();
        PresenterPresent();
        const FrameGrammar grammar = ParseFrame(frame);
        EXPECT_EQ(grammar.errors, "");
        return frame;
    }

    static void Write(void* user, const char* bytes, std::size_t byteCount) {
        auto* test = static_cast<PresenterTest*>(user);
        EXPECT_TRUE(test->frame.empty()) << "more than one write in a frame";
        test->frame.assign(bytes, byteCount);
        VtermFeed(*test->terminal, test->frame);
    }

    VtermCell Cell(int row, int column) const { return VtermCellAt(*terminal, row, column); }

    std::unique_ptr<VtermScreen> terminal;
    std::string frame;
    bool deleteLineMoves = true;  // for the next Start
    bool eraseClears = false;
    bool cursorStyleKnown = true;
};

TEST_F(PresenterTest, CellsShowTheirColoursThroughTheDac) {
    Start();
    for (std::uint8_t colour = 0; colour < 16; ++colour) Put(0, colour, 'A', static_cast<std::uint8_t>(colour | 0x70));
    for (std::uint8_t colour = 0; colour < 8; ++colour) Put(1, colour, 'B', static_cast<std::uint8_t>((colour << 4) | 0x0F));
    Present();
    for (std::uint8_t colour = 0; colour < 16; ++colour) {
        EXPECT_EQ(Cell(0, colour).foreground, ExpectedRgb(colour)) << int{colour};
        EXPECT_EQ(Cell(0, colour).background, ExpectedRgb(7));
    }
    for (std::uint8_t colour = 0; colour < 8; ++colour) EXPECT_EQ(Cell(1, colour).background, ExpectedRgb(colour));
    EXPECT_EQ(Cell(0, 6).foreground, (VtermRgb{0xAA, 0x55, 0x00}));  // brown, through register 20
    EXPECT_EQ(Cell(0, 8).foreground, (VtermRgb{0x55, 0x55, 0x55}));

    // Colour 6 shows through DAC register 20, not 6; a change of register 20 recolours its cells.
    AdapterState& adapter = VgaStateForTests();
    adapter.dac[6][0] = 63;
    adapter.dac[20][0] = 10;
    adapter.dac[20][1] = 20;
    adapter.dac[20][2] = 30;
    Present();
    EXPECT_EQ(Cell(0, 6).foreground, (VtermRgb{DacLevelTo8Bit(10), DacLevelTo8Bit(20), DacLevelTo8Bit(30)}));
    EXPECT_EQ(Cell(0, 6).text, "A");
}

// Every 6-bit level, through a foreground and a background, reaches the terminal rounded to 8 bits.
TEST_F(PresenterTest, EveryDacLevelIsSentRounded) {
    Start();
    Put(0, 0, 'X', 0x10);  // black on blue: colour 1 (register 1) as background
    Put(0, 1, 'Y', 0x01);  // blue on black: colour 1 as foreground
    for (int level = 0; level < 64; ++level) {
        AdapterState& adapter = VgaStateForTests();
        adapter.dac[1][0] = static_cast<std::uint8_t>(level);
        adapter.dac[1][1] = static_cast<std::uint8_t>(63 - level);
        adapter.dac[1][2] = static_cast<std::uint8_t>(level / 2);
        Present();
        const auto eightBit = [](int value) { return static_cast<std::uint8_t>((value * 255 + 31) / 63); };
        const VtermRgb expected{eightBit(level), eightBit(63 - level), eightBit(level / 2)};
        EXPECT_EQ(Cell(0, 0).background, expected) << level;
        EXPECT_EQ(Cell(0, 1).foreground, expected) << level;
    }
}

// The 256-colour indexes as xterm and most terminals colour them (libvterm's own cube differs).
// The standard text colours land on these; the first 16 are left out, as each terminal has its own.
TEST_F(PresenterTest, WithoutTrueColourCellsGetTheNearestOfThe256Colours) {
    Start(25, 80, false);
    struct Anchor {
        std::uint8_t colour;
        int index;
    };
    const Anchor anchors[] = {
        {0, 16},    // black
        {15, 231},  // white
        {7, 248},   // AAAAAA: grey ramp 168
        {8, 240},   // 555555: grey ramp 88
        {4, 124},   // AA0000: cube 175,0,0
        {6, 130},   // AA5500: cube 175,95,0
        {9, 63},    // 5555FF: cube 95,95,255
        {14, 227},  // FFFF55: cube 255,255,95
    };
    for (const Anchor& anchor : anchors) Put(0, anchor.colour, '#', static_cast<std::uint8_t>(anchor.colour | 0x70));
    Present();
    for (const Anchor& anchor : anchors) {
        EXPECT_EQ(Cell(0, anchor.colour).foregroundIndex, anchor.index) << int{anchor.colour};
        EXPECT_EQ(Cell(0, anchor.colour).backgroundIndex, 248);
    }

    // A fade step lands on another index; the cell follows.
    AdapterState& adapter = VgaStateForTests();
    adapter.dac[63][0] = adapter.dac[63][1] = adapter.dac[63][2] = 20;  // white faded to 515151
    Present();
    EXPECT_EQ(Cell(0, 15).foregroundIndex, 239);  // grey ramp 78
}

TEST_F(PresenterTest, BlinkBitIsTheBlinkAttribute) {
    Start();
    Put(2, 0, 'a', 0x8E);
    Put(2, 1, 'b', 0x0E);
    Put(2, 2, 'c', 0x8E);
    Present();
    EXPECT_TRUE(Cell(2, 0).blink);
    EXPECT_FALSE(Cell(2, 1).blink);
    EXPECT_TRUE(Cell(2, 2).blink);
    EXPECT_EQ(Cell(2, 0).foreground, ExpectedRgb(14));
}

TEST_F(PresenterTest, EveryByteShowsAsItsGlyph) {
    Start();
    for (int byte = 0; byte < 256; ++byte) Put(byte / 64, byte % 64, static_cast<std::uint8_t>(byte), 0x07);
    Present();
    for (int byte = 0; byte < 256; ++byte) {
        EXPECT_EQ(Cell(byte / 64, byte % 64).text, Cp437Utf8(static_cast<std::uint8_t>(byte))) << byte;
    }
    EXPECT_EQ(Cell(0, 0).text, " ");
    EXPECT_EQ(Cell(3, 63).text, " ");
    EXPECT_EQ(Cell(1, 63).text, "\xE2\x8C\x82");  // 7Fh, the house
}

// Text memory full of what would be commands to a terminal: all of it shows as glyphs, and the
// terminal's title, bell, palette, clipboard and modes stay untouched.
TEST_F(PresenterTest, EscapeSequencesInTextMemoryShowAsGlyphs) {
    Start();
    const std::string hostile[] = {
        "\x1b[2J\x1b[H\x1b[1;1r\x1b[?1049h\x1b[?5h",  // erase, home, scroll region, alternate screen, reverse
        "\x1b]0;owned\x07\x1b]2;title\x1b\\",           // window title
        "\x1b]52;c;aGVsbG8=\x07\x1b]4;1;rgb:ff/00/00\x07",  // clipboard, palette
        "\x9b" "31m\x9d" "0;x\x07\x1bP+q544e\x1b\\\x1b" "c",  // C1 CSI and OSC, DCS query, full reset
        "\x0e\x1b(0lqk\x0f\x08\x08\x0d\x0a\x0b\x0c\x7f",    // shift out, line drawing set, motions
    };
    for (int row = 0; row < 5; ++row) PutText(row, 0, hostile[row], 0x07);
    Present();

    for (int row = 0; row < 5; ++row) {
        for (std::size_t i = 0; i < hostile[row].size(); ++i) {
            const auto byte = static_cast<std::uint8_t>(hostile[row][i]);
            EXPECT_EQ(Cell(row, static_cast<int>(i)).text, Cp437Utf8(byte)) << row << "," << i;
        }
    }
    const VtermEvents& events = terminal->events;
    EXPECT_EQ(events.titleChanges, 0);
    EXPECT_EQ(events.bells, 0);
    EXPECT_EQ(events.oscStrings, 0);
    EXPECT_EQ(events.dcsStrings, 0);
    EXPECT_EQ(events.unknownSequences, 0);
    EXPECT_EQ(events.altScreenSwitches, 0);
    EXPECT_EQ(events.reverseVideo, 0);
    EXPECT_EQ(events.scrolledLines, 0);
    EXPECT_EQ(VtermTakeReplies(*terminal), "");
    EXPECT_EQ(Cell(0, 0).foreground, ExpectedRgb(7));
}

struct CursorCase {
    std::uint16_t shape;
    int row;
    int column;
    bool visible;
    VtermCursorShape look;
    int terminalRow;  // where the terminal's cursor is left, shown or not
    int terminalColumn;
};

TEST_F(PresenterTest, CursorFollowsTheEmulatedCursor) {
    Start();
    PutText(0, 0, "cursor", 0x07);
    const CursorCase cases[] = {
        {0x0607, 3, 4, true, VtermCursorShape::underline, 3, 4},
        {0x0007, 3, 4, true, VtermCursorShape::block, 3, 4},
        {0x0D0E, 10, 79, true, VtermCursorShape::underline, 10, 79},
        {0x2000, 7, 9, false, VtermCursorShape::underline, 7, 9},
        {0x2607, 7, 9, false, VtermCursorShape::underline, 7, 9},
        {0x0007, 25, 0, false, VtermCursorShape::underline, 24, 0},  // below the screen: hidden
        {0x0007, 24, 79, true, VtermCursorShape::block, 24, 79},
    };
    for (const CursorCase& cursorCase : cases) {
        SCOPED_TRACE(cursorCase.shape);
        AdapterState& adapter = VgaStateForTests();
        adapter.cursorShape = cursorCase.shape;
        adapter.cursorRow = static_cast<std::uint8_t>(cursorCase.row);
        adapter.cursorColumn = static_cast<std::uint8_t>(cursorCase.column);
        Present();
        const VtermCursor cursor = VtermCursorState(*terminal);
        EXPECT_EQ(cursor.visible, cursorCase.visible);
        if (cursorCase.visible) {
            EXPECT_EQ(cursor.shape, cursorCase.look);
        }
        EXPECT_EQ(cursor.row, cursorCase.terminalRow);
        EXPECT_EQ(cursor.column, cursorCase.terminalColumn);
    }
}

// A terminal that did not answer its cursor style keeps it: the cursor is placed, shown and hidden,
// never shaped, so nothing needs giving back.
TEST_F(PresenterTest, ACursorStyleNotAnsweredIsLeftAlone) {
    cursorStyleKnown = false;
    Start();
    for (const int shape : {0x0607, 0x0007, 0x2000, 0x0D0E}) {
        AdapterState& adapter = VgaStateForTests();
        adapter.cursorShape = static_cast<std::uint16_t>(shape);
        adapter.cursorRow = 2;
        EXPECT_EQ(ParseFrame(Present()).cursorShapes, 0) << shape;
        EXPECT_EQ(VtermCursorState(*terminal).visible, (shape & 0x2000) == 0) << shape;
    }
    EXPECT_EQ(PresenterLeftStates() & kTermStateCursorStyle, 0u);
}

// The terminal as found stays as found until the program writes; then only the written cells change.
TEST_F(PresenterTest, PaintsOnlyCellsTheProgramWrote) {
    Start();
    VtermFeed(*terminal, "$ ls\r\nfile.txt\r\n$ ./viewer");
    Present();
    EXPECT_EQ(VtermRowText(*terminal, 0), "$ ls");

    Put(1, 2, 'X', 0x4E);
    const std::string bytes = Present();
    EXPECT_EQ(ParseFrame(bytes).glyphs, 1);
    EXPECT_EQ(VtermRowText(*terminal, 0), "$ ls");
    EXPECT_EQ(VtermRowText(*terminal, 1), "fiXe.txt");
    EXPECT_EQ(VtermRowText(*terminal, 2), "$ ./viewer");
    EXPECT_EQ(Cell(1, 2).foreground, ExpectedRgb(14));
    EXPECT_EQ(Cell(1, 2).background, ExpectedRgb(4));
    EXPECT_TRUE(Cell(1, 3).backgroundIsDefault);
    EXPECT_TRUE(Cell(5, 5).backgroundIsDefault);
}

TEST_F(PresenterTest, OnlyChangesAreSent) {
    Start();
    PutText(4, 0, std::string(80, '='), 0x1E);
    std::string bytes = Present();
    EXPECT_EQ(ParseFrame(bytes).penChanges, 1) << "one run, one colour";
    EXPECT_EQ(ParseFrame(bytes).glyphs, 80);
    EXPECT_EQ(Present(), "") << "nothing changed, nothing written";

    Put(4, 40, '#', 0x1E);
    Put(4, 41, '#', 0x1E);
    bytes = Present();
    EXPECT_EQ(ParseFrame(bytes).glyphs, 2);
    EXPECT_EQ(ParseFrame(bytes).penChanges, 0) << "the pen already has these colours";
    EXPECT_EQ(VtermRowText(*terminal, 4), std::string(40, '=') + "##" + std::string(38, '='));

    Put(4, 41, '#', 0x1E);  // stored again, unchanged
    EXPECT_EQ(Present(), "");

    // Between two changed cells, an unchanged one is painted again where that is shorter than a
    // move, but only where the pen paints it as it shows: not the blank on red.
    PutText(6, 0, "a b", 0x1E);
    PutText(7, 0, "a b", 0x1E);
    Put(7, 1, ' ', 0x4E);
    Present();
    for (const int row : {6, 7}) {
        Put(row, 0, 'c', 0x1E);
        Put(row, 2, 'd', 0x1E);
    }
    bytes = Present();
    EXPECT_EQ(ParseFrame(bytes).glyphs, 5);
    EXPECT_EQ(VtermRowText(*terminal, 6), "c d");
    EXPECT_EQ(VtermRowText(*terminal, 7), "c d");
    EXPECT_EQ(Cell(6, 1).background, ExpectedRgb(1));
    EXPECT_EQ(Cell(7, 1).background, ExpectedRgb(4));
}

TEST_F(PresenterTest, FramesAreWrappedInSynchronizedUpdatesWhereSupported) {
    Start(25, 80, true, true);
    for (int row = 0; row < 4; ++row) PutText(row, 0, std::string(60, 'f'), 0x07);
    const std::string bytes = Present();
    EXPECT_EQ(bytes.rfind("\x1b[?2026h", 0), 0u);
    EXPECT_EQ(bytes.substr(bytes.size() - 8), "\x1b[?2026l");
    EXPECT_EQ(Present(), "");
    // A frame no bigger than a row goes out whole in one write, without the marks.
    PutText(5, 0, "small", 0x07);
    EXPECT_EQ(Present().find("2026"), std::string::npos);

    Start(25, 80, true, false);
    PutText(0, 0, "frame", 0x07);
    EXPECT_EQ(Present().find("2026"), std::string::npos);
}

// A clear of the whole screen, and a mode set, clear the whole terminal, below and right of the
// emulated screen too, with painted blanks.
// Painted with blanks, or, where the terminal erases in the current background, an erase.
TEST_F(PresenterTest, AClearOfTheScreenClearsTheWholeTerminal) {
  for (const bool erase : {false, true}) {
    SCOPED_TRACE(erase ? "erased" : "painted");
    eraseClears = erase;
    Start(30, 100);
    for (int row = 0; row < 30; ++row) VtermFeed(*terminal, "\x1b[" + std::to_string(row + 1) + ";1Hold shell output, row " + std::to_string(row));
    VtermFeed(*terminal, "\x1b[H");  // the cursor where the presenter was told it is
    PutText(0, 0, "before", 0x07);
    Present();

    FillScreen(' ', 0x1F);
    Present();
    for (int row = 0; row < 30; ++row) {
        for (int column = 0; column < 100; ++column) {
            const VtermCell cell = Cell(row, column);
            ASSERT_EQ(cell.text, erase ? "" : " ") << row << "," << column;  // an erased cell holds no glyph
            ASSERT_EQ(cell.background, ExpectedRgb(1)) << row << "," << column;
        }
    }
    EXPECT_EQ(terminal->events.scrolledLines, 0);
    EXPECT_EQ(Present(), "");

    // A mode set blanks in light grey on black; what is written after it in the same frame shows.
    SetMode3();
    PutText(0, 0, "after", 0x0A);
    Present();
    EXPECT_EQ(VtermRowText(*terminal, 0), "after");
    EXPECT_EQ(Cell(0, 0).foreground, ExpectedRgb(10));
    for (const auto& [row, column] : {std::pair{0, 5}, {24, 79}, {29, 99}, {10, 90}}) {
        EXPECT_EQ(Cell(row, column).text, erase ? "" : " ");
        EXPECT_EQ(Cell(row, column).background, ExpectedRgb(0));
    }
    EXPECT_EQ(terminal->events.scrolledLines, 0);

    // A blank screen stored again is no new clear; one of another colour is.
    FillScreen(' ', 0x07);
    const FrameGrammar clear = ParseFrame(Present());
    EXPECT_EQ(clear.glyphs, erase ? 0 : 30 * 100);
    EXPECT_EQ(clear.erases, erase ? 1 : 0);
    EXPECT_EQ(clear.lineErases, erase ? 1 : 0);
    FillScreen(' ', 0x07);
    EXPECT_EQ(Present(), "");
    FillScreen(' ', 0x40);
    EXPECT_LT(Present().size(), erase ? 60u : 4000u);
    EXPECT_EQ(Cell(29, 99).background, ExpectedRgb(4));
    EXPECT_EQ(Cell(0, 0).background, ExpectedRgb(4));
  }
}

// A fade step recolours every glyph; a blank whose background stays is not painted again, whatever
// its foreground does (spaces, 00h and FFh alike), and neither is a row of blanks.
TEST_F(PresenterTest, AFadeStepRepaintsOnlyTheBlanksWhoseBackgroundChanged) {
    Start();
    PutText(3, 0, "LOGO" + std::string(12, ' ') + "LOGO", 0x07);
    PutText(4, 0, std::string(80, ' '), 0x0F);
    PutText(5, 10, std::string("\x00\xFF \xDB", 4), 0x0E);
    PutText(6, 0, "  ", 0x17);  // blanks on blue: their background fades too
    Present();

    AdapterState& adapter = VgaStateForTests();
    for (auto& rgb : adapter.dac) {
        for (std::uint8_t& level : rgb) level = static_cast<std::uint8_t>(level > 0 ? level - 1 : 0);
    }
    const std::string bytes = Present();
    const FrameGrammar grammar = ParseFrame(bytes);
    int spaces = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == 0x1B) {
            while (i < bytes.size() && !(bytes[i] >= 0x40 && bytes[i] <= 0x7E && bytes[i] != '[')) ++i;
        } else if (bytes[i] == ' ') {
            ++spaces;
        }
    }
    EXPECT_EQ(grammar.glyphs, 8 + 1 + 2) << "the two logos, the block, the blanks on blue";
    EXPECT_EQ(spaces, 2);
    EXPECT_EQ(Cell(3, 0).foreground, ExpectedRgb(7));
    EXPECT_EQ(Cell(5, 13).foreground, ExpectedRgb(14));
    EXPECT_EQ(Cell(6, 1).background, ExpectedRgb(1));
    for (const int column : {5, 10, 15}) EXPECT_EQ(Cell(3, column).background, ExpectedRgb(0));
}

// Rows whose content moved as a band are scrolled by the terminal where it holds the whole emulated
// screen, and, right of it, only blanks of one look; elsewhere the cells are painted as usual.
// Either way the terminal shows text memory, keeps its scrollback, and has the cursor where the
// emulated one is, though the reset of the scroll region sent it home.
struct BandCase {
    const char* what;
    int terminalRows;
    int terminalColumns;
    bool cleared;  // a mode set cleared the whole terminal before
    int top;       // the rows that move, and how far (up when positive)
    int bottom;
    int shift;
    bool moves;
    bool deleteLineMoves = true;  // the terminal keeps no line deleted in a region
};

// Row `line` of a long text: its own glyphs and colours, box and block characters among them.
void PutLine(int row, int line) {
    line = (line + 1000) % 1000;  // the lines above the first are the last ones
    for (int column = 0; column < 80; ++column) {
        const int code = (line * 13 + column * 7) % 40;
        const auto character = static_cast<std::uint8_t>(code < 30 ? 'A' + (line + column) % 26 : code < 35 ? 0xDB : ' ');
        Put(row, column, character, static_cast<std::uint8_t>(1 + line % 15));
    }
}

TEST_F(PresenterTest, ABandOfMovedRowsIsScrolledWhereTheTerminalHoldsIt) {
    const BandCase cases[] = {
        {"up by one", 25, 80, true, 2, 24, 1, true},
        {"down by three", 25, 80, true, 2, 24, -3, true},
        {"the whole screen up, never from the top row", 25, 80, true, 0, 24, 1, true},
        {"the whole screen down by two", 25, 80, true, 0, 24, -2, true},
        {"a terminal one row short", 24, 80, true, 2, 24, 1, false},
        {"a terminal one column short", 25, 79, true, 2, 24, 1, false},
        {"a wider terminal after a clear", 30, 100, true, 2, 24, 1, true},
        {"a wider terminal as found", 30, 100, false, 2, 24, 1, false},
        {"up, where delete line would keep lines", 25, 80, true, 2, 24, 1, false, false},
        {"down by three there too", 25, 80, true, 2, 24, -3, true, false},
    };
    for (const BandCase& band : cases) {
        SCOPED_TRACE(band.what);
        deleteLineMoves = band.deleteLineMoves;
        Start(band.terminalRows, band.terminalColumns);
        for (int row = 0; row < band.terminalRows && band.terminalColumns > 86; ++row) {
            VtermFeed(*terminal, "\x1b[" + std::to_string(row + 1) + ";82Hshell");
        }
        VtermFeed(*terminal, "\x1b[H");
        if (band.cleared) SetMode3();
        for (int row = 0; row < 25; ++row) PutLine(row, row);
        // The cursor shows where the first uncovered row starts: a glyph painted right after the
        // region's reset lands there only if the cursor was placed anew.
        AdapterState& adapter = VgaStateForTests();
        adapter.cursorShape = 0x0607;
        adapter.cursorRow = static_cast<std::uint8_t>(band.shift > 0 ? band.bottom : band.top);
        adapter.cursorColumn = 0;
        Present();

        for (int row = band.top; row <= band.bottom; ++row) PutLine(row, row + band.shift);
        const FrameGrammar grammar = ParseFrame(Present());
        EXPECT_EQ(grammar.regionMoves, band.moves ? 1 : 0);
        EXPECT_EQ(grammar.deletes, band.moves && band.shift > 0 ? 1 : 0);

        const int rows = std::min(25, band.terminalRows);
        const int columns = std::min(80, band.terminalColumns);
        const std::uint8_t* memory = VgaTextMemory();
        for (int row = 0; row < rows; ++row) {
            for (int column = 0; column < columns; ++column) {
                const std::size_t cell = static_cast<std::size_t>(row * 80 + column);
                const VtermCell shown = Cell(row, column);
                ASSERT_EQ(shown.text, Cp437Utf8(memory[cell * 2])) << row << "," << column;
                ASSERT_EQ(shown.background, ExpectedRgb(memory[cell * 2 + 1] >> 4)) << row << "," << column;
                if (memory[cell * 2] != ' ') {
                    ASSERT_EQ(shown.foreground, ExpectedRgb(memory[cell * 2 + 1] & 0x0F)) << row << "," << column;
                }
            }
            for (int column = 80; column < band.terminalColumns; ++column) {
                const VtermCell shown = Cell(row, column);
                if (band.cleared) {
                    ASSERT_EQ(shown.text, " ") << row << "," << column;
                    ASSERT_EQ(shown.background, ExpectedRgb(0)) << row << "," << column;
                } else {
                    ASSERT_EQ(shown.text, column >= 81 && column < 86 ? std::string(1, "shell"[column - 81]) : "")
                        << row << "," << column;
                }
            }
        }
        EXPECT_EQ(terminal->events.scrolledLines, 0);
        const VtermCursor cursor = VtermCursorState(*terminal);
        EXPECT_EQ(cursor.visible, adapter.cursorRow < band.terminalRows);
        EXPECT_EQ(cursor.row, std::min<int>(adapter.cursorRow, band.terminalRows - 1));
        EXPECT_EQ(cursor.column, 0);
    }
}

TEST_F(PresenterTest, ASmallTerminalShowsThePartThatFits) {
    Start(20, 60);
    for (int row = 0; row < 25; ++row) {
        for (int column = 0; column < 80; ++column) {
            Put(row, column, static_cast<std::uint8_t>('!' + (row * 80 + column) % 90), 0x17);
        }
    }
    AdapterState& adapter = VgaStateForTests();
    adapter.cursorRow = 22;
    adapter.cursorColumn = 70;
    Present();
    for (int row = 0; row < 20; ++row) {
        for (int column = 0; column < 60; ++column) {
            const std::string want(1, static_cast<char>('!' + (row * 80 + column) % 90));
            ASSERT_EQ(Cell(row, column).text, want) << row << "," << column;
        }
    }
    EXPECT_EQ(terminal->events.scrolledLines, 0);
    EXPECT_FALSE(VtermCursorState(*terminal).visible) << "the cursor is outside the terminal";

    SetMode3();
    PutText(19, 50, "0123456789ABCDEF", 0x07);  // runs into the bottom right corner and past it
    Present();
    EXPECT_EQ(terminal->events.scrolledLines, 0);
    EXPECT_EQ(VtermRowText(*terminal, 19), std::string(50, ' ') + "0123456789");
    EXPECT_EQ(VtermRowText(*terminal, 0), "");
    EXPECT_EQ(Cell(0, 0).text, " ");
}

TEST_F(PresenterTest, AResizeRepaintsTheWholeScreen) {
    Start();
    for (int row = 0; row < 25; ++row) PutText(row, 0, "row " + std::to_string(row), 0x07);
    Present();

    // The terminal grows and loses what it showed, as some do on a resize.
    VtermResize(*terminal, 30, 100);
    VtermFeed(*terminal, "\x1b[H\x1b[2J");
    PresenterResize(30, 100);
    Present();
    for (int row = 0; row < 25; ++row) EXPECT_EQ(VtermRowText(*terminal, row), "row " + std::to_string(row));
    EXPECT_EQ(VtermRowText(*terminal, 27), "");
}

}  // namespace

namespace {

// The terminal grows: the new area shows the black of the clear, painted as blanks (not left at
// the terminal's default background), and the emulated screen is repainted. When it shrinks, the
// part that fits is repainted and nothing is painted outside the emulated screen.
TEST_F(PresenterTest, AGrownTerminalGetsTheClearInItsNewArea) {
    Start(25, 80);
    SetMode3();
    for (int row = 0; row < 25; ++row) PutText(row, 0, "row " + std::to_string(row), 0x1E);
    Present();

    VtermResize(*terminal, 30, 100);
    PresenterResize(30, 100);
    Present();
    for (int row = 0; row < 30; ++row) {
        for (int column = 0; column < 100; ++column) {
            if (row < 25 && column < 80) continue;
            const VtermCell cell = Cell(row, column);
            ASSERT_EQ(cell.text, " ") << row << "," << column;
            ASSERT_FALSE(cell.backgroundIsDefault) << row << "," << column;
            ASSERT_EQ(cell.background, ExpectedRgb(0)) << row << "," << column;
        }
    }
    EXPECT_EQ(VtermRowText(*terminal, 24), "row 24");
    EXPECT_EQ(Cell(24, 0).background, ExpectedRgb(1));

    // Smaller, then as large again: only the area beyond the smaller size is new.
    VtermResize(*terminal, 20, 60);
    PresenterResize(20, 60);
    const FrameGrammar shrunk = ParseFrame(Present());
    EXPECT_EQ(shrunk.glyphs, 20 * 60);
    VtermResize(*terminal, 30, 100);
    VtermFeed(*terminal, "\x1b[21;1Hstale");  // what the terminal kept there
    PresenterResize(30, 100);
    Present();
    EXPECT_EQ(VtermRowText(*terminal, 20), "row 20");
    EXPECT_EQ(Cell(27, 90).background, ExpectedRgb(0));

    // A terminal that was never cleared keeps what it showed around the program's cells.
    Start(25, 80);
    PutText(0, 0, "written", 0x07);
    Present();
    VtermResize(*terminal, 30, 100);
    PresenterResize(30, 100);
    EXPECT_EQ(ParseFrame(Present()).glyphs, 7);
    EXPECT_EQ(VtermRowText(*terminal, 0), "written");
}

// Whatever size a pty reports, a clear covers at most 1000x1000 cells, in pieces of bounded size.
TEST_F(PresenterTest, AHugeTerminalIsClearedOnlyAsFarAsAnyRealOne) {
    struct Sink {
        std::size_t bytes = 0;
        std::size_t writes = 0;
        std::size_t largestWrite = 0;
    };
    for (const int side : {1000, 10000, 65535}) {
        SCOPED_TRACE(side);
        VgaReset();
        Sink sink;
        PresenterSetup setup;
        setup.output = {&sink, [](void* user, const char*, std::size_t byteCount) {
                            auto* counts = static_cast<Sink*>(user);
                            counts->bytes += byteCount;
                            ++counts->writes;
                            counts->largestWrite = std::max(counts->largestWrite, byteCount);
                        }};
        setup.synchronizedUpdate = true;
        setup.terminalRows = side;
        setup.terminalColumns = side;
        PresenterStart(setup);
        SetMode3();
        PresenterPresent();
        EXPECT_GE(sink.bytes, 1000u * 1000u);
        EXPECT_LT(sink.bytes, 1000u * 1000u + 20000u);
        EXPECT_GT(sink.writes, 1u);
        EXPECT_LE(sink.largestWrite, 64u * 1024u + 16u);
    }
}

// A frame too large for one piece still goes out whole and in order: the update marks around all
// of its pieces, and the terminal shows the same as from one write.
TEST_F(PresenterTest, AFrameInPiecesShowsAsOne) {
    Start(300, 300, true, true);
    int writes = 0;
    PresenterSetup setup;
    std::string all;
    struct Target {
        std::string* bytes;
        int* writes;
        VtermScreen* screen;
    } sink{&all, &writes, terminal.get()};
    setup.output = {&sink, [](void* user, const char* bytes, std::size_t byteCount) {
                        auto* target = static_cast<Target*>(user);
                        target->bytes->append(bytes, byteCount);
                        ++*target->writes;
                        VtermFeed(*target->screen, std::string_view(bytes, byteCount));
                    }};
    setup.synchronizedUpdate = true;
    setup.terminalRows = 300;
    setup.terminalColumns = 300;
    PresenterStart(setup);
    SetMode3();
    PutText(3, 0, "after the clear", 0x0E);
    PresenterPresent();
    EXPECT_GT(writes, 1);
    EXPECT_EQ(ParseFrame(all).errors, "");
    EXPECT_EQ(all.rfind(esc::kSynchronizedBegin, 0), 0u);
    EXPECT_EQ(all.find(esc::kSynchronizedBegin, 1), std::string::npos);
    EXPECT_EQ(all.substr(all.size() - 8), esc::kSynchronizedEnd);
    EXPECT_EQ(VtermRowText(*terminal, 3), "after the clear");
    EXPECT_EQ(Cell(299, 299).background, ExpectedRgb(0));
}

// Each kind of change to the adapter reaches the next frame; with none, a frame writes nothing.
TEST_F(PresenterTest, EveryKindOfChangeReachesTheNextFrame) {
    struct ChangeCase {
        const char* what;
        void (*change)();
    };
    const ChangeCase cases[] = {
        {"a store", [] { Put(0, 0, 'Z', 0x07); }},
        {"a move", [] { VgaMoveWords(VgaTextSegment(), 0, 2, 1); }},
        {"a DAC block",
         [] {
             std::uint8_t rgb[3] = {10, 20, 30};
             VideoRegisters regs;
             regs.ax = 0x1012;
             regs.bx = 7;
             regs.cx = 1;
             regs.esdx = rgb;
             VgaInt10(regs);
         }},
        {"a cursor move",
         [] {
             VideoRegisters regs;
             regs.ax = 0x0200;
             regs.dx = 0x0A0A;
             VgaInt10(regs);
         }},
        {"a cursor shape",
         [] {
             VideoRegisters regs;
             regs.ax = 0x0100;
             regs.cx = 0x0007;
             VgaInt10(regs);
         }},
        {"a palette register", [] { VgaStateForTests().paletteRegisters[7] = 63; }},
        {"a mode set", [] { SetMode3(); }},
    };
    Start();
    PutText(0, 0, "ab", 0x07);
    Present();
    for (const ChangeCase& changeCase : cases) {
        SCOPED_TRACE(changeCase.what);
        changeCase.change();
        EXPECT_NE(Present(), "");
        EXPECT_EQ(Present(), "");
        // Reads change nothing.
        VideoRegisters read;
        read.ax = 0x0300;
        VgaInt10(read);
        (void)VgaLoadWord(VgaTextSegment(), 0);
        const std::uint64_t changes = VgaState().changeCount;
        EXPECT_EQ(VgaState().changeCount, changes) << "a look at the state is no change";
        EXPECT_EQ(Present(), "");
    }
}

// What the frames leave changed on the terminal, and what a frame holds only while it is written.
TEST_F(PresenterTest, TheStatesLeftAndHeldAreExact) {
    Start(25, 80, true, false);
    EXPECT_EQ(PresenterLeftStates(), 0u);
    EXPECT_EQ(PresenterFrameStates(), 0u);

    AdapterState& adapter = VgaStateForTests();
    adapter.cursorShape = 0x2000;  // hidden
    PutText(0, 0, "hidden cursor", 0x07);
    Present();
    EXPECT_EQ(PresenterLeftStates(), kTermStateAttributes | kTermStateCursorHidden);
    EXPECT_EQ(PresenterFrameStates(), 0u);

    // Shown again: the cursor stays hidden until the frame's end, then has a style.
    VgaStateForTests().cursorShape = 0x0607;
    PutText(1, 0, "shown", 0x07);
    Present();
    EXPECT_EQ(PresenterLeftStates(), kTermStateAttributes | kTermStateCursorStyle);
    EXPECT_EQ(PresenterFrameStates(), kTermStateCursorHidden);

    // A visible cursor is hidden while cells are painted (no synchronized updates here).
    PutText(2, 0, "more", 0x07);
    Present();
    EXPECT_EQ(PresenterFrameStates(), kTermStateCursorHidden);
    // A move of the cursor alone paints nothing and hides nothing.
    VgaStateForTests().cursorColumn = 5;
    Present();
    EXPECT_EQ(PresenterFrameStates(), 0u);

    // With synchronized updates a large frame holds the update, and a band move its scroll region.
    Start(25, 80, true, true);
    SetMode3();
    for (int row = 0; row < 25; ++row) PutLine(row, row);
    Present();
    EXPECT_EQ(PresenterFrameStates(), kTermStateSynchronized);
    for (int row = 2; row < 25; ++row) PutLine(row, row + 5);
    Present();
    EXPECT_EQ(PresenterFrameStates(), kTermStateSynchronized | kTermStateScrollRegion);
    EXPECT_EQ(PresenterLeftStates() & (kTermStateSynchronized | kTermStateScrollRegion), 0u);
}

// A frame written in pieces, then invalidated once it returns (as the terminal host does after a
// frame given up) and the terminal's picture lost: the next frame paints every cell, the pen and
// the cursor anew.
TEST_F(PresenterTest, AnInvalidateAfterAFrameGivenUpRepaintsTheNextOne) {
    Start(300, 300);
    struct Sink {
        VtermScreen* screen = nullptr;
        std::string bytes;
    } sink;
    sink.screen = terminal.get();
    PresenterSetup setup;
    setup.output = {&sink, [](void* user, const char* bytes, std::size_t byteCount) {
                        auto* target = static_cast<Sink*>(user);
                        target->bytes.append(bytes, byteCount);
                        VtermFeed(*target->screen, std::string_view(bytes, byteCount));
                    }};
    setup.terminalRows = 300;
    setup.terminalColumns = 300;
    PresenterStart(setup);
    SetMode3();
    PutText(0, 0, "first", 0x1E);
    PresenterPresent();
    PresenterInvalidate();
    EXPECT_EQ(VtermRowText(*terminal, 0), "first");

    VtermFeed(*terminal, "\x1b[0m\x1b[2J");  // the terminal lost what it showed
    sink.bytes.clear();
    PresenterPresent();
    EXPECT_EQ(sink.bytes.rfind("\x1b[?25l", 0), std::string::npos) << "the cursor's visibility is sent anew";
    EXPECT_NE(sink.bytes.find("\x1b[0;"), std::string::npos) << "the pen is set in full";
    EXPECT_GE(ParseFrame(sink.bytes).glyphs, 300 * 300);
    EXPECT_EQ(VtermRowText(*terminal, 0), "first");
    EXPECT_EQ(Cell(299, 299).background, ExpectedRgb(0));
    EXPECT_FALSE(Cell(299, 299).backgroundIsDefault);
    sink.bytes.clear();
    PresenterPresent();
    EXPECT_EQ(sink.bytes, "");
}

}  // namespace
