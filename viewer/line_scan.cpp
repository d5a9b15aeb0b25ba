#include "viewer/line_scan.h"

#include <cstdint>

#include "platform/byte_search.h"
#include "viewer/document_arena.h"
#include "viewer/document_testing.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
// AVX2 where the build targets x86-64 with GCC or clang, asked of the processor when loading.
#if defined(__x86_64__) && defined(__GNUC__)
#define QUOR_LOADER_AVX2 1
#include <cpuid.h>
#include <immintrin.h>
#endif

namespace loader {
namespace {

#if defined(__SSE2__)
// Among the 64 bytes of a group, bit i for byte i: where the line feeds and the carriage returns
// are, and where all the control codes up to Ctrl-Z are (those two, tabs, NULs, Ctrl-Z, the rest).
struct GroupMasks {
    std::uint64_t lineFeeds = 0;
    std::uint64_t carriageReturns = 0;
    std::uint64_t stops = 0;
};

struct Sse2Masks {
    static GroupMasks Of(const char* bytes) {
        const __m128i lineFeed = _mm_set1_epi8(static_cast<char>(kLineFeed));
        const __m128i carriageReturn = _mm_set1_epi8(static_cast<char>(kCarriageReturn));
        const __m128i highestStop = _mm_set1_epi8(static_cast<char>(kEndOfFile));
        const auto bits = [](__m128i hits, int shift) {
            return std::uint64_t{static_cast<unsigned>(_mm_movemask_epi8(hits))} << shift;
        };
        GroupMasks masks;
        for (int part = 0; part < 4; ++part) {
            const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + 16 * part));
            masks.lineFeeds |= bits(_mm_cmpeq_epi8(chunk, lineFeed), 16 * part);
            masks.carriageReturns |= bits(_mm_cmpeq_epi8(chunk, carriageReturn), 16 * part);
            masks.stops |= bits(_mm_cmpeq_epi8(_mm_min_epu8(chunk, highestStop), chunk), 16 * part);
        }
        return masks;
    }
};

#if defined(QUOR_LOADER_AVX2)
// The same 32 bytes at a time, on a processor that has AVX2 (LoadDocument asks it).
struct Avx2Masks {
    __attribute__((target("avx2"))) static GroupMasks Of(const char* bytes) {
        const __m256i lineFeed = _mm256_set1_epi8(static_cast<char>(kLineFeed));
        const __m256i carriageReturn = _mm256_set1_epi8(static_cast<char>(kCarriageReturn));
        const __m256i highestStop = _mm256_set1_epi8(static_cast<char>(kEndOfFile));
        const auto bits = [](__m256i hits, int shift) __attribute__((target("avx2"))) {
            return std::uint64_t{static_cast<unsigned>(_mm256_movemask_epi8(hits))} << shift;
        };
        GroupMasks masks;
        for (int part = 0; part < 2; ++part) {
            const __m256i chunk = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes + 32 * part));
            masks.lineFeeds |= bits(_mm256_cmpeq_epi8(chunk, lineFeed), 32 * part);
            masks.carriageReturns |= bits(_mm256_cmpeq_epi8(chunk, carriageReturn), 32 * part);
            masks.stops |= bits(_mm256_cmpeq_epi8(_mm256_min_epu8(chunk, highestStop), chunk), 32 * part);
        }
        return masks;
    }
};
#endif

enum class Codes { none, tabs, others };

// What the control codes among the bits of stops at group are: none but a carriage return right
// before a line feed, tabs besides, or others (group may be read one byte past its 64).
inline Codes CodesOf(const char* group, std::uint64_t stops) {
    Codes codes = Codes::none;
    for (; stops != 0; stops &= stops - 1) {
        const char* const at = group + __builtin_ctzll(stops);
        const auto byte = static_cast<unsigned char>(at[0]);
        if (byte == kTab) {
            codes = Codes::tabs;
        } else if (byte != kCarriageReturn || static_cast<unsigned char>(at[1]) != kLineFeed) {
            return Codes::others;
        }
    }
    return codes;
}

// Where the scan takes its nodes from, in locals of their own: the spare room, or the current
// node block. Kept in the document's memory whenever the scan calls out or ends.
struct NodeCursor {
    TextLine* next = nullptr;
    TextLine* limit = nullptr;
    bool spare = false;

    void Take() {
        spare = memory.spareNext != memory.spareLimit;
        next = spare ? memory.spareNext : memory.nodes.next;
        limit = spare ? memory.spareLimit : memory.nodes.limit;
    }
    void Give() const { (spare ? memory.spareNext : memory.nodes.next) = next; }
};

