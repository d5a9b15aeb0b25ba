// The loader reads the file's bytes straight into a text block of its own (one the size of the
// file, where the file says how large it is) and leaves most lines where they were read: the line
// feed, or the carriage return before it, becomes the line's NUL, and its TextLine points there.
// Only a line that must change on the way is copied out: one with tabs is expanded from where it
// lies (and the bytes it was read into take nodes), one with a carriage return or a NUL inside it,
// of more than 511 characters, or running past the end of its block is first built in a line
// buffer as the stream would give it. The TextLine nodes, and those copies, are cut from blocks of
// their own one after another. So a line costs no allocation of its own: the heap is asked only for
// each block, and a block it cannot give is the out-of-memory of the lines that would be in it.
// A file of a megabyte or more is read into its block by a helper thread while the lines already in
// are split, so that the kernel's copy into fresh memory runs beside the split.
#include "viewer/document.h"
#include "viewer/document_testing.h"

#include <cstdint>
#include <cstring>
#include <initializer_list>

#include "platform/byte_search.h"
#include "platform/dos_read_ahead.h"
#include "platform/heap.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
// AVX2 where the build targets x86-64 with GCC or clang, asked of the processor when loading.
#if defined(__x86_64__) && defined(__GNUC__)
#define QUOR_LOADER_AVX2 1
#include <immintrin.h>
#endif

TextLine* documentHead = nullptr;
TextLine* documentTail = nullptr;

