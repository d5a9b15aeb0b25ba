#pragma once
// What the presenter's tests share: a fixture that presents into libvterm, a real terminal emulator,
// the grammar every frame must keep to, and the writes into text memory the tests make.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

#include "host/presenter/presenter.h"
#include "platform/adapter_testing.h"
#include "support/vterm_screen.h"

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

// Checks a frame's bytes against the grammar, counting what it holds.
FrameGrammar ParseFrame(const std::string& bytes);
// Text colour 0-15 as the DAC shows it now, in 8 bits.
VtermRgb ExpectedRgb(std::uint8_t colour);
void Put(int row, int column, std::uint8_t character, std::uint8_t attribute);
void PutText(int row, int column, const std::string& text, std::uint8_t attribute);
void FillScreen(std::uint8_t character, std::uint8_t attribute);
void SetMode3();
// Row `line` of a long text: its own glyphs and colours, box and block characters among them.
void PutLine(int row, int line);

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
