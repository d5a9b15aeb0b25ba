#pragma once
// The document's memory: blocks taken from the heap one after another, each never given back
// while the document lives. The file's bytes are read into text blocks; the TextLine nodes, and
// the texts of the lines that are copied, are cut one after another from blocks of their own. So a
// line costs no allocation of its own, and a block the heap cannot give is the out-of-memory of the
// lines that would be in it.
#include <cstddef>
#include <cstdint>

#include "viewer/document.h"

namespace loader {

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

constexpr std::size_t kFirstNodeBlockBytes = 4096;
constexpr std::size_t kLargestNodeBlockBytes = 16u << 20;
constexpr std::size_t kFirstCopyBlockBytes = 4096;
constexpr std::size_t kLargestCopyBlockBytes = 16u << 20;

struct DocumentMemory {
    BlockHeader* lastTextBlock = nullptr;
    std::size_t textBlockBytes = 0;  // the size of the last text block, 0 before the first
    Arena<TextLine> nodes;
    Arena<char> copies;
    // Room for nodes in a text block: the bytes a copied line was read into, no longer needed.
    TextLine* spareNext = nullptr;
    TextLine* spareLimit = nullptr;
};
extern DocumentMemory memory;

// A new block: its header linked in front of the others of its kind. Gives its first free byte,
// none when memory runs out.
char* NewBlock(BlockHeader*& last, std::size_t bytes);

// The size of the next block of a kind: double the last, from first up to largest.
std::size_t NextBlockBytes(std::size_t last, std::size_t first, std::size_t largest);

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

// count items from the arena's current block, or from a fresh one; none when memory runs out.
template <typename Item>
inline Item* Cut(Arena<Item>& arena, std::size_t count, std::size_t firstBytes, std::size_t largestBytes) {
    if (static_cast<std::size_t>(arena.limit - arena.next) < count) {
        return CutFromNewBlock(arena, count, firstBytes, largestBytes);
    }
    Item* items = arena.next;
    arena.next += count;
    return items;
}

inline TextLine* CutNode() { return Cut(memory.nodes, 1, kFirstNodeBlockBytes, kLargestNodeBlockBytes); }

inline char* CutCopy(std::size_t bytes) {
    return Cut(memory.copies, bytes, kFirstCopyBlockBytes, kLargestCopyBlockBytes);
}

// The bytes [begin, end) of a text block hold nothing any more: the nodes that fit there take them.
inline void KeepSpareRoom(char* begin, char* end) {
    const auto first = (reinterpret_cast<std::uintptr_t>(begin) + alignof(TextLine) - 1) & ~(alignof(TextLine) - 1);
    const auto last = reinterpret_cast<std::uintptr_t>(end);
    if (first >= last) return;
    memory.spareNext = reinterpret_cast<TextLine*>(first);
    memory.spareLimit = memory.spareNext + (last - first) / sizeof(TextLine);
}

// Gives every block back to the heap and empties the memory.
void FreeDocumentMemory();

}  // namespace loader
