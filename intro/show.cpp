#include "intro/show.h"

#include "intro/fader.h"
#include "intro/logos.h"
#include "platform/console.h"
#include "platform/heap.h"

namespace {
constexpr int kBlack = 0;
constexpr int kGreen = 2;
constexpr int kLightGrey = 7;
constexpr int kDarkGrey = 8;
constexpr int kLightGreen = 10;
constexpr int kWhite = 15;

constexpr std::int16_t kSweepColumn = 20;
constexpr std::int16_t kSweepFirstRow = 2;
constexpr int kWideColumn = 2;
constexpr int kWideFirstRow = 2;
constexpr int kCreditsColumn = 3;
constexpr int kCreditsRow = 14;

// The sweep has no clock: its pace comes only from the number of writes. Each pass repeats every
// write fewer times than the one before: 40, then the count divided by 1.2 and truncated, while the
// count stays above 0.05 (so down to 1).
constexpr std::int16_t kFirstRepeatCount = 40;
constexpr double kRepeatDivisor = 1.2;
constexpr double kLastRepeatBound = 0.05;

struct CreditsPiece {
    const char* text = nullptr;
    int colour = kGreen;
};

constexpr CreditsPiece kCredits[] = {
    {"c", kLightGreen}, {"oded ", kGreen}, {"b", kLightGreen}, {"y ", kGreen}, {"Z", kLightGreen}, {"orvak   ", kGreen},
};

void WriteRepeated(std::int16_t column, std::int16_t row, const char* text, std::int16_t repeat,
                   const int (&colours)[3]) {
    for (const int colour : colours) {
        for (int i = 0; i < repeat; ++i) {
            ConGotoXY(column, row);
            ConSetTextColor(colour);
            ConWrite("%s", text);
        }
    }
}

// Row k + 1 comes up through the light colours before row k goes down through the dim ones, so the
// lit line moves down one row at a time and every row ends the pass in black.
void SweepPass(std::int16_t repeat) {
    const auto row = [](std::size_t line) { return static_cast<std::int16_t>(kSweepFirstRow + line); };
    SweepLightLine(kSweepColumn, row(0), SweepLogo[0], repeat);
    for (std::size_t line = 1; line < kSweepLogoLineCount; ++line) {
        SweepLightLine(kSweepColumn, row(line), SweepLogo[line], repeat);
        SweepDimLine(kSweepColumn, row(line - 1), SweepLogo[line - 1], repeat);
    }
    SweepDimLine(kSweepColumn, row(kSweepLogoLineCount - 1), SweepLogo[kSweepLogoLineCount - 1], repeat);
}
}  // namespace

void SweepLightLine(std::int16_t column, std::int16_t row, const char* text, std::int16_t repeat) {
    WriteRepeated(column, row, text, repeat, {kDarkGrey, kLightGrey, kWhite});
}

void SweepDimLine(std::int16_t column, std::int16_t row, const char* text, std::int16_t repeat) {
    WriteRepeated(column, row, text, repeat, {kLightGrey, kDarkGrey, kBlack});
}

void RunSweep() {
    std::int16_t repeat = kFirstRepeatCount;
    while (repeat > kLastRepeatBound) {
        SweepPass(repeat);
        repeat = static_cast<std::int16_t>(repeat / kRepeatDivisor);
    }
}

void WriteCredits() {
    ConSetCursorShape(2);
    ConGotoXY(kCreditsColumn, kCreditsRow);
    for (const CreditsPiece& piece : kCredits) {
        ConSetTextColor(piece.colour);
        ConWrite(piece.text);
    }
}

void RunIntro() {
    DosFadeOut();
    ConSetCursorShape(0);
    ConClearWindow();
    RunSweep();
    // The palette goes dark before the wide logo is drawn, so it only emerges with the fade-in.
    PlayFade(FadeOut);
    ConSetTextColor(kDarkGrey);
    for (std::size_t line = 0; line < kWideLogoLineCount; ++line) {
        ConGotoXY(kWideColumn, kWideFirstRow + static_cast<int>(line));
        ConWrite("%s", WideLogo[line]);
    }
    PlayFade(FadeIn);
    ConReadKey();
    RestorePalette();
    WriteCredits();
    ConSetCursorShape(0);
}

void IntroReset() {
    MemSetFailureHook(nullptr, nullptr);
    FaderReset();
}