namespace {
constexpr std::size_t kReadChars = kDocumentLineBytes - 1;  // characters one read takes at most
// What the fast path looks at: a read's characters, and a carriage return and line feed after them.
constexpr std::size_t kLookaheadBytes = kReadChars + 2;
constexpr std::size_t kReadPieceBytes = 256 * 1024;      // read at a time, so a piece is parsed while in cache
constexpr std::size_t kFirstTextBlockBytes = 64 * 1024;  // for a file whose size is not known
constexpr std::size_t kLargestTextBlockBytes = std::size_t{1} << 30;
constexpr std::size_t kFirstNodeBlockBytes = 4096;
constexpr std::size_t kLargestNodeBlockBytes = 16u << 20;
constexpr std::size_t kFirstCopyBlockBytes = 4096;
constexpr std::size_t kLargestCopyBlockBytes = 16u << 20;
constexpr unsigned char kLineFeed = 10;
constexpr unsigned char kCarriageReturn = 13;
constexpr unsigned char kTab = 9;
constexpr unsigned char kEndOfFile = 26;  // Ctrl-Z: the file is read as stored and ends at the first

// A file of this size or more is read by a helper thread ahead of the scan, in pieces of the size
// of the loader's own reads (a test may choose others).
struct ReadAheadChoice {
    std::size_t leastFileBytes = 1u << 20;
    std::size_t pieceBytes = kReadPieceBytes;
};
ReadAheadChoice readAheadChoice;

// The bytes a line is looked at for.
inline bool IsLineStop(char byte) {
    const auto value = static_cast<unsigned char>(byte);
    return value == kLineFeed || value == kCarriageReturn || value == kTab || value == 0 || value == kEndOfFile;
}
constexpr unsigned char kLineEnds[4] = {kLineFeed, kCarriageReturn, '\0', kEndOfFile};

// The start of every block: the block before it of the same kind, so FreeDocument finds them all.
// A whole cache line, so that the file is read into one that starts on a cache line where the
// block does (a large block starts on a page): the kernel copies into that several times faster.
struct BlockHeader {
    BlockHeader* previous = nullptr;
    char cacheLine[64 - sizeof(BlockHeader*)] = {};
};
static_assert(sizeof(BlockHeader) == 64 && sizeof(BlockHeader) % alignof(TextLine) == 0);

// Nodes, or copied texts, cut one after another from blocks of their own.
template <typename Item>
struct Arena {
    BlockHeader* lastBlock = nullptr;
    std::size_t lastBlockBytes = 0;  // 0 before the first block
    Item* next = nullptr;            // the free part of the current block
    Item* limit = nullptr;
};

struct DocumentMemory {
    BlockHeader* lastTextBlock = nullptr;
    std::size_t textBlockBytes = 0;  // the size of the last text block, 0 before the first
    Arena<TextLine> nodes;
    Arena<char> copies;
    // Room for nodes in a text block: the bytes a copied line was read into, no longer needed.
    TextLine* spareNext = nullptr;
    TextLine* spareLimit = nullptr;
};
DocumentMemory memory;

// The file's bytes not yet split into lines: [next, end) of the current text block. One byte of
// the block past its room is kept, so the byte at end is always there: a NUL, which becomes the
// NUL of a last line without a line feed.
struct Source {
    DosFile* file = nullptr;
    char* next = nullptr;
    char* end = nullptr;
    char* room = nullptr;  // end of what a read may fill
    bool done = false;     // nothing more comes: the end of the file, its Ctrl-Z, or a read error
    bool failed = false;   // ... a read error
    // The helper thread reads into the block from aheadStart on. The last byte it has told of is
    // not taken yet: its place holds the NUL at end, and the byte itself is held here, since the
    // helper may be writing the bytes after it.
    bool readAhead = false;
    char* aheadStart = nullptr;
    char held = 0;
    bool holding = false;
};

// A new block: its header linked in front of the others of its kind. Gives its first free byte.
char* NewBlock(BlockHeader*& last, std::size_t bytes) {
    auto* header = static_cast<BlockHeader*>(MemAlloc(bytes));
    if (header == nullptr) return nullptr;
    header->previous = last;
    last = header;
    return reinterpret_cast<char*>(header + 1);
}

// The size of the next block of a kind: double the last, from first up to largest.
std::size_t NextBlockBytes(std::size_t last, std::size_t first, std::size_t largest) {
    if (last == 0) return first;
    return last >= largest / 2 ? largest : last * 2;
}

// A fresh text block for the bytes still to come; false when memory runs out.
bool NewTextBlock(Source& source) {
    std::size_t bytes = 0;
    const std::size_t fileBytes = DosFileSize(source.file);
    const bool wholeFile = memory.textBlockBytes == 0 && fileBytes > 0;
    if (wholeFile) {
        // The whole file, a byte for a NUL after its last line, and a byte more, so that the read
        // that finds the end needs no other block.
        bytes = sizeof(BlockHeader) + fileBytes + 2;
        if (bytes > kLargestTextBlockBytes) bytes = kLargestTextBlockBytes;
    } else {
        bytes = NextBlockBytes(memory.textBlockBytes, kFirstTextBlockBytes, kLargestTextBlockBytes);
    }
    char* start = NewBlock(memory.lastTextBlock, bytes);
    if (start == nullptr) return false;
    memory.textBlockBytes = bytes;
    source.next = start;
    source.end = start;
    source.room = start + (bytes - sizeof(BlockHeader) - 1);
    *source.end = '\0';
    if (wholeFile && fileBytes >= readAheadChoice.leastFileBytes) {
        source.aheadStart = start;
        source.readAhead = DosReadAheadStart(source.file, start, static_cast<std::size_t>(source.room - start),
                                             readAheadChoice.pieceBytes);
    }
    return true;
}

// The helper thread is done with the file: what it read stays, and the file is the loader's again.
void EndReadAhead(Source& source) {
    if (!source.readAhead) return;
    DosReadAheadStop();
    source.readAhead = false;
}

// The file ends at a Ctrl-Z found at `at`: nothing from it on is read.
void EndAtCtrlZ(Source& source, char* at) {
    EndReadAhead(source);  // nothing after the Ctrl-Z is wanted
    source.end = at;
    *at = '\0';
    source.done = true;
}

// The loader's own read of the next piece of the file into the text block's room. False when
// nothing came: the end of the file or a read error (both set done).
bool ReadPiece(Source& source) {
    std::size_t want = static_cast<std::size_t>(source.room - source.end);
    if (want > kReadPieceBytes) want = kReadPieceBytes;
    const long got = DosReadStoredBytes(source.file, source.end, want);
    if (got > 0) {
        source.end += got;
        *source.end = '\0';
        return true;
    }
    source.done = true;
    source.failed = got < 0;
    return false;
}

// Takes what the helper thread has read since the last time, waiting for it where it has not read
// more yet. False as ReadPiece, or at a full block.
bool TakeReadAhead(Source& source) {
    char* const before = source.end;
    // At least two bytes more: one to take and one to hold.
    const DosReadAheadState state = DosReadAheadWait(static_cast<std::size_t>(before - source.aheadStart) + 1);
    if (source.holding) {
        *source.end = source.held;
        source.holding = false;
    }
    char* const in = source.aheadStart + state.count;
    if (state.ended) {
        // The helper has stopped at the end of the file, a read error or the end of the room: a
        // read of the loader's own, from where the helper stopped, tells which.
        EndReadAhead(source);
        source.end = in;
        *source.end = '\0';
        return in > before || (source.end != source.room && ReadPiece(source));
    }
    source.end = in - 1;
    source.held = *source.end;
    source.holding = true;
    *source.end = '\0';
    return true;
}

// Reads the next piece of the file into the text block's room. False when nothing came: the end of
// the file, a read error (both set done) or a full block.
bool Refill(Source& source) {
    if (source.done || source.end == source.room) return false;
    return source.readAhead ? TakeReadAhead(source) : ReadPiece(source);
}

// The list as it grows; documentHead and documentTail are set from it whenever the loading ends.
struct List {
    TextLine* head = nullptr;
    TextLine* tail = nullptr;
};

// count items from a fresh block of the arena, which has no room for them left; none when memory
// runs out.
template <typename Item>
[[gnu::noinline]] Item* CutFromNewBlock(Arena<Item>& arena, std::size_t count, std::size_t firstBytes,
                                        std::size_t largestBytes) {
    std::size_t blockBytes = NextBlockBytes(arena.lastBlockBytes, firstBytes, largestBytes);
    while (blockBytes < sizeof(BlockHeader) + count * sizeof(Item)) blockBytes *= 2;
    char* first = NewBlock(arena.lastBlock, blockBytes);
    if (first == nullptr) return nullptr;
    arena.lastBlockBytes = blockBytes;
    auto* items = reinterpret_cast<Item*>(first);  // a block's first byte suits every alignment
    arena.next = items + count;
    arena.limit = items + (blockBytes - sizeof(BlockHeader)) / sizeof(Item);
    return items;
}

template <typename Item>
inline Item* Cut(Arena<Item>& arena, std::size_t count, std::size_t firstBytes, std::size_t largestBytes) {
    if (static_cast<std::size_t>(arena.limit - arena.next) < count) {
        return CutFromNewBlock(arena, count, firstBytes, largestBytes);
    }
    Item* items = arena.next;
    arena.next += count;
    return items;
}

// Links line, for text, in after tail.
inline void LinkLine(TextLine* line, TextLine*& head, TextLine*& tail, char* text) {
    line->text = text;
    line->next = nullptr;
    line->prev = tail;
    (tail == nullptr ? head : tail->next) = line;
    tail = line;
}

inline bool AppendLine(TextLine*& head, TextLine*& tail, char* text) {
    TextLine* line = memory.spareNext;
    if (line != memory.spareLimit) {
        ++memory.spareNext;
    } else {
        line = Cut(memory.nodes, 1, kFirstNodeBlockBytes, kLargestNodeBlockBytes);
        if (line == nullptr) return false;
    }
    LinkLine(line, head, tail, text);
    return true;
}

inline bool AppendLine(List& list, char* text) { return AppendLine(list.head, list.tail, text); }

// Takes the last line back out of the list (its node is not reused).
inline void DropTail(List& list) {
    list.tail = list.tail->prev;
    if (list.tail == nullptr) {
        list.head = nullptr;
    } else {
        list.tail->next = nullptr;
    }
}

// ExpandTabs over at most sourceLength characters of source, up to a NUL among them, giving the
// length of the expanded text.
std::size_t ExpandTabsCounted(char* destination, const char* source, std::size_t sourceLength, int tabSize,
                              std::size_t destinationBytes) {
    if (destinationBytes == 0) return 0;
    const std::size_t stop = tabSize < 1 ? 1 : static_cast<std::size_t>(tabSize);
    const std::size_t room = destinationBytes - 1;  // characters that fit before the NUL
    const char* const sourceEnd = source + sourceLength;
    std::size_t written = 0;
    while (written < room && source < sourceEnd) {
        // Runs without a tab are copied whole.
        std::size_t run = BytesFindEither(source, static_cast<std::size_t>(sourceEnd - source), '\t', '\0');
        if (run > room - written) run = room - written;
        std::memcpy(destination + written, source, run);
        written += run;
        source += run;
        if (source == sourceEnd || *source != '\t' || written == room) break;
        std::size_t spaces = stop - written % stop;
        if (spaces > room - written) spaces = room - written;
        std::memset(destination + written, ' ', spaces);
        written += spaces;
        ++source;
    }
    destination[written] = '\0';
    return written;
}

// The bytes [begin, end) of a text block hold nothing any more: the nodes that fit there take them.
void KeepSpareRoom(char* begin, char* end) {
    const auto first = (reinterpret_cast<std::uintptr_t>(begin) + alignof(TextLine) - 1) & ~(alignof(TextLine) - 1);
    const auto last = reinterpret_cast<std::uintptr_t>(end);
    if (first >= last) return;
    memory.spareNext = reinterpret_cast<TextLine*>(first);
    memory.spareLimit = memory.spareNext + (last - first) / sizeof(TextLine);
}

// A line whose tabs are expanded: its text copied, by the expansion, straight from where it was
// read into the copies, which rawChars characters at text; false when memory runs out.
// The room ExpandTabsWide may write: a line buffer, and what its 16-byte stores write past it.
constexpr std::size_t kWideExpansionBytes = kDocumentLineBytes + 32;

#if defined(__SSE2__)

// The spaces a tab at each column of a line buffer gives, for one tab size up to 16: a table, so
// that the expansion needs no division.
struct TabSpaces {
    unsigned tabSize = 0;  // 0: not filled yet
    unsigned char spaces[kReadChars] = {};
};
TabSpaces tabSpaces;

const unsigned char* TabSpacesFor(unsigned tabSize) {
    if (tabSpaces.tabSize != tabSize) {
        for (unsigned column = 0; column < kReadChars; ++column) {
            tabSpaces.spaces[column] = static_cast<unsigned char>(tabSize - column % tabSize);
        }
        tabSpaces.tabSize = tabSize;
    }
    return tabSpaces.spaces;
}

// ExpandTabsCounted of rawChars characters with no NUL among them, into destination, which has
// kWideExpansionBytes of room, for a tab size up to 16: 16 bytes at a time, so it reads up to 15
// bytes past the characters and writes past the text it ends with its NUL.
inline std::size_t ExpandTabsWide(char* destination, const char* source, std::size_t rawChars, unsigned tabSize) {
    const unsigned char* const spacesAt = TabSpacesFor(tabSize);
    const __m128i tab = _mm_set1_epi8(static_cast<char>(kTab));
    const __m128i spaces = _mm_set1_epi8(' ');
    std::size_t written = 0;
    std::size_t read = 0;
    while (read < rawChars && written < kReadChars) {
        const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + read));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(destination + written), chunk);
        const std::size_t left = rawChars - read;
        auto tabs = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(chunk, tab)));
        if (left < 16) tabs &= (1u << left) - 1;
        if (tabs == 0) {
            const std::size_t taken = left < 16 ? left : 16;
            written += taken;
            read += taken;
            continue;
        }
        const auto before = static_cast<std::size_t>(__builtin_ctz(tabs));
        written += before;
        read += before + 1;
        _mm_storeu_si128(reinterpret_cast<__m128i*>(destination + written), spaces);
        if (written >= kReadChars) break;
        written += spacesAt[written];
    }
    if (written > kReadChars) written = kReadChars;  // a line whose tabs take it past 511 is cut there
    destination[written] = '\0';
    return written;
}
#endif

