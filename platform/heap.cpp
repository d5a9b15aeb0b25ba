// The programs' heap. Large requests go to the C library. Small ones, which the viewer makes by the
// million (a line record and a line's text for every line of the info file) and never returns, are
// cut from big zero-filled chunks one after another: no per-block header, no search, and chunks
// backed by huge pages where the system offers them, so a large document costs little more than
// its own bytes and far fewer page faults. Under the address sanitizer every request goes to the
// C library, so that each block keeps its own guarded bounds.
#include "platform/heap.h"

#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>

#if defined(__SANITIZE_ADDRESS__)
#define QUOR_HEAP_ARENA 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QUOR_HEAP_ARENA 0
#endif
#endif
#ifndef QUOR_HEAP_ARENA
#define QUOR_HEAP_ARENA 1
#endif

namespace {
constexpr std::size_t kSmallBlockBytes = 4096;       // larger requests go to the C library
constexpr std::size_t kFirstChunkBytes = 2u << 20;   // chunks double from here...
constexpr std::size_t kLargestChunkBytes = 64u << 20;  // ...up to this
constexpr std::size_t kHugePageBytes = 2u << 20;
constexpr std::size_t kMaxChunks = 4096;

struct Chunk {
    std::uintptr_t begin = 0;
    std::uintptr_t end = 0;
};

struct HeapState {
    MemFailureHook failureHook = nullptr;
    void* failureUser = nullptr;
    std::uintptr_t next = 0;        // the first free byte of the current chunk
    std::uintptr_t limit = 0;       // the end of the current chunk
    std::size_t nextChunkBytes = kFirstChunkBytes;
    Chunk chunks[kMaxChunks] = {};  // every chunk ever mapped, so MemFree can tell their blocks apart
    std::size_t chunkCount = 0;
};
HeapState heap;

bool ShouldFail(std::size_t bytes) {
    return heap.failureHook != nullptr && heap.failureHook(bytes, heap.failureUser);
}

// The alignment an object of this size may need: the largest power of two that divides it, up to 16.
std::uintptr_t AlignmentFor(std::size_t bytes) {
    std::uintptr_t alignment = 1;
    while (alignment < 16 && bytes % (alignment * 2) == 0) alignment *= 2;
    return alignment;
}

bool MapChunk(std::size_t atLeastBytes) {
    if (heap.chunkCount == kMaxChunks) return false;
    std::size_t bytes = heap.nextChunkBytes;
    while (bytes < atLeastBytes) bytes *= 2;
    void* mapped = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) return false;
    if (bytes >= kHugePageBytes) madvise(mapped, bytes, MADV_HUGEPAGE);
    heap.next = reinterpret_cast<std::uintptr_t>(mapped);
    heap.limit = heap.next + bytes;
    heap.chunks[heap.chunkCount++] = Chunk{heap.next, heap.limit};
    if (heap.nextChunkBytes < kLargestChunkBytes) heap.nextChunkBytes *= 2;
    return true;
}

// A block from the current chunk; fresh chunk memory is zero and never handed out twice.
void* CutBlock(std::size_t bytes) {
    const std::uintptr_t alignment = AlignmentFor(bytes);
    std::uintptr_t start = (heap.next + alignment - 1) & ~(alignment - 1);
    if (heap.next == 0 || start + bytes > heap.limit) {
        if (!MapChunk(bytes)) return nullptr;
        start = heap.next;
    }
    heap.next = start + bytes;
    return reinterpret_cast<void*>(start);
}

bool InChunk(const void* block) {
    const auto address = reinterpret_cast<std::uintptr_t>(block);
    for (std::size_t i = heap.chunkCount; i > 0; --i) {
        if (address >= heap.chunks[i - 1].begin && address < heap.chunks[i - 1].end) return true;
    }
    return false;
}
}  // namespace

void* MemAlloc(std::size_t bytes) {
    if (ShouldFail(bytes)) return nullptr;
    if (bytes == 0) bytes = 1;
    if (QUOR_HEAP_ARENA && bytes <= kSmallBlockBytes) return CutBlock(bytes);
    return std::malloc(bytes);
}

void* MemAllocZeroed(std::size_t count, std::size_t size) {
    if (size != 0 && count > static_cast<std::size_t>(-1) / size) return nullptr;
    const std::size_t bytes = count * size;
    if (ShouldFail(bytes)) return nullptr;
    if (QUOR_HEAP_ARENA && bytes <= kSmallBlockBytes) return CutBlock(bytes == 0 ? 1 : bytes);
    return std::calloc(count == 0 ? 1 : count, size == 0 ? 1 : size);
}

void MemFree(void* block) {
    // Small blocks stay with their chunk until the program ends.
    if (block == nullptr || (QUOR_HEAP_ARENA && InChunk(block))) return;
    std::free(block);
}

void MemSetFailureHook(MemFailureHook hook, void* user) {
    heap.failureHook = hook;
    heap.failureUser = user;
}
