// The viewer's scroll commands as a terminal shows them: the scroll view moves text memory, the
// presenter sends the frames to a real terminal emulator. Where whole rows moved, the presenter lets
// the terminal scroll them; what the terminal then shows must be what a full repaint shows, cell for
// cell and colour for colour, and nothing may scroll into the terminal's scrollback.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "host/presenter/presenter.h"
#include "platform/adapter.h"
#include "platform/heap.h"
#include "support/headless.h"
#include "support/linked_document.h"
#include "support/vterm_screen.h"
#include "viewer/app.h"
#include "viewer/scroll_view.h"

namespace {
using enum ScrollCommand;

constexpr int kRows = 25;
constexpr int kColumns = 80;

// Framed lines, block art, empty lines and lines longer than the view, each line different.
std::vector<std::string> InfoLines(int count) {
    std::vector<std::string> texts;
    for (int i = 0; i < count; ++i) {
        std::string text;
        switch (i % 6) {
            case 0:
                text =
                    "  \xBA line " + std::to_string(i) + std::string(static_cast<std::size_t>(i % 50), '.') + " \xBA";
                break;
            case 1:
                text = std::string(static_cast<std::size_t>(2 + i % 7), ' ') +
                       std::string(static_cast<std::size_t>(10 + i % 40), '\xDB') + "\xDF\xDC\xB1";
                break;
            case 2: break;
            case 3:
                for (int k = 0; k < 90 + i % 30; ++k) text += static_cast<char>('a' + (i + k) % 26);
                break;
            case 4: text = "  " + std::string(static_cast<std::size_t>(60 + i % 10), '\xCD'); break;
            default: text = "plain " + std::to_string(i * 7919); break;
        }
        texts.push_back(text);
    }
    return texts;
}

enum class Expect { any, scroll };

struct Step {
    ScrollCommand command;
    Expect expect = Expect::any;  // scroll: the frame scrolls a band and paints one row's cells
};

// One walk over every command: moves in both directions, at column offsets, at both ends of the
// document, partial pages, and moves that the view refuses.
const Step kSteps[] = {
    {LineDown, Expect::scroll},
    {LineDown, Expect::scroll},
    {LineDown, Expect::scroll},
    {PageDown},
    {LineUp, Expect::scroll},
    {PageDown},
    {PageUp},
    {ColumnRight},
    {ColumnRight},
    {LineDown, Expect::scroll},
    {LineUp, Expect::scroll},
    {ColumnLeft},
    {End},
    {LineUp, Expect::scroll},
    {LineUp, Expect::scroll},
    {LineUp, Expect::scroll},
    {PageDown},
    {LineDown},
    {End},
    {PageUp},
    {Home},
    {LineUp},
    {PageUp},
    {ColumnLeft},
    {PageDown},
    {ColumnRight},
    {Home},
    {End},
    {Redraw},
};

// A terminal of the emulated screen's size fed by the presenter, over the viewer's layout.
struct Session {
    std::unique_ptr<VtermScreen> terminal = std::make_unique<VtermScreen>(kRows, kColumns);
    std::string frame;
    LinkedDocument document{InfoLines(200)};
    ScrollView* view = nullptr;

    static void Write(void* user, const char* bytes, std::size_t byteCount) {
        auto* session = static_cast<Session*>(user);
        session->frame.assign(bytes, byteCount);
        VtermFeed(*session->terminal, session->frame);
    }

    Session() {
        PlatStartHeadless();
        ViewerReset();
        PresenterSetup setup;
        setup.output = {this, Write};
        PresenterStart(setup);
        ScrSetMode(3, 25);
        ScrHideCursor();
        view = OpenDocumentScreen(FirstLine(document), LastLine(document));
        Present();
    }
    ~Session() {
        MemFree(view);
        ViewerReset();
    }
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    void Present() {
        frame.clear();
        PresenterPresent();
    }
};

using Screen = std::vector<VtermCell>;

Screen Snapshot(const VtermScreen& terminal) {
    Screen cells;
    for (int row = 0; row < kRows; ++row) {
        for (int column = 0; column < kColumns; ++column) cells.push_back(VtermCellAt(terminal, row, column));
    }
    return cells;
}

// Glyphs in a frame: UTF-8 lead bytes outside escape sequences.
int GlyphCount(const std::string& frame) {
    int glyphs = 0;
    for (std::size_t i = 0; i < frame.size(); ++i) {
        const auto byte = static_cast<unsigned char>(frame[i]);
        if (byte == 0x1B) {
            i += 2;
            while (i < frame.size() && !(frame[i] >= 0x40 && frame[i] <= 0x7E)) ++i;
        } else if (byte >= 0x20 && (byte & 0xC0) != 0x80) {
            ++glyphs;
        }
    }
    return glyphs;
}

// A scroll region set, and lines deleted (CSI n M) or inserted (CSI n L) inside it.
bool MovesLines(const std::string& frame) {
    const std::size_t region = frame.find("r\x1b[");
    if (region == std::string::npos) return false;
    std::size_t i = frame.find("\x1b[", region + 1);
    for (; i != std::string::npos; i = frame.find("\x1b[", i + 2)) {
        std::size_t j = i + 2;
        while (j < frame.size() && frame[j] >= '0' && frame[j] <= '9') ++j;
        if (j < frame.size() && (frame[j] == 'L' || frame[j] == 'M')) return true;
    }
    return false;
}

// Text and background of every cell; foreground and blink where the cell is not blank (a blank
// shows neither).
void ExpectSameScreen(const Screen& shown, const Screen& repainted) {
    for (std::size_t cell = 0; cell < shown.size(); ++cell) {
        const int row = static_cast<int>(cell) / kColumns;
        const int column = static_cast<int>(cell) % kColumns;
        ASSERT_EQ(shown[cell].text, repainted[cell].text) << row << "," << column;
        ASSERT_EQ(shown[cell].background, repainted[cell].background) << row << "," << column;
        if (shown[cell].text != " ") {
            ASSERT_EQ(shown[cell].foreground, repainted[cell].foreground) << row << "," << column;
            ASSERT_EQ(shown[cell].blink, repainted[cell].blink) << row << "," << column;
        }
    }
}

TEST(ScrollPresenting, EveryCommandShowsWhatAFullRepaintShows) {
    std::vector<Screen> shown;
    {
        Session session;
        for (const Step& step : kSteps) {
            SCOPED_TRACE(testing::Message()
                         << "step " << shown.size() << ", command " << static_cast<int>(step.command));
            ApplyScrollCommand(session.view, step.command);
            session.Present();
            if (step.expect == Expect::scroll) {
                EXPECT_TRUE(MovesLines(session.frame)) << "a scroll region, then delete or insert line";
                EXPECT_EQ(GlyphCount(session.frame), kColumns) << "only the uncovered row is painted";
            }
            shown.push_back(Snapshot(*session.terminal));
        }
        EXPECT_EQ(session.terminal->events.scrolledLines, 0);
        EXPECT_FALSE(VtermCursorState(*session.terminal).visible);
    }

    // The same walk, each frame a full repaint.
    Session session;
    for (std::size_t i = 0; i < std::size(kSteps); ++i) {
        SCOPED_TRACE(testing::Message() << "step " << i << ", command " << static_cast<int>(kSteps[i].command));
        ApplyScrollCommand(session.view, kSteps[i].command);
        PresenterResize(kRows, kColumns);
        session.Present();
        ExpectSameScreen(shown[i], Snapshot(*session.terminal));
    }
}

}  // namespace
