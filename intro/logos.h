#pragma once
// The show's two pieces of text art, in one table of NUL-terminated lines: the 13 lines of the wide
// line-art logo first, then the 11 lines of the dollar-sign logo that the sweep lights up.
#include <cstddef>

constexpr std::size_t kWideLogoLineCount = 13;
constexpr std::size_t kSweepLogoLineCount = 11;
constexpr std::size_t kLogoLineCount = kWideLogoLineCount + kSweepLogoLineCount;

extern const char* const LogoLines[kLogoLineCount];

// WideLogo[k - 1] is line k of the wide logo, drawn at column 2, row k + 1.
inline constexpr const char* const* WideLogo = LogoLines;
// SweepLogo[k - 1] is line k of the sweep logo, drawn at column 20, row k + 1.
inline constexpr const char* const* SweepLogo = LogoLines + kWideLogoLineCount;
