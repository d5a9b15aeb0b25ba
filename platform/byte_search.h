#pragma once
// The search for the first of two (or four) byte values in a range: 16 bytes at a time where the
// processor has SSE2, a byte at a time elsewhere and for ranges under 16 bytes. Nothing outside the
// range is ever read. The file layer finds line ends with it, the viewer's loader line ends, carriage
// returns, NULs and tabs.
//
// Kept in a header so each caller's loop gets it inlined: lines are short, and a call per search
// costs as much as the search.
#include <cstddef>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace byte_search {
// The index of the first byte in bytes[0, count) that matches: Sixteen gives the matches among 16
// bytes as a bit mask, One tells of one byte. 16 bytes at a time where the processor has SSE2, the
// last step through the 16 bytes that end at count without the ones already looked at; a byte at
// a time elsewhere and for ranges under 16 bytes.
template <typename Sixteen, typename One>
inline std::size_t FindFirst(const void* bytes, std::size_t count, [[maybe_unused]] Sixteen sixteen, One one) {
    const auto* at = static_cast<const unsigned char*>(bytes);
#if defined(__SSE2__)
    if (count >= 16) {
        const auto matches = [sixteen](const unsigned char* from) {
            return sixteen(_mm_loadu_si128(reinterpret_cast<const __m128i*>(from)));
        };
        std::size_t offset = 0;
        for (; offset + 16 <= count; offset += 16) {
            const unsigned bits = matches(at + offset);
            if (bits != 0) return offset + static_cast<std::size_t>(__builtin_ctz(bits));
        }
        if (offset == count) return count;
        const std::size_t last = count - 16;
        const unsigned bits = matches(at + last) >> (offset - last);
        return bits != 0 ? offset + static_cast<std::size_t>(__builtin_ctz(bits)) : count;
    }
#endif
    for (std::size_t i = 0; i < count; ++i) {
        if (one(at[i])) return i;
    }
    return count;
}

#if defined(__SSE2__)
inline unsigned MaskOf(__m128i hits) { return static_cast<unsigned>(_mm_movemask_epi8(hits)); }
#endif
}  // namespace byte_search

// The index of the first byte in bytes[0, count) that is first or second; count when there is
// none.
inline std::size_t BytesFindEither(const void* bytes, std::size_t count, unsigned char first, unsigned char second) {
#if defined(__SSE2__)
    const __m128i firsts = _mm_set1_epi8(static_cast<char>(first));
    const __m128i seconds = _mm_set1_epi8(static_cast<char>(second));
    const auto sixteen = [firsts, seconds](__m128i chunk) {
        return byte_search::MaskOf(_mm_or_si128(_mm_cmpeq_epi8(chunk, firsts), _mm_cmpeq_epi8(chunk, seconds)));
    };
#else
    const int sixteen = 0;
#endif
    return byte_search::FindFirst(bytes, count, sixteen,
                                  [first, second](unsigned char byte) { return byte == first || byte == second; });
}

// The index of the first byte in bytes[0, count) that is one of the four values; count when there
// is none.
inline std::size_t BytesFindAnyOfFour(const void* bytes, std::size_t count, const unsigned char (&values)[4]) {
#if defined(__SSE2__)
    const __m128i v0 = _mm_set1_epi8(static_cast<char>(values[0]));
    const __m128i v1 = _mm_set1_epi8(static_cast<char>(values[1]));
    const __m128i v2 = _mm_set1_epi8(static_cast<char>(values[2]));
    const __m128i v3 = _mm_set1_epi8(static_cast<char>(values[3]));
    const auto sixteen = [v0, v1, v2, v3](__m128i chunk) {
        return byte_search::MaskOf(_mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(chunk, v0), _mm_cmpeq_epi8(chunk, v1)),
                                                _mm_or_si128(_mm_cmpeq_epi8(chunk, v2), _mm_cmpeq_epi8(chunk, v3))));
    };
#else
    const int sixteen = 0;
#endif
    return byte_search::FindFirst(bytes, count, sixteen, [&values](unsigned char byte) {
        return byte == values[0] || byte == values[1] || byte == values[2] || byte == values[3];
    });
}

// The index of the first byte in bytes[0, count) below limit (1 to 128); count when there is none.
// One compare a byte where the values looked for are the low control codes.
inline std::size_t BytesFindBelow(const void* bytes, std::size_t count, unsigned char limit) {
#if defined(__SSE2__)
    const __m128i highest = _mm_set1_epi8(static_cast<char>(limit - 1));
    // A byte is below limit where it is its own minimum with limit - 1.
    const auto sixteen = [highest](__m128i chunk) {
        return byte_search::MaskOf(_mm_cmpeq_epi8(_mm_min_epu8(chunk, highest), chunk));
    };
#else
    const int sixteen = 0;
#endif
    return byte_search::FindFirst(bytes, count, sixteen, [limit](unsigned char byte) { return byte < limit; });
}
