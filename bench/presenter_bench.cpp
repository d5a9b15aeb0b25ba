// From a key to the end of its frame, in the viewer's layout on a long document: the scroll view's
// command (ApplyScrollCommand) and the presenter's frame for it (PresenterPresent), encoded into a
// buffer that is then dropped, on the headless platform. Prints per command the time of a key
// (p50, p99, max) and the bytes it sends.
//
// The bytes of a line move are weighed against the glyphs of the line it brings into view (their
// UTF-8 bytes, from the column offset on, at most the view's width); those of a page move or an end
// against one full repaint of the view: the same screen painted over a terminal on which every cell
// of the view shows something else.
//
// Frames are encoded as for a terminal with 24-bit colour and synchronized updates (the larger
// frames carry the 16 bytes of update marks), which keeps no line deleted in a scroll region in its
// history; a last figure weighs a line down on a terminal that does (its moved rows painted).
//
// Usage: presenter_bench [--summary]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "host/shared/cp437.h"
#include "host/presenter/presenter.h"
#include "platform/adapter.h"
#include "platform/adapter_testing.h"
#include "support/bench_args.h"
#include "support/headless.h"
#include "support/linked_document.h"
#include "viewer/app.h"
#include "viewer/scroll_view.h"

namespace {
using enum ScrollCommand;

constexpr int kLineCount = 5000;
const Rect kViewRect = AppLayout().viewRect;
constexpr int kRounds = 6;
constexpr double kKeyTargetUs = 200;
constexpr std::size_t kLineMoveTargetBytes = 100;  // besides the new line's glyphs

// Lines of an info file: framed text, block art, rules, plain text, empty lines, a few long ones.
std::vector<std::string> MakeLines() {
    std::mt19937 random(2024);
    const char* words[] = {"release", "quor",  "info",  "greets", "the",      "a",     "of",    "and",
                           "intro",   "group", "music", "code",   "graphics", "party", "board", "node"};
    const unsigned char art[] = {0xB0, 0xB1, 0xB2, 0xDB, 0xDC, 0xDF, 0xDD, 0xDE, 0xFE};
    const auto text = [&](std::size_t length) {
        std::string line;
        while (line.size() < length) {
            line += words[random() % (sizeof words / sizeof words[0])];
            line += ' ';
        }
        line.resize(length);
        return line;
    };
    std::vector<std::string> lines;
    lines.reserve(kLineCount);
    for (int i = 0; i < kLineCount; ++i) {
        std::string line;
        switch (random() % 10) {
            case 0: break;  // empty
            case 1:
            case 2: line = "  \xBA " + text(68) + " \xBA"; break;
            case 3:
            case 4: {
                line.assign(2 + random() % 10, ' ');
                const std::size_t length = 20 + random() % 50;
                while (line.size() < length)
                    line.append(1 + random() % 5, static_cast<char>(art[random() % sizeof art]));
                break;
            }
            case 5: line = "  " + std::string(70, '\xCD'); break;
            case 6: line = text(90 + random() % 40); break;
            default: line = text(random() % 78); break;
        }
        lines.push_back(line);
    }
    return lines;
}

struct Bench {
    LinkedDocument document{MakeLines()};
    ScrollView* view = nullptr;
    std::string sink;              // the frame the presenter wrote last
    bool lineDownPainted = false;  // the terminal's delete line is not used: weigh line moves as pages
};
Bench bench;

void Sink(void*, const char* bytes, std::size_t byteCount) { bench.sink.assign(bytes, byteCount); }

void Open(bool deleteLineMoves) {
    PlatStartHeadless();
    ViewerReset();
    PresenterSetup setup;
    setup.output = {nullptr, Sink};
    setup.trueColour = true;
    setup.synchronizedUpdate = true;
    setup.deleteLineMoves = deleteLineMoves;
    PresenterStart(setup);
    bench.lineDownPainted = !deleteLineMoves;
    // The viewer's own screen: its status bar, the black band below it, the text in cyan.
    ScrSetMode(3, 25);
    ScrHideCursor();
    bench.view = OpenDocumentScreen(FirstLine(bench.document), LastLine(bench.document));
    PresenterPresent();
}

// UTF-8 bytes of a line's glyphs as the view shows them.
std::size_t GlyphBytes(const TextLine* line, std::uint16_t columnOffset) {
    const std::size_t length = std::strlen(line->text);
    std::size_t bytes = 0;
    for (std::size_t i = columnOffset;
         i < length && i < std::size_t{columnOffset} + static_cast<std::size_t>(kViewRect.width); ++i) {
        bytes += std::strlen(Cp437Utf8(static_cast<std::uint8_t>(line->text[i])));
    }
    return bytes;
}

// The bytes of one full repaint of the view: every cell of the view first shows something else,
// then the screen as it is now is presented again.
std::size_t ViewRepaintBytes() {
    AdapterState& adapter = VgaStateForTests();
    std::vector<std::uint8_t> saved(adapter.colourText, adapter.colourText + sizeof adapter.colourText);
    for (int row = kViewRect.top; row < kViewRect.top + kViewRect.height; ++row) {
        for (int column = 0; column < kViewRect.width; ++column) {
            const std::size_t cell = static_cast<std::size_t>(row * 80 + column);
            adapter.colourText[cell * 2] = 0xB1;
            adapter.colourText[cell * 2 + 1] = 0x4E;
        }
    }
    PresenterPresent();
    std::copy(saved.begin(), saved.end(), VgaStateForTests().colourText);
    bench.sink.clear();
    PresenterPresent();
    return bench.sink.size();
}

struct CommandFigures {
    const char* name = "";
    std::vector<double> keyUs;
    std::size_t keys = 0;
    std::size_t bytes = 0;
    std::size_t largestFrame = 0;
    long worstOverGlyphs = -1000000;  // line moves: bytes less the new line's glyph bytes, worst key
    double worstOverRepaint = 0;      // page moves and ends: bytes per full repaint of the view, worst key
};

bool Refused(ScrollCommand command) {
    const ScrollView& view = *bench.view;
    switch (command) {
        case LineUp:
        case PageUp: return view.topLine->prev == nullptr;
        case LineDown:
        case PageDown: return view.bottomLine->next == nullptr;
        case ColumnLeft: return view.columnOffset == 0;
        case Home: return view.topLine->prev == nullptr && view.columnOffset == 0;
        case End: return view.bottomLine->next == nullptr && view.columnOffset == 0;
        default: return false;
    }
}

void Press(ScrollCommand command, CommandFigures& figures) {
    if (Refused(command)) return;
    bench.sink.clear();
    const auto start = std::chrono::steady_clock::now();
    ApplyScrollCommand(bench.view, command);
    PresenterPresent();
    const auto end = std::chrono::steady_clock::now();
    figures.keyUs.push_back(std::chrono::duration<double, std::micro>(end - start).count());
    const std::size_t bytes = bench.sink.size();
    ++figures.keys;
    figures.bytes += bytes;
    figures.largestFrame = std::max(figures.largestFrame, bytes);
    if (command == LineDown || command == LineUp) {
        const TextLine* line = command == LineDown ? bench.view->bottomLine : bench.view->topLine;
        const long over = static_cast<long>(bytes) - static_cast<long>(GlyphBytes(line, bench.view->columnOffset));
        figures.worstOverGlyphs = std::max(figures.worstOverGlyphs, over);
    }
    if (command == PageDown || command == PageUp || command == Home || command == End ||
        (command == LineDown && bench.lineDownPainted)) {
        const double ratio = static_cast<double>(bytes) / static_cast<double>(ViewRepaintBytes());
        figures.worstOverRepaint = std::max(figures.worstOverRepaint, ratio);
    }
}

// Every command but Redraw, in the order of their codes.
constexpr ScrollCommand kMoves[] = {LineUp, LineDown, ColumnLeft, ColumnRight, PageUp, PageDown, Home, End};

std::size_t Index(ScrollCommand command) { return static_cast<std::size_t>(command); }

double Percentile(std::vector<double> values, double fraction) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const auto index = static_cast<std::size_t>(fraction * static_cast<double>(values.size() - 1) + 0.5);
    return values[index];
}

