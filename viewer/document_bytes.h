#pragma once
// The bytes the loader looks for in the file as stored, and the most one read takes.
#include <cstddef>

#include "viewer/document.h"

namespace loader {
constexpr std::size_t kReadChars = kDocumentLineBytes - 1;  // characters one read takes at most
constexpr unsigned char kLineFeed = 10;
constexpr unsigned char kCarriageReturn = 13;
constexpr unsigned char kTab = 9;
constexpr unsigned char kEndOfFile = 26;  // Ctrl-Z: the file is read as stored and ends at the first
}  // namespace loader
