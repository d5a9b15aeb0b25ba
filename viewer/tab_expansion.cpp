#include "viewer/tab_expansion.h"

#include <cstring>

#include "platform/byte_search.h"
#include "viewer/document_bytes.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace loader {
namespace {

// The spaces a tab at each column of a line gives, for one tab size: a table, so that the
// expansion of the loader's lines needs no division.
struct TabSpaces {
    std::size_t tabSize = 0;  // 0: not filled yet
    std::size_t spaces[kReadChars] = {};
};
TabSpaces tabSpaces;

const std::size_t* TabSpacesFor(std::size_t tabSize) {
    if (tabSpaces.tabSize != tabSize) {
        for (std::size_t column = 0; column < kReadChars; ++column) {
            tabSpaces.spaces[column] = tabSize - column % tabSize;
        }
        tabSpaces.tabSize = tabSize;
    }
    return tabSpaces.spaces;
}

// How the expansion moves its bytes: the run of characters before the next tab or NUL, and a tab's
// spaces. Narrow touches nothing outside the characters and the room.
struct Narrow {
    // Copies the characters of source[0, left) before its first tab or NUL, at most room of them;
    // gives their count.
    static std::size_t CopyRun(char* destination, const char* source, std::size_t left, std::size_t room) {
        std::size_t run = BytesFindEither(source, left, kTab, '\0');
        if (run > room) run = room;
        std::memcpy(destination, source, run);
        return run;
    }
    static void Spaces(char* destination, std::size_t count) { std::memset(destination, ' ', count); }
};

#if defined(__SSE2__)
// 16 bytes at a time, for characters with no NUL among them: each load reads up to 15 bytes past
// the characters, each store writes up to 15 bytes past the room, and a tab's spaces (16 at most)
// are one store.
struct Wide {
    static std::size_t CopyRun(char* destination, const char* source, std::size_t left, std::size_t room) {
        const __m128i tab = _mm_set1_epi8(static_cast<char>(kTab));
        std::size_t copied = 0;
        for (;;) {
            const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + copied));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(destination + copied), chunk);
            const std::size_t rest = left - copied;
            auto stops = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(chunk, tab)));
            if (rest < 16) stops &= (1u << rest) - 1;
            if (stops != 0) return copied + static_cast<std::size_t>(__builtin_ctz(stops));
            if (rest <= 16) return left;
            copied += 16;
            if (copied >= room) return copied;  // the caller cuts it to the room
        }
    }
    static void Spaces(char* destination, std::size_t) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(destination), _mm_set1_epi8(' '));
    }
};
#endif

template <typename Moves>
std::size_t Expand(char* destination, std::size_t room, const char* source, std::size_t sourceLength,
                   std::size_t tabSize) {
    // Columns past the table's, only in an ExpandTabs into more than a line buffer, are worked out.
    const std::size_t* const spacesAt = TabSpacesFor(tabSize);
    const auto spacesFor = [spacesAt, tabSize](std::size_t column) {
        return column < kReadChars ? spacesAt[column] : tabSize - column % tabSize;
    };
    std::size_t written = 0;
    std::size_t read = 0;
    while (read < sourceLength && written < room) {
        std::size_t run = Moves::CopyRun(destination + written, source + read, sourceLength - read, room - written);
        if (run > room - written) run = room - written;
        written += run;
        read += run;
        if (read == sourceLength || source[read] != kTab || written == room) break;
        std::size_t spaces = spacesFor(written);
        if (spaces > room - written) spaces = room - written;  // a line whose tabs take it past the room is cut
        Moves::Spaces(destination + written, spaces);
        written += spaces;
        ++read;
    }
    destination[written] = '\0';
    return written;
}

}  // namespace

std::size_t ExpandTabsCounted(char* destination, std::size_t destinationBytes, const char* source,
                              std::size_t sourceLength, int tabSize, bool wide) {
    if (destinationBytes == 0) return 0;
    const std::size_t room = destinationBytes - 1;  // characters that fit before the NUL
    const std::size_t stop = tabSize < 1 ? 1 : static_cast<std::size_t>(tabSize);
#if defined(__SSE2__)
    if (wide && WideExpansionFor(tabSize)) return Expand<Wide>(destination, room, source, sourceLength, stop);
#else
    (void)wide;
#endif
    return Expand<Narrow>(destination, room, source, sourceLength, stop);
}

}  // namespace loader

void ExpandTabs(char* destination, const char* source, int tabSize, std::size_t destinationBytes) {
    loader::ExpandTabsCounted(destination, destinationBytes, source, std::strlen(source), tabSize, false);
}