// wide: the bytes up to 15 past the characters may be read (ExpandTabsWide).
[[gnu::noinline]] bool AppendExpandedLine(List& list, const char* text, std::size_t rawChars, int tabSize,
                                          bool wide = false) {
    if (!AppendLine(list, nullptr)) return false;
#if defined(__SSE2__)
    wide = wide && tabSize >= 1 && tabSize <= 16;
#else
    wide = false;
#endif
    // Room for the longest expansion, then given back but for what it took.
    char* copy = Cut(memory.copies, wide ? kWideExpansionBytes : kDocumentLineBytes, kFirstCopyBlockBytes,
                     kLargestCopyBlockBytes);
    if (copy == nullptr) {
        DropTail(list);  // the node that got no text is not part of the list
        return false;
    }
#if defined(__SSE2__)
    const std::size_t length = wide ? ExpandTabsWide(copy, text, rawChars, static_cast<unsigned>(tabSize))
                                    : ExpandTabsCounted(copy, text, rawChars, tabSize, kDocumentLineBytes);
#else
    const std::size_t length = ExpandTabsCounted(copy, text, rawChars, tabSize, kDocumentLineBytes);
#endif
    memory.copies.next = copy + length + 1;
    list.tail->text = copy;
    return true;
}

#if defined(__SSE2__)
constexpr std::size_t kGroupBytes = 64;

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

