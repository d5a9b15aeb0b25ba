// The cost of each scroll command on a long document (100,000 generated lines of 0 to 120
// characters) in an 80 by 25 view on the headless platform: the driver's stores into emulated text
// memory and the walks along the line list, with nothing presented.
//
// Line and page moves bounce between the document's ends, column moves between column 0 and a
// column past every line's end, so every timed call does a real move; Home and End alternate, so
// each of them redraws the whole view.
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "platform/host/headless.h"
#include "viewer/scroll_view.h"

namespace {

constexpr int kLineCount = 100000;
constexpr int kLongestLine = 120;
constexpr Rect kViewRect{2, 0, 23, 78};

struct BenchDocument {
    std::vector<std::string> texts;
    std::vector<TextLine> lines;
};

BenchDocument& Document() {
    static BenchDocument doc = [] {
        BenchDocument built;
        std::mt19937 random(7);
        std::uniform_int_distribution<int> length(0, kLongestLine);
        std::uniform_int_distribution<int> glyph(32, 254);
        built.texts.resize(kLineCount);
        for (std::string& text : built.texts) {
            text.resize(static_cast<std::size_t>(length(random)));
            for (char& c : text) c = static_cast<char>(glyph(random));
        }
        built.lines.resize(kLineCount);
        for (std::size_t i = 0; i < built.lines.size(); ++i) {
            built.lines[i].text = built.texts[i].data();
            if (i > 0) built.lines[i].prev = &built.lines[i - 1];
            if (i + 1 < built.lines.size()) built.lines[i].next = &built.lines[i + 1];
        }
        return built;
    }();
    return doc;
}

ScrollView* OpenView() {
    PlatStartHeadless();
    ScrSetMode(3, 25);
    ScrSetAttribute(3);
    BenchDocument& doc = Document();
    static ScrollView* view = nullptr;
    if (view == nullptr) view = CreateScrollView(kViewRect, &doc.lines.front(), &doc.lines.back());
    *view = ScrollView{kViewRect, &doc.lines.front(), nullptr, &doc.lines.front(), &doc.lines.back(), 0};
    ApplyScrollCommand(view, Redraw);
    return view;
}

// Moves forward until the guard's condition holds, then backward, and so on.
void Bounce(benchmark::State& state, ScrollCommand forward, ScrollCommand backward,
            bool (*atFarEnd)(const ScrollView&), bool (*atNearEnd)(const ScrollView&)) {
    ScrollView* view = OpenView();
    bool goingForward = true;
    for (auto _ : state) {
        if (goingForward && atFarEnd(*view)) goingForward = false;
        if (!goingForward && atNearEnd(*view)) goingForward = true;
        ApplyScrollCommand(view, goingForward ? forward : backward);
        benchmark::ClobberMemory();
    }
}

bool AtLastLine(const ScrollView& view) { return view.bottomLine->next == nullptr; }
bool AtFirstLine(const ScrollView& view) { return view.topLine->prev == nullptr; }
bool PastEveryLine(const ScrollView& view) { return view.columnOffset > kLongestLine + 10; }
bool AtColumnZero(const ScrollView& view) { return view.columnOffset == 0; }

void BM_LineDownUp(benchmark::State& state) { Bounce(state, LineDown, LineUp, AtLastLine, AtFirstLine); }
void BM_PageDownUp(benchmark::State& state) { Bounce(state, PageDown, PageUp, AtLastLine, AtFirstLine); }
void BM_ColumnRightLeft(benchmark::State& state) {
    Bounce(state, ColumnRight, ColumnLeft, PastEveryLine, AtColumnZero);
}

void BM_HomeEnd(benchmark::State& state) {
    ScrollView* view = OpenView();
    bool end = true;
    for (auto _ : state) {
        ApplyScrollCommand(view, end ? End : Home);
        end = !end;
        benchmark::ClobberMemory();
    }
}

void BM_Redraw(benchmark::State& state) {
    ScrollView* view = OpenView();
    for (auto _ : state) {
        ApplyScrollCommand(view, Redraw);
        benchmark::ClobberMemory();
    }
}

// A refused move: the guard alone.
void BM_GuardedLineUp(benchmark::State& state) {
    ScrollView* view = OpenView();
    for (auto _ : state) {
        ApplyScrollCommand(view, LineUp);
        benchmark::ClobberMemory();
    }
}

BENCHMARK(BM_LineDownUp);
BENCHMARK(BM_PageDownUp);
BENCHMARK(BM_ColumnRightLeft);
BENCHMARK(BM_HomeEnd);
BENCHMARK(BM_Redraw);
BENCHMARK(BM_GuardedLineUp);

}  // namespace

BENCHMARK_MAIN();