// The group scan with the masks of Masks. The byte after the last one read is always there (a
// NUL), so the groups may reach it.
template <typename Masks>
inline UsualLines LoadUsualLinesWith(Source& source, List& list, int tabSize) {
    // The list's tail and the nodes in locals of their own, which the stores of the NULs cannot
    // change.
    TextLine* tail = list.tail;
    NodeCursor nodes;
    nodes.Take();
    char* line = source.next;
    const auto stopAt = [&](UsualLines why) {
        nodes.Give();
        list.tail = tail;
        source.next = line;
        return why;
    };
    bool tabbed = false;             // the line at line has a tab in the groups before
    std::uint64_t returnBefore = 0;  // 1: the last byte of the group before is a carriage return
    for (char* group = line; static_cast<std::size_t>(source.end - group) >= kGroupBytes; group += kGroupBytes) {
        const GroupMasks masks = Masks::Of(group);
        // Bit i: a carriage return stands before byte i.
        const std::uint64_t returnsBefore = (masks.carriageReturns << 1) | returnBefore;
        returnBefore = masks.carriageReturns >> 63;
        // The bits up to the last line feed taken, and those before the line at line in the first group.
        std::uint64_t taken = line > group ? (std::uint64_t{1} << (line - group)) - 1 : 0;
        for (std::uint64_t lineFeeds = masks.lineFeeds & ~taken; lineFeeds != 0; lineFeeds &= lineFeeds - 1) {
            const std::uint64_t lineFeedBit = lineFeeds & (~lineFeeds + 1);
            // Without a branch on it, nor a look at the bytes that the NULs are being stored
            // among: files mix the two line ends.
            const std::uint64_t returnEnd = returnsBefore & ~(taken << 1) & lineFeedBit;
            const std::uint64_t codes = masks.stops & (lineFeedBit - 1) & ~taken & ~(returnEnd >> 1);
            taken = (lineFeedBit << 1) - 1;
            char* const lineFeedAt = group + __builtin_ctzll(lineFeeds);
            char* const textEnd = lineFeedAt - static_cast<int>(returnEnd != 0);
            if (static_cast<std::size_t>(textEnd - line) >= kReadChars) return stopAt(UsualLines::otherLine);
            if (!tabbed && codes == 0) {
                if (nodes.next != nodes.limit) {
                    LinkLine(nodes.next++, list.head, tail, line);
                } else {
                    nodes.Give();
                    const bool appended = AppendLine(list.head, tail, line);
                    nodes.Take();
                    if (!appended) return stopAt(UsualLines::outOfMemory);
                }
                *textEnd = '\0';
            } else {
                if (CodesOf(group, codes) == Codes::others) return stopAt(UsualLines::otherLine);
                const bool wide = source.end - textEnd >= 16;  // the bytes read go on that far
                nodes.Give();
                list.tail = tail;
                const bool appended =
                    AppendExpandedLine(list, line, static_cast<std::size_t>(textEnd - line), tabSize, wide);
                tail = list.tail;
                if (!appended) return stopAt(UsualLines::outOfMemory);
                KeepSpareRoom(line, lineFeedAt + 1);
                nodes.Take();
                tabbed = false;
            }
            line = lineFeedAt + 1;
        }
        // The rest of the group belongs to the line at line, which goes on into the next.
        if (line < group + kGroupBytes) {
            const Codes rest = CodesOf(group, masks.stops & ~taken);
            if (rest == Codes::others) return stopAt(UsualLines::otherLine);
            tabbed = tabbed || rest == Codes::tabs;
        }
        if (group + kGroupBytes - line >= static_cast<std::ptrdiff_t>(kReadChars)) return stopAt(UsualLines::otherLine);
    }
    return stopAt(UsualLines::groupsUsedUp);
}

#if defined(QUOR_LOADER_AVX2)
// The scan with every part of it compiled for AVX2 (flatten takes them all in, the masks too).
__attribute__((target("avx2"), flatten)) UsualLines LoadUsualLinesAvx2(Source& source, List& list, int tabSize) {
    return LoadUsualLinesWith<Avx2Masks>(source, list, tabSize);
}
#endif

UsualLines LoadUsualLinesSse2(Source& source, List& list, int tabSize) {
    return LoadUsualLinesWith<Sse2Masks>(source, list, tabSize);
}

// The scan the loads use (ChosenScan).
struct ScanChoice {
    bool chosen = false;
    UsualLinesScan scan = nullptr;  // none: every line takes the way of the few
};
ScanChoice scanChoice;

// Asked of the processor itself, when first needed: the compiler's own feature check would bring
// in a start-up routine that asks it a dozen questions before main, each a trap to the host under
// a virtual machine.
bool HasAvx2() {
#if defined(QUOR_LOADER_AVX2)
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (__get_cpuid(1, &eax, &ebx, &ecx, &edx) == 0) return false;
    constexpr unsigned kOsSavesRegisters = 1u << 27, kAvx = 1u << 28;
    if ((ecx & (kOsSavesRegisters | kAvx)) != (kOsSavesRegisters | kAvx)) return false;
    unsigned savedLow = 0, savedHigh = 0;  // which register sets the system saves: XMM and YMM both
    __asm__("xgetbv" : "=a"(savedLow), "=d"(savedHigh) : "c"(0));
    if ((savedLow & 0x6u) != 0x6u) return false;
    if (__get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx) == 0) return false;
    return (ebx & (1u << 5)) != 0;
