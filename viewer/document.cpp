// The loader reads the file's bytes straight into a text block of its own (one the size of the
// file, where the file says how large it is) and leaves most lines where they were read: the line
// feed, or the carriage return before it, becomes the line's NUL, and its TextLine points there.
// Only a line that must change on the way is copied out: one with tabs is expanded from where it
// lies (and the bytes it was read into take nodes), one with a carriage return or a NUL inside it,
// of more than 511 characters, or running past the end of its block is first built in a line
// buffer as the stream would give it. The TextLine nodes, and those copies, are cut from blocks of
// their own one after another. So a line costs no allocation of its own: the heap is asked only for
// each block, and a block it cannot give is the out-of-memory of the lines that would be in it.
#include "viewer/document.h"

#include <cstdint>
#include <cstring>
#include <initializer_list>

#include "platform/byte_search.h"
#include "platform/heap.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

TextLine* documentHead = nullptr;
TextLine* documentTail = nullptr;

namespace {
constexpr std::size_t kReadChars = kDocumentLineBytes - 1;  // characters one read takes at most
// What the fast path looks at: a read's characters, and a carriage return and line feed after them.
constexpr std::size_t kLookaheadBytes = kReadChars + 2;
constexpr std::size_t kReadPieceBytes = 256 * 1024;  // read at a time, so a piece is parsed while in cache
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
    if (memory.textBlockBytes == 0 && fileBytes > 0) {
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
    return true;
}

// The file ends at a Ctrl-Z found at `at`: nothing from it on is read.
void EndAtCtrlZ(Source& source, char* at) {
    source.end = at;
    *at = '\0';
    source.done = true;
}

// Reads the next piece of the file into the text block's room. False when nothing came: the end of
// the file, a read error (both set done) or a full block.
bool Refill(Source& source) {
    if (source.done || source.end == source.room) return false;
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

// The list as it grows; documentHead and documentTail are set from it whenever the loading ends.
struct List {
    TextLine* head = nullptr;
    TextLine* tail = nullptr;
};

// count items from a fresh block of the arena, which has no room for them left; none when memory
// runs out.
template <typename Item>
Item* CutFromNewBlock(Arena<Item>& arena, std::size_t count, std::size_t firstBytes, std::size_t largestBytes) {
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

inline bool AppendLine(List& list, char* text) {
    TextLine* line = memory.spareNext;
    if (line != memory.spareLimit) {
        ++memory.spareNext;
    } else {
        line = Cut(memory.nodes, 1, kFirstNodeBlockBytes, kLargestNodeBlockBytes);
        if (line == nullptr) return false;
    }
    line->text = text;
    line->next = nullptr;
    line->prev = list.tail;
    if (list.tail == nullptr) {
        list.head = line;
    } else {
        list.tail->next = line;
    }
    list.tail = line;
    return true;
}

// Takes the last line back out of the list (its node is not reused).
inline void DropTail(List& list) {
    list.tail = list.tail->prev;
    if (list.tail == nullptr) {
        list.head = nullptr;
    } else {
        list.tail->next = nullptr;
    }
}

#if defined(__SSE2__)
constexpr std::size_t kGroupBytes = 64;
// Lines this short make the loader take the lines that follow 64 bytes at a time.
constexpr std::size_t kShortLineChars = 32;

// Where the line feeds, the carriage returns and the other control codes up to Ctrl-Z (NULs, tabs,
// Ctrl-Z among them) lie among 64 bytes: bit i for byte i.
struct GroupMasks {
    std::uint64_t lineFeeds = 0;
    std::uint64_t carriageReturns = 0;
    std::uint64_t others = 0;
};

inline GroupMasks MasksOf(const char* bytes) {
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
        masks.others |= bits(_mm_cmpeq_epi8(_mm_min_epu8(chunk, highestStop), chunk), 16 * part);
    }
    masks.others &= ~(masks.lineFeeds | masks.carriageReturns);
    return masks;
}

enum class GroupResult { more, notShort, outOfMemory };

// Appends the usual lines (a carriage return at most, and right before the line feed) that lie
// whole in the 64 bytes from source.next, and moves source.next past them: to the start of the
// first line that is not taken, which notShort tells when no line ends in the 64 bytes.
inline GroupResult LoadGroup(Source& source, List& list) {
    char* const group = source.next;
    const GroupMasks masks = MasksOf(group);
    std::uint64_t lineFeeds = masks.lineFeeds;
    if (lineFeeds == 0) return GroupResult::notShort;
    const std::uint64_t stops = masks.carriageReturns | masks.others;
    unsigned start = 0;  // the first byte of the line
    do {
        const auto end = static_cast<unsigned>(__builtin_ctzll(lineFeeds));
        const std::uint64_t lineBits = ((std::uint64_t{1} << end) - 1) & ~((std::uint64_t{1} << start) - 1);
        // A carriage return right before the line feed is part of the line end; every other stop
        // leaves the line to the slow path. No branch on which it is: files mix them.
        const std::uint64_t returnBeforeFeed = masks.carriageReturns & lineBits & ((std::uint64_t{1} << end) >> 1);
        if ((stops & lineBits & ~returnBeforeFeed) != 0) break;
        char* const text = group + start;
        if (!AppendLine(list, text)) return GroupResult::outOfMemory;
        text[end - start - (returnBeforeFeed != 0 ? 1 : 0)] = '\0';
        start = end + 1;
        lineFeeds &= lineFeeds - 1;
    } while (lineFeeds != 0);
    source.next = group + start;
    return GroupResult::more;
}
#endif

// ExpandTabs over at most sourceLength characters of source, up to a NUL among them, giving the
// length of the expanded text.
std::size_t ExpandTabsCounted(char* destination, const char* source, std::size_t sourceLength,
                              int tabSize, std::size_t destinationBytes) {
    if (destinationBytes == 0) return 0;
    const std::size_t stop = tabSize < 1 ? 1 : static_cast<std::size_t>(tabSize);
    const std::size_t room = destinationBytes - 1;  // characters that fit before the NUL
    const char* const sourceEnd = source + sourceLength;
    std::size_t written = 0;
    while (written < room && source < sourceEnd) {
        // Runs without a tab are copied whole.
        std::size_t run = BytesFindEither(source, static_cast<std::size_t>(sourceEnd - source), '\t',
                                        '\0');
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

// ExpandTabsCounted of rawChars characters with no NUL among them, into destination, which has
// kWideExpansionBytes of room, for a tab size up to 16: 16 bytes at a time, so it reads up to 15
// bytes past the characters and writes past the text it ends with its NUL.
inline std::size_t ExpandTabsWide(char* destination, const char* source, std::size_t rawChars, unsigned tabSize) {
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
        written += tabSize - static_cast<unsigned>(written % tabSize);
    }
    if (written > kReadChars) written = kReadChars;  // a line whose tabs take it past 511 is cut there
    destination[written] = '\0';
    return written;
}
#endif

// wide: the bytes up to 15 past the characters may be read (ExpandTabsWide).
bool AppendExpandedLine(List& list, const char* text, std::size_t rawChars, int tabSize, bool wide = false) {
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
    const auto finish = [&list](int result) {
        documentHead = list.head;
        documentTail = list.tail;
        return result;
    };
    if (!NewTextBlock(source)) return finish(0);
    [[maybe_unused]] bool shortLines = false;  // the last line was short: look at the next ones 64 bytes at a time
    for (;;) {
        auto available = static_cast<std::size_t>(source.end - source.next);
        if (available < kLookaheadBytes && Refill(source)) continue;
#if defined(__SSE2__)
        if (shortLines && available >= kGroupBytes) {
            const char* const before = source.next;
            const GroupResult group = LoadGroup(source, list);
            if (group == GroupResult::outOfMemory) return finish(0);
            shortLines = group == GroupResult::more;
            if (source.next != before) continue;  // else the line there takes the way below
        }
#endif
        if (available == 0 && source.done) return finish(1);
        // The usual line lies in the block with at most a carriage return before its line feed.
        char* const text = source.next;
        const std::size_t window = available < kLookaheadBytes ? available : kLookaheadBytes;
        // The bytes looked for are all control codes up to 26: the search finds every such code,
        // and the few others (rare in text) are stepped over.
        std::size_t stop = BytesFindBelow(text, window, kEndOfFile + 1);
        while (stop < window && !IsLineStop(text[stop])) stop += 1 + BytesFindBelow(text + stop + 1, window - stop - 1, kEndOfFile + 1);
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
#if defined(__SSE2__)
            shortLines = stop < kShortLineChars;
#endif
            continue;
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
