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

// The index of the first byte in bytes[0, count) that is first or second; count when there is
// none.
inline std::size_t BytesFindEither(const void* bytes, std::size_t count, unsigned char first,
                                   unsigned char second) {
    const auto* at = static_cast<const unsigned char*>(bytes);
#if defined(__SSE2__)
    if (count >= 16) {
        const __m128i firsts = _mm_set1_epi8(static_cast<char>(first));
        const __m128i seconds = _mm_set1_epi8(static_cast<char>(second));
        const auto matches = [firsts, seconds](const unsigned char* sixteen) {
            const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(sixteen));
            const __m128i hits =
                _mm_or_si128(_mm_cmpeq_epi8(chunk, firsts), _mm_cmpeq_epi8(chunk, seconds));
            return static_cast<unsigned>(_mm_movemask_epi8(hits));
        };
        std::size_t offset = 0;
        for (; offset + 16 <= count; offset += 16) {
            const unsigned bits = matches(at + offset);
            if (bits != 0) return offset + static_cast<std::size_t>(__builtin_ctz(bits));
        }
        if (offset == count) return count;
        // The rest through the 16 bytes that end at count, without the ones already looked at.
        const std::size_t last = count - 16;
        const unsigned bits = matches(at + last) >> (offset - last);
        return bits != 0 ? offset + static_cast<std::size_t>(__builtin_ctz(bits)) : count;
    }
#endif
    for (std::size_t i = 0; i < count; ++i) {
        if (at[i] == first || at[i] == second) return i;
    }
    return count;
}

// The index of the first byte in bytes[0, count) that is one of the four values; count when there
// is none.
inline std::size_t BytesFindAnyOfFour(const void* bytes, std::size_t count, const unsigned char (&values)[4]) {
    const auto* at = static_cast<const unsigned char*>(bytes);
#if defined(__SSE2__)
    if (count >= 16) {
        const __m128i v0 = _mm_set1_epi8(static_cast<char>(values[0]));
        const __m128i v1 = _mm_set1_epi8(static_cast<char>(values[1]));
        const __m128i v2 = _mm_set1_epi8(static_cast<char>(values[2]));
        const __m128i v3 = _mm_set1_epi8(static_cast<char>(values[3]));
        const auto matches = [v0, v1, v2, v3](const unsigned char* sixteen) {
            const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(sixteen));
            const __m128i hits = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(chunk, v0), _mm_cmpeq_epi8(chunk, v1)),
                                              _mm_or_si128(_mm_cmpeq_epi8(chunk, v2), _mm_cmpeq_epi8(chunk, v3)));
            return static_cast<unsigned>(_mm_movemask_epi8(hits));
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
        if (at[i] == values[0] || at[i] == values[1] || at[i] == values[2] || at[i] == values[3]) return i;
    }
    return count;
}

// The index of the first byte in bytes[0, count) below limit (1 to 128); count when there is none.
// One compare a byte where the values looked for are the low control codes.
inline std::size_t BytesFindBelow(const void* bytes, std::size_t count, unsigned char limit) {
    const auto* at = static_cast<const unsigned char*>(bytes);
#if defined(__SSE2__)
    if (count >= 16) {
        const __m128i highest = _mm_set1_epi8(static_cast<char>(limit - 1));
        const auto matches = [highest](const unsigned char* sixteen) {
            const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(sixteen));
            // A byte is below limit where it is its own minimum with limit - 1.
            return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(chunk, highest), chunk)));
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
        if (at[i] < limit) return i;
    }
    return count;
}