#else
    return false;
#endif
}
#endif

// The bytes a line is looked at for.
inline bool IsLineStop(char byte) {
    const auto value = static_cast<unsigned char>(byte);
    return value == kLineFeed || value == kCarriageReturn || value == kTab || value == 0 || value == kEndOfFile;
}
constexpr unsigned char kLineEnds[4] = {kLineFeed, kCarriageReturn, '\0', kEndOfFile};

}  // namespace

UsualLinesScan ChosenScan([[maybe_unused]] std::size_t blockBytes) {
#if defined(__SSE2__)
    // A small file is scanned in a few microseconds with either: not worth the processor's answer,
    // which takes longer under a virtual machine.
    constexpr std::size_t kAskProcessorBytes = 256u << 10;
    if (!scanChoice.chosen && blockBytes < kAskProcessorBytes) return LoadUsualLinesSse2;
    if (!scanChoice.chosen) {
        scanChoice.scan = LoadUsualLinesSse2;
#if defined(QUOR_LOADER_AVX2)
        if (HasAvx2()) scanChoice.scan = LoadUsualLinesAvx2;
#endif
        scanChoice.chosen = true;
    }
    return scanChoice.scan;
#else
    return nullptr;
#endif
}

InPlace LoadLineInPlace(Source& source, List& list, int tabSize, std::size_t available) {
    // The usual line lies in the block with at most a carriage return before its line feed.
    char* const text = source.next;
    const std::size_t window = available < kLookaheadBytes ? available : kLookaheadBytes;
    // The bytes looked for are all control codes up to 26: the search finds every such code,
    // and the few others (rare in text) are stepped over.
    std::size_t stop = BytesFindBelow(text, window, kEndOfFile + 1);
    while (stop < window && !IsLineStop(text[stop]))
        stop += 1 + BytesFindBelow(text + stop + 1, window - stop - 1, kEndOfFile + 1);
    if (stop < window && static_cast<unsigned char>(text[stop]) == kEndOfFile) {
        EndAtCtrlZ(source, text + stop);
        return InPlace::again;
    }
    std::size_t taken = 0;
    if (stop < kReadChars && stop < window) {
        // Without branches on which of the two it is: files mix them. The byte after the last
        // one read is always a NUL, so text[stop + 1] may be read.
        const auto found = static_cast<unsigned char>(text[stop]);
        const bool carriageReturnLineFeed =
            (found == kCarriageReturn) & (static_cast<unsigned char>(text[stop + 1]) == kLineFeed);
        if ((found == kLineFeed) | carriageReturnLineFeed) taken = stop + 1 + carriageReturnLineFeed;
    } else if (stop == window && window < kReadChars && source.done && !source.failed) {
        taken = available;  // the last line, without a line feed: its NUL goes in the byte kept
    }
    if (taken > 0) {
        if (!AppendLine(list, text)) return InPlace::outOfMemory;
        text[stop] = '\0';
        source.next += taken;
        return InPlace::again;
    }
    if (stop < window && static_cast<unsigned char>(text[stop]) == kTab) {
        // A line with tabs but nothing else to change, in the block: expanded from there, and
        // the bytes it was read into become room for nodes.
        const std::size_t end = stop + BytesFindAnyOfFour(text + stop, window - stop, kLineEnds);
        const bool carriageReturnLineFeed = end < window && static_cast<unsigned char>(text[end]) == kCarriageReturn &&
                                            static_cast<unsigned char>(text[end + 1]) == kLineFeed;
        if (end < kReadChars && end < window &&
            (static_cast<unsigned char>(text[end]) == kLineFeed || carriageReturnLineFeed)) {
            const bool wide = source.end - (text + end) >= 16;  // the bytes read go on that far
            if (!AppendExpandedLine(list, text, end, tabSize, wide)) return InPlace::outOfMemory;
            source.next += end + 1 + (carriageReturnLineFeed ? 1 : 0);
            KeepSpareRoom(text, source.next);
            return InPlace::again;
        }
    }
    return InPlace::otherLine;
}

}  // namespace loader

bool DocumentUseScan(DocumentScan scan) {
#if defined(__SSE2__)
    loader::UsualLinesScan chosen = nullptr;
    if (scan == DocumentScan::sse2) chosen = loader::LoadUsualLinesSse2;
#if defined(QUOR_LOADER_AVX2)
    if (scan == DocumentScan::avx2 && loader::HasAvx2()) chosen = loader::LoadUsualLinesAvx2;
#endif
    if (scan != DocumentScan::none && chosen == nullptr) return false;
    loader::scanChoice = loader::ScanChoice{true, chosen};
    return true;
#else
    return scan == DocumentScan::none;
#endif
}
