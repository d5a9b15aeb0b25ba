/*
 * Chains the loader's heap blocks, one chain per kind, through their headers, so that everything
 * can be freed without visiting a line.
 */
#include "viewer/document_arena.h"

#include <cstdint>
#include <initializer_list>

#include "platform/heap.h"

namespace loader {

DocumentMemory memory;

char* NewBlock(BlockHeader*& last, std::size_t bytes) {
    auto* header = static_cast<BlockHeader*>(MemAlloc(bytes));
    if (header == nullptr) return nullptr;
    header->previous = last;
    last = header;
    return reinterpret_cast<char*>(header + 1);
}

std::size_t NextBlockBytes(std::size_t last, std::size_t first, std::size_t largest) {
    if (last == 0) return first;
    // From 8 MiB, with largest 16 MiB, the answer stays 16 MiB.
    return last >= largest / 2 ? largest : last * 2;
}

void FreeDocumentMemory() {
    for (BlockHeader** last : {&memory.lastTextBlock, &memory.nodes.lastBlock, &memory.copies.lastBlock}) {
        while (*last != nullptr) {
            // Read first: the link lies inside the block being freed.
            BlockHeader* previous = (*last)->previous;
            MemFree(*last);
            *last = previous;
        }
    }
    // The cursors and spare room still point into freed blocks.
    memory = DocumentMemory{};
}

}  // namespace loader