void Line(bool summary, const std::string& name, double value, const char* format, const std::string& target,
          bool met) {
    char number[32];
    std::snprintf(number, sizeof number, format, value);
    if (summary) {
        std::printf("%s %s %s %s\n", name.c_str(), number, target.c_str(), met ? "met" : "not-met");
    } else {
        std::printf("  %-46s %10s   target %-8s %s\n", name.c_str(), number, target.c_str(), met ? "met" : "NOT MET");
    }
}

}  // namespace

int main(int argc, char** argv) {
    const bool summary = ParseBenchArgs(argc, argv).summary;
    Open(true);

    CommandFigures figures[9];
    const char* names[9] = {"redraw", "lineup",   "linedown", "columnleft", "columnright",
                            "pageup", "pagedown", "home",     "end"};
    for (int i = 0; i < 9; ++i) figures[i].name = names[i];
    const auto press = [&](ScrollCommand command, int times) {
        for (int i = 0; i < times; ++i) Press(command, figures[Index(command)]);
    };
    // Each round starts further down the document and walks every command there and back.
    for (int round = 0; round < kRounds; ++round) {
        press(Home, 1);
        press(PageDown, 30 * round);
        press(LineDown, 400);
        press(LineUp, 400);
        press(ColumnRight, 60);
        press(ColumnLeft, 60);
        press(PageDown, 60);
        press(PageUp, 60);
        for (int i = 0; i < 20; ++i) {
            press(End, 1);
            press(LineUp, 5);
            press(Home, 1);
            press(LineDown, 5);
        }
        press(End, 1);
        press(PageUp, 3);
        press(PageDown, 3);
    }

    std::vector<double> all;
    if (!summary) {
        std::printf("%d lines, 80x25, view rows 2-24 columns 0-77; %d rounds\n\n", kLineCount, kRounds);
        std::printf("  %-12s %6s %9s %9s %9s %11s %11s\n", "command", "keys", "p50 us", "p99 us", "max us", "bytes/key",
                    "max bytes");
    }
    for (const ScrollCommand command : kMoves) {
        const CommandFigures& f = figures[Index(command)];
        all.insert(all.end(), f.keyUs.begin(), f.keyUs.end());
        if (!summary) {
            std::printf("  %-12s %6zu %9.1f %9.1f %9.1f %11.0f %11zu\n", f.name, f.keys, Percentile(f.keyUs, 0.5),
                        Percentile(f.keyUs, 0.99), Percentile(f.keyUs, 1.0),
                        static_cast<double>(f.bytes) / static_cast<double>(std::max<std::size_t>(1, f.keys)),
                        f.largestFrame);
        }
    }
    if (!summary) std::printf("\n");

    char target[32];
    std::snprintf(target, sizeof target, "<=%.0f", kKeyTargetUs);
    const double p99 = Percentile(all, 0.99);
    Line(summary, "presenter_key_p99_us", p99, "%.1f", target, p99 <= kKeyTargetUs);
    for (const ScrollCommand command : kMoves) {
        const double commandP99 = Percentile(figures[Index(command)].keyUs, 0.99);
        Line(summary, std::string("presenter_") + figures[Index(command)].name + "_p99_us", commandP99, "%.1f", target,
             commandP99 <= kKeyTargetUs);
    }
    std::snprintf(target, sizeof target, "<=%zu", kLineMoveTargetBytes);
    for (const ScrollCommand command : {LineDown, LineUp}) {
        const double over = static_cast<double>(figures[Index(command)].worstOverGlyphs);
        Line(summary, std::string("presenter_") + figures[Index(command)].name + "_bytes_beyond_glyphs_max", over,
             "%.0f", target, over <= static_cast<double>(kLineMoveTargetBytes));
    }
    for (const ScrollCommand command : {PageDown, End}) {
        const double ratio = figures[Index(command)].worstOverRepaint;
        Line(summary, std::string("presenter_") + figures[Index(command)].name + "_bytes_per_view_repaint_max", ratio,
             "%.2f", "<=1.00", ratio <= 1.0);
    }

    // Where delete line would put lines into the terminal's history (GNU screen, alacritty, terminals
    // not known), a line down paints the rows it moves: its bytes against a repaint of the view.
    Open(false);
    CommandFigures painted;
    painted.name = "linedown_painted";
    for (int round = 0; round < kRounds; ++round) {
        Press(Home, painted);
        for (int i = 0; i < 30 * round; ++i) Press(PageDown, painted);
        painted.worstOverRepaint = 0;
        for (int i = 0; i < 100; ++i) Press(LineDown, painted);
    }
    if (!summary) {
        std::printf("  line down, moved rows painted: %.0f bytes a key on average, %zu at most\n",
                    static_cast<double>(painted.bytes) / static_cast<double>(std::max<std::size_t>(1, painted.keys)),
                    painted.largestFrame);
    }
    Line(summary, "presenter_linedown_painted_bytes_per_view_repaint_max", painted.worstOverRepaint, "%.2f", "<=1.00",
         painted.worstOverRepaint <= 1.0);
    return 0;
}
