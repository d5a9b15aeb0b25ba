/*
 * Checks the table of logo lines without drawing anything: first its raw shape, then the
 * characters each logo may hold, then how the two overlap on screen. The shape test walks the
 * table by one index, while the others go through the separate views of the wide and the sweep
 * logo. Columns count from 1 and rows follow from the line index, so both logos start on row 2.
 */
#include "intro/logos.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {
struct LineShape {
    std::size_t length;
    std::size_t leadingBlanks;
};

// The whole table in its order: the wide logo's 13 lines, then the sweep logo's 11.
constexpr LineShape kShapes[kLogoLineCount] = {
    {65, 13}, {77, 1}, {74, 4}, {74, 4}, {75, 3}, {74, 4}, {74, 4}, {75, 3}, {75, 3}, {75, 2}, {77, 1}, {66, 10},
    {30, 24}, {39, 1}, {41, 1}, {42, 1}, {42, 1}, {42, 1}, {42, 1}, {42, 1}, {42, 1}, {42, 1}, {41, 1}, {40, 0},
};

constexpr int kWideColumn = 2;
constexpr int kSweepColumn = 20;
// Lower-case letters are missing here because the test accepts them separately, as the signature.
constexpr char kWideArt[] = "_/\\|:.<=>";
constexpr char kSweepArt[] = "$.'`^ads&%";

bool IsLowerCaseLetter(char c) { return c >= 'a' && c <= 'z'; }

TEST(LogosTest, EveryLineHasItsLengthAndLeadingBlanks) {
    for (std::size_t i = 0; i < kLogoLineCount; ++i) {
        const std::string line = LogoLines[i];
        EXPECT_EQ(line.size(), kShapes[i].length) << "table line " << i << ": " << line;
        EXPECT_EQ(line.find_first_not_of(' '), kShapes[i].leadingBlanks) << "table line " << i;
        EXPECT_NE(line.back(), ' ') << "table line " << i;
    }
}

TEST(LogosTest, TheWideLogoIsLineArtSignedInLowerCaseOnItsTwelfthLine) {
    for (std::size_t k = 0; k < kWideLogoLineCount; ++k) {
        bool hasSignature = false;
        for (const char c : std::string(WideLogo[k])) {
            if (IsLowerCaseLetter(c)) {
                hasSignature = true;
                EXPECT_EQ(k + 1, 12U) << "a letter outside the signature line: " << WideLogo[k];
            } else {
                EXPECT_TRUE(c == ' ' || std::strchr(kWideArt, c) != nullptr)
                    << "line " << k + 1 << " holds '" << c << "'";
            }
        }
        if (k + 1 == 12) {
            EXPECT_TRUE(hasSignature);
        }
    }
    // Line 13: 24 blanks for the credits, then one closing piece of 6 characters.
    const std::string last = WideLogo[kWideLogoLineCount - 1];
    EXPECT_EQ(last.substr(0, 24), std::string(24, ' '));
    EXPECT_EQ(last.substr(24).find(' '), std::string::npos);
}

TEST(LogosTest, TheSweepLogoIsDollarSignsWithTwoPercentSignsOnlyOnItsLastLine) {
    for (std::size_t k = 0; k < kSweepLogoLineCount; ++k) {
        const std::string line = SweepLogo[k];
        int percentSigns = 0;
        for (const char c : line) {
            EXPECT_TRUE(c == ' ' || std::strchr(kSweepArt, c) != nullptr) << "line " << k + 1 << " holds '" << c << "'";
            if (c == '%') ++percentSigns;
        }
        EXPECT_EQ(percentSigns, k + 1 == kSweepLogoLineCount ? 2 : 0) << "line " << k + 1;
    }
}

TEST(LogosTest, TheWideLogoCoversEveryCellOfTheSweepLogoAndNoLineWraps) {
    for (std::size_t k = 0; k < kSweepLogoLineCount; ++k) {  // both logos: line k + 1 on row k + 2
        // The last column is the start plus the length minus 1: the longest sweep line, 42
        // characters, ends in column 20 + 42 - 1 = 61.
        const std::size_t sweepEnd = kSweepColumn + std::strlen(SweepLogo[k]) - 1;
        const std::size_t wideEnd = kWideColumn + std::strlen(WideLogo[k]) - 1;
        EXPECT_GE(wideEnd, 61U) << "row " << k + 2;
        EXPECT_GE(wideEnd, sweepEnd) << "row " << k + 2;
        EXPECT_LE(sweepEnd, 78U) << "row " << k + 2;
    }
    for (std::size_t k = 0; k < kWideLogoLineCount; ++k) {
        // The longest wide line, 77 characters, ends in column 2 + 77 - 1 = 78, short of the 80th.
        EXPECT_LE(kWideColumn + std::strlen(WideLogo[k]) - 1, 78U) << "row " << k + 2;
    }
}
}  // namespace