enum class UsualLines { groupsUsedUp, otherLine, outOfMemory };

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

// Appends the usual lines from source.next on, found 64 bytes at a time: under 511 characters
// as read, with no control code up to Ctrl-Z in them but tabs, ending at a line feed or a carriage
// return and line feed. A line without tabs stays where it is; one with tabs is expanded from
// there, and the bytes it was read into become room for nodes. Moves source.next past them, to a
// line that is not one (otherLine) or that does not end in the whole groups of 64 bytes read
// (groupsUsedUp). The byte after the last one read is always there (a NUL), so the groups may
// reach it.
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

// The scan the loads use: AVX2's where the processor has it, chosen at the first load (a test
// may choose another, or none).
using UsualLinesScan = UsualLines (*)(Source&, List&, int);
struct ScanChoice {
    bool chosen = false;
    UsualLinesScan scan = nullptr;  // none: every line takes the way of the few
};
ScanChoice scanChoice;

bool HasAvx2() {
#if defined(QUOR_LOADER_AVX2)
    return __builtin_cpu_supports("avx2");
#else
    return false;
#endif
}

UsualLinesScan ChosenScan() {
    if (!scanChoice.chosen) {
        scanChoice.scan = LoadUsualLinesSse2;
#if defined(QUOR_LOADER_AVX2)
        if (HasAvx2()) scanChoice.scan = LoadUsualLinesAvx2;
#endif
        scanChoice.chosen = true;
    }
    return scanChoice.scan;
}
#endif

