// The cost of each scroll command on a long document (100,000 generated lines of 0 to 120
// characters) in an 80 by 25 view on the headless platform: the driver's stores into emulated text
// memory and the walks along the line list, with nothing presented.
//
// Line and page moves bounce between the document's ends, column moves between column 0 and a
// column past every line's end, so every timed call does a real move; Home and End alternate, so
// each of them redraws the whole view.
//
// Usage: scroll_bench [--summary] [Google Benchmark flags]
// --summary prints one line per command for the bench script: "name ns-per-call target met|not-met",
// the target being a key's whole budget in the presenter bench (200 us), which a command must not
// come near.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "support/headless.h"
#include "support/linked_document.h"
#include "viewer/app.h"
#include "viewer/scroll_view.h"

namespace {
using enum ScrollCommand;

constexpr int kLineCount = 100000;
constexpr int kLongestLine = 120;
constexpr double kTargetNs = 200000;

std::vector<std::string> MakeTexts() {
    std::mt19937 random(7);
    std::uniform_int_distribution<int> length(0, kLongestLine);
    std::uniform_int_distribution<int> glyph(32, 254);
    std::vector<std::string> texts(kLineCount);
    for (std::string& text : texts) {
        text.resize(static_cast<std::size_t>(length(random)));
        for (char& c : text) c = static_cast<char>(glyph(random));
    }
    return texts;
}

LinkedDocument& Document() {
    static LinkedDocument doc(MakeTexts());
    return doc;
}

ScrollView* OpenView() {
    PlatStartHeadless();
    ScrSetMode(3, 25);
    ScrSetAttribute(AppLayout().textAttribute);
    LinkedDocument& doc = Document();
    const Rect rect = AppLayout().viewRect;
    static ScrollView* view = nullptr;
    if (view == nullptr) view = CreateScrollView(rect, FirstLine(doc), LastLine(doc));
    *view = ScrollView{rect, FirstLine(doc), nullptr, FirstLine(doc), LastLine(doc), 0};
    ApplyScrollCommand(view, Redraw);
    return view;
}

// Moves forward until the guard's condition holds, then backward, and so on.
void Bounce(benchmark::State& state, ScrollCommand forward, ScrollCommand backward, bool (*atFarEnd)(const ScrollView&),
            bool (*atNearEnd)(const ScrollView&)) {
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

// Whether the run gave no figure: Google Benchmark 1.8 turned its error_occurred into skipped.
template <typename BenchmarkRun>
bool RunGaveNoFigure(const BenchmarkRun& run) {
    if constexpr (requires { run.skipped; }) {
        return static_cast<int>(run.skipped) != 0;
    } else {
        return run.error_occurred;
    }
}

// The bench script's lines: each command's mean time per call against the target.
class SummaryReporter : public benchmark::BenchmarkReporter {
public:
    bool ReportContext(const Context&) override { return true; }
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (RunGaveNoFigure(run)) continue;
            const double ns = run.GetAdjustedRealTime();  // in the default unit, nanoseconds
            std::string name = run.benchmark_name();
            if (name.rfind("BM_", 0) == 0) name.erase(0, 3);
            std::printf("scroll.%s_ns %.0f <=%.0f %s\n", name.c_str(), ns, kTargetNs,
                        ns <= kTargetNs ? "met" : "not-met");
        }
    }
};

}  // namespace

int main(int argc, char** argv) {
    bool summary = false;
    int kept = 0;
    for (int i = 0; i < argc; ++i) {
        if (i > 0 && std::strcmp(argv[i], "--summary") == 0) {
            summary = true;
        } else {
            argv[kept++] = argv[i];
        }
    }
    argc = kept;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    if (summary) {
        SummaryReporter reporter;
        benchmark::RunSpecifiedBenchmarks(&reporter);
    } else {
        benchmark::RunSpecifiedBenchmarks();
    }
    benchmark::Shutdown();
    return 0;
}
