// The programs' heap. Requests from 2 MB on get a mapping of their own on huge pages, given back
// when freed; those between go to the C library. Small ones, which are many and seldom returned,
// are cut from big zero-filled chunks one after another: no per-block header, no search, and
// chunks after the first backed by huge pages where the system offers them, so they cost little
// more than their own bytes and far fewer page faults. Under the address sanitizer every request
// goes to the C library, so that each block keeps its own guarded bounds.
#include "platform/heap.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>
#endif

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
constexpr std::size_t kSmallBlockBytes = 4096;         // up to this, blocks are cut from chunks
constexpr std::size_t kFirstChunkBytes = 2u << 20;     // chunks double from here...
constexpr std::size_t kLargestChunkBytes = 64u << 20;  // ...up to this
constexpr std::size_t kHugePageBytes = 2u << 20;
constexpr std::size_t kMaxChunks = 4096;
// Requests from this size on get a mapping of their own (the loader's blocks of a large document).
constexpr std::size_t kLargeBlockBytes = kHugePageBytes;
constexpr std::size_t kMaxLargeBlocks = 128;  // more at once go to the C library
constexpr std::size_t kPageBytes = 4096;

struct Chunk {
    std::uintptr_t begin = 0;
    std::uintptr_t end = 0;
};

struct HeapState {
    MemFailureHook failureHook = nullptr;
    void* failureUser = nullptr;
    std::uintptr_t next = 0;        // the first free byte of the current chunk
    std::uintptr_t limit = 0;       // the end of the current chunk
    std::uintptr_t populated = 0;   // the current chunk is backed by memory up to here
    Chunk chunks[kMaxChunks] = {};  // every chunk ever mapped, so MemFree can tell their blocks apart
    std::size_t chunkCount = 0;
    Chunk large[kMaxLargeBlocks] = {};  // the large blocks in use; begin 0 where a slot is free
};
HeapState heap;

// The size of the chunk mapped after `index` others: they double from the first to the largest.
std::size_t ChunkBytes(std::size_t index) {
    std::size_t bytes = kFirstChunkBytes;
    for (; index > 0 && bytes < kLargestChunkBytes; --index) bytes *= 2;
    return bytes;
}

bool ShouldFail(std::size_t bytes) { return heap.failureHook != nullptr && heap.failureHook(bytes, heap.failureUser); }

// The alignment an object of this size may need: the largest power of two that divides it, up to 16.
std::uintptr_t AlignmentFor(std::size_t bytes) {
    const std::uintptr_t lowestBit = bytes & (~bytes + 1);  // bytes > 0
    return lowestBit < 16 ? lowestBit : 16;
}

#if defined(_WIN32)
// Windows gives huge pages only to a program with a privilege: chunks and large blocks are plain
// committed reservations, zero-filled, on its 64 KB allocation granularity; 0 when there is none.
std::uintptr_t MapAligned(std::size_t bytes, bool) {
    return reinterpret_cast<std::uintptr_t>(VirtualAlloc(nullptr, bytes, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
}

void Unmap(void* block, std::size_t) { VirtualFree(block, 0, MEM_RELEASE); }
#else
// Fresh zero-filled memory of its own, or MAP_FAILED.
void* MapZeroed(std::size_t bytes) {
#if defined(MAP_ANONYMOUS)
    return mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
#elif defined(MAP_ANON)
    // The older spelling, which every BSD has.
    return mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANON, -1, 0);
#else
    // Strict POSIX.1-2008 names no anonymous mapping: a private one of /dev/zero is the same.
    const int zero = open("/dev/zero", O_RDWR | O_CLOEXEC);
    if (zero < 0) return MAP_FAILED;
    void* mapped = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE, zero, 0);
    close(zero);
    return mapped;
#endif
}

// Zero-filled memory of bytes (a multiple of the page size), 0 when there is none. On huge pages:
// starting on a huge-page boundary, or the system backs its first and last part with small pages.
std::uintptr_t MapAligned(std::size_t bytes, bool huge) {
    if (!huge) {
        void* mapped = MapZeroed(bytes);
        return mapped == MAP_FAILED ? 0 : reinterpret_cast<std::uintptr_t>(mapped);
    }
    void* mapped = MapZeroed(bytes + kHugePageBytes);
    if (mapped == MAP_FAILED) return 0;
    const auto mappedBegin = reinterpret_cast<std::uintptr_t>(mapped);
    const std::uintptr_t begin = (mappedBegin + kHugePageBytes - 1) & ~(kHugePageBytes - 1);
    const std::uintptr_t headBytes = begin - mappedBegin;  // under a huge page: the rest of the slack lies at the end
    if (headBytes > 0) munmap(mapped, headBytes);
    munmap(reinterpret_cast<void*>(begin + bytes), kHugePageBytes - headBytes);
#if defined(MADV_HUGEPAGE)
    // Linux's transparent huge pages, asked for where the system knows them.
    madvise(reinterpret_cast<void*>(begin), bytes, MADV_HUGEPAGE);
#endif
    return begin;
}

void Unmap(void* block, std::size_t bytes) { munmap(block, bytes); }
#endif

