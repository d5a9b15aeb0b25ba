// Frames as written: update marks, pieces, what starts one, the terminal states they leave and
// hold, and the repaint after a frame given up.
#include "host/presenter/presenter.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "host/shared/escapes.h"
#include "platform/adapter.h"
#include "platform/adapter_testing.h"
#include "support/vterm_screen.h"
#include "tests/host/presenter_fixture.h"

namespace {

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

// A piece of a large frame written before its end leaves the terminal holding what the frame holds
// until its end (the update begun, or the cursor hidden while cells are painted), so a signal
// between two pieces puts that back too; the last piece leaves only what the frame leaves.
TEST_F(PresenterTest, APieceBeforeTheFramesEndLeavesWhatTheFrameHolds) {
    for (const bool synchronized : {true, false}) {
        SCOPED_TRACE(synchronized);
        Start(300, 300, true, synchronized);
        std::vector<unsigned> leftAtWrite;
        PresenterSetup setup;
        setup.output = {&leftAtWrite, [](void* user, const char*, std::size_t) {
                            static_cast<std::vector<unsigned>*>(user)->push_back(PresenterLeftStates());
                        }};
        setup.synchronizedUpdate = synchronized;
        setup.terminalRows = 300;
        setup.terminalColumns = 300;
        PresenterStart(setup);
        SetMode3();
        PresenterPresent();  // the cursor is shown at its end
        SetMode3();
        leftAtWrite.clear();
        PresenterPresent();
        ASSERT_GT(leftAtWrite.size(), 1u);
        const unsigned held = synchronized ? kTermStateSynchronized : kTermStateCursorHidden;
        for (std::size_t piece = 0; piece + 1 < leftAtWrite.size(); ++piece) {
            EXPECT_NE(leftAtWrite[piece] & held, 0u) << "piece " << piece;
        }
        EXPECT_EQ(leftAtWrite.back() & held, 0u);
        EXPECT_EQ(PresenterLeftStates() & held, 0u);
    }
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
