#pragma once
// The search for the first of two byte values in a range: 16 bytes at a time where the processor
// has SSE2, a byte at a time elsewhere and for ranges under 16 bytes. Nothing outside the range
// is ever read. The file layer finds line ends with it, the viewer's loader NULs and tabs.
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