bool MapChunk(std::size_t atLeastBytes) {
    if (heap.chunkCount == kMaxChunks) return false;
    std::size_t bytes = ChunkBytes(heap.chunkCount);
    while (bytes < atLeastBytes) bytes *= 2;
    // Not the first chunk: all a small file's blocks fit in it, and a huge page is zeroed whole at
    // its first touch, 2 MB before the first frame where a few small pages do.
    const std::uintptr_t begin = MapAligned(bytes, heap.chunkCount > 0);
    if (begin == 0) return false;
    heap.next = begin;
    heap.populated = begin;
    heap.limit = begin + bytes;
    heap.chunks[heap.chunkCount++] = Chunk{heap.next, heap.limit};
    return true;
}

// Backs the current chunk with memory past heap.next, in one call instead of a page fault per page
// where the system gives small pages only: ahead by as much as the chunk has used already (64 KB
// at first), through the next huge-page boundary at most. A small file's few blocks cost a few
// pages before the first frame, not a whole huge page of zeros; a large one's, few calls.
void Populate() {
    constexpr std::uintptr_t kFirstPopulateBytes = 64u << 10;
    const std::uintptr_t used = heap.next - heap.chunks[heap.chunkCount - 1].begin;
    const std::uintptr_t ahead = used > kFirstPopulateBytes ? used : kFirstPopulateBytes;
    const std::uintptr_t hugePageEnd = (heap.next + kHugePageBytes - 1) & ~(kHugePageBytes - 1);
    const std::uintptr_t step = (heap.next + ahead + kFirstPopulateBytes - 1) & ~(kFirstPopulateBytes - 1);
    std::uintptr_t upTo = step < hugePageEnd ? step : hugePageEnd;
    if (upTo > heap.limit) upTo = heap.limit;
#if defined(MADV_POPULATE_WRITE)
    // Linux's, from 5.14: older systems refuse the advice; their pages then come one fault at a time.
    madvise(reinterpret_cast<void*>(heap.populated), upTo - heap.populated, MADV_POPULATE_WRITE);
#endif
    heap.populated = upTo;
}

// A block from a fresh chunk, for when the current one has no room left.
void* CutBlockFromNewChunk(std::size_t bytes) {
    if (!MapChunk(bytes)) return nullptr;
    const std::uintptr_t start = heap.next;
    heap.next = start + bytes;
    Populate();
    return reinterpret_cast<void*>(start);
}

// A block from the current chunk; fresh chunk memory is zero and never handed out twice.
inline void* CutBlock(std::size_t bytes) {
    const std::uintptr_t alignment = AlignmentFor(bytes);
    const std::uintptr_t start = (heap.next + alignment - 1) & ~(alignment - 1);
    if (start + bytes > heap.limit) return CutBlockFromNewChunk(bytes);  // also before the first
    heap.next = start + bytes;
    if (heap.next > heap.populated) Populate();
    return reinterpret_cast<void*>(start);
}

// A large block: a mapping of its own, on huge pages where the system offers them, its pages
// backed as they are first touched. Given back to the system by MemFree.
void* MapLargeBlock(std::size_t bytes) {
    std::size_t slot = 0;
    while (slot < kMaxLargeBlocks && heap.large[slot].begin != 0) ++slot;
    if (slot == kMaxLargeBlocks) return std::calloc(1, bytes);
    const std::size_t mappedBytes = (bytes + kPageBytes - 1) & ~(kPageBytes - 1);
    const std::uintptr_t begin = MapAligned(mappedBytes, true);
    if (begin == 0) return nullptr;
    heap.large[slot] = Chunk{begin, begin + mappedBytes};
    return reinterpret_cast<void*>(begin);
}

// Unmaps block where it is a large block; false where it is not one.
bool UnmapLargeBlock(void* block) {
    const auto address = reinterpret_cast<std::uintptr_t>(block);
    for (Chunk& large : heap.large) {
        if (large.begin == address) {
            Unmap(block, large.end - large.begin);
            large = Chunk{};
            return true;
        }
    }
    return false;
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
    if (QUOR_HEAP_ARENA && bytes >= kLargeBlockBytes) return MapLargeBlock(bytes);
    return std::malloc(bytes);
}

void* MemAllocZeroed(std::size_t count, std::size_t size) {
    std::size_t bytes = 0;
    if (__builtin_mul_overflow(count, size, &bytes)) return nullptr;
    if (ShouldFail(bytes)) return nullptr;
    if (QUOR_HEAP_ARENA && bytes <= kSmallBlockBytes) return CutBlock(bytes == 0 ? 1 : bytes);
    if (QUOR_HEAP_ARENA && bytes >= kLargeBlockBytes) return MapLargeBlock(bytes);  // zero as mapped
    return std::calloc(count == 0 ? 1 : count, size == 0 ? 1 : size);
}

void MemFree(void* block) {
    // Small blocks stay with their chunk until the program ends.
    if (block == nullptr || (QUOR_HEAP_ARENA && (InChunk(block) || UnmapLargeBlock(block)))) return;
    std::free(block);
}

void MemSetFailureHook(MemFailureHook hook, void* user) {
    heap.failureHook = hook;
    heap.failureUser = user;
}