enum class ReadResult { line, end, outOfMemory };

// One read as the stream gives it, into buffer: at most 511 characters with the carriage returns
// dropped, up to and including a line feed, taken across text blocks as needed. Its characters
// without the line feed are counted in count. A read error loses the read's characters: end.
ReadResult ReadCopied(Source& source, char* buffer, std::size_t* count) {
    std::size_t written = 0;
    bool lineFeed = false;
    while (written < kReadChars && !lineFeed) {
        if (source.next == source.end && !Refill(source)) {
            if (source.failed) return ReadResult::end;
            if (source.done) {
                if (written == 0) return ReadResult::end;
                break;
            }
            if (!NewTextBlock(source)) return ReadResult::outOfMemory;  // the block is full
            continue;
        }
        const char* run = source.next;
        std::size_t take = static_cast<std::size_t>(source.end - source.next);
        if (take > kReadChars - written) take = kReadChars - written;
        if (void* endOfFile = std::memchr(source.next, kEndOfFile, take)) {
            EndAtCtrlZ(source, static_cast<char*>(endOfFile));
            take = static_cast<std::size_t>(source.end - source.next);
            if (take == 0) continue;
        }
        const void* carriageReturn = std::memchr(run, kCarriageReturn, take);
        if (carriageReturn != nullptr) take = static_cast<std::size_t>(static_cast<const char*>(carriageReturn) - run);
        const void* lineEnd = std::memchr(run, kLineFeed, take);
        if (lineEnd != nullptr) {
            take = static_cast<std::size_t>(static_cast<const char*>(lineEnd) - run);
            lineFeed = true;
        }
        std::memcpy(buffer + written, run, take);
        written += take;
        source.next += take + (lineFeed || carriageReturn != nullptr ? 1 : 0);
    }
    *count = written;
    return ReadResult::line;
}

// The slow way for one line: read as the stream gives it, tabs expanded, and copied into the node
// blocks behind its node.
ReadResult LoadCopiedLine(Source& source, List& list, int tabSize) {
    char readBuffer[kDocumentLineBytes];
    std::size_t count = 0;
    const ReadResult read = ReadCopied(source, readBuffer, &count);
    if (read != ReadResult::line) return read;
    const char* text = readBuffer;
    // The text ends at a NUL; one search finds it unless a tab comes first.
    const std::size_t length = BytesFindEither(text, count, '\0', '\t');
    if (length < count && text[length] == '\t') {
        // A line whose tabs take it past 511 characters is cut there.
        return AppendExpandedLine(list, text, count, tabSize) ? ReadResult::line : ReadResult::outOfMemory;
    }
    if (!AppendLine(list, nullptr)) return ReadResult::outOfMemory;
    char* copy = Cut(memory.copies, length + 1, kFirstCopyBlockBytes, kLargestCopyBlockBytes);
    if (copy == nullptr) {
        DropTail(list);  // the node that got no text is not part of the list
        return ReadResult::outOfMemory;
    }
    std::memcpy(copy, text, length);
    copy[length] = '\0';
    list.tail->text = copy;
    return ReadResult::line;
}
}  // namespace

void ExpandTabs(char* destination, const char* source, int tabSize, std::size_t destinationBytes) {
    ExpandTabsCounted(destination, source, std::strlen(source), tabSize, destinationBytes);
}

int LoadDocument(DosFile* file, int tabSize) {
    Source source;
    source.file = file;
    List list{documentHead, documentTail};
    const auto finish = [&list, &source](int result) {
        EndReadAhead(source);
        documentHead = list.head;
        documentTail = list.tail;
        return result;
    };
    if (!NewTextBlock(source)) return finish(0);
#if defined(__SSE2__)
    const UsualLinesScan loadUsualLines = ChosenScan();
#endif
    for (;;) {
        auto available = static_cast<std::size_t>(source.end - source.next);
        if (available < kLookaheadBytes && Refill(source)) continue;
#if defined(__SSE2__)
        if (loadUsualLines != nullptr && available >= kGroupBytes) {
            const char* const before = source.next;
            const UsualLines usual = loadUsualLines(source, list, tabSize);
            if (usual == UsualLines::outOfMemory) return finish(0);
            available = static_cast<std::size_t>(source.end - source.next);
            // After lines taken, a read may be due; else the line there takes the way below.
            if (source.next != before && (usual == UsualLines::groupsUsedUp || available < kLookaheadBytes)) continue;
        }
#endif
        if (available == 0 && source.done) return finish(1);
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
            continue;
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
            if (!AppendLine(list, text)) return finish(0);
            text[stop] = '\0';
            source.next += taken;
            continue;
        }
        if (stop < window && static_cast<unsigned char>(text[stop]) == kTab) {
            // A line with tabs but nothing else to change, in the block: expanded from there, and
            // the bytes it was read into become room for nodes.
            const std::size_t end = stop + BytesFindAnyOfFour(text + stop, window - stop, kLineEnds);
            const bool carriageReturnLineFeed = end < window &&
                                                static_cast<unsigned char>(text[end]) == kCarriageReturn &&
                                                static_cast<unsigned char>(text[end + 1]) == kLineFeed;
            if (end < kReadChars && end < window &&
                (static_cast<unsigned char>(text[end]) == kLineFeed || carriageReturnLineFeed)) {
                const bool wide = source.end - (text + end) >= 16;  // the bytes read go on that far
                if (!AppendExpandedLine(list, text, end, tabSize, wide)) return finish(0);
                source.next += end + 1 + (carriageReturnLineFeed ? 1 : 0);
                KeepSpareRoom(text, source.next);
                continue;
            }
        }
        const ReadResult read = LoadCopiedLine(source, list, tabSize);
        if (read == ReadResult::end) return finish(1);
        if (read == ReadResult::outOfMemory) return finish(0);
    }
}

void FreeDocument() {
    for (BlockHeader** last : {&memory.lastTextBlock, &memory.nodes.lastBlock, &memory.copies.lastBlock}) {
        while (*last != nullptr) {
            BlockHeader* previous = (*last)->previous;
            MemFree(*last);
            *last = previous;
        }
    }
    memory = DocumentMemory{};
    documentHead = nullptr;
    documentTail = nullptr;
}

bool DocumentUseScan(DocumentScan scan) {
#if defined(__SSE2__)
    UsualLinesScan chosen = nullptr;
    if (scan == DocumentScan::sse2) chosen = LoadUsualLinesSse2;
#if defined(QUOR_LOADER_AVX2)
    if (scan == DocumentScan::avx2 && HasAvx2()) chosen = LoadUsualLinesAvx2;
#endif
    if (scan != DocumentScan::none && chosen == nullptr) return false;
    scanChoice = ScanChoice{true, chosen};
    return true;
#else
    return scan == DocumentScan::none;
#endif
}

void DocumentUseReadAhead(std::size_t leastFileBytes, std::size_t pieceBytes) {
    readAheadChoice = ReadAheadChoice{leastFileBytes, pieceBytes == 0 ? 1 : pieceBytes};
}

void DocumentUseDefaultReadAhead() { readAheadChoice = ReadAheadChoice{}; }
