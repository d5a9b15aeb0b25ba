#include "platform/heap.h"

#include <cstdlib>

namespace {
struct HeapState {
    MemFailureHook failureHook = nullptr;
    void* failureUser = nullptr;
};
HeapState heap;

bool ShouldFail(std::size_t bytes) {
    return heap.failureHook != nullptr && heap.failureHook(bytes, heap.failureUser);
}
}  // namespace

void* MemAlloc(std::size_t bytes) {
    if (ShouldFail(bytes)) return nullptr;
    return std::malloc(bytes == 0 ? 1 : bytes);
}

void* MemAllocZeroed(std::size_t count, std::size_t size) {
    if (size != 0 && count > static_cast<std::size_t>(-1) / size) return nullptr;
    if (ShouldFail(count * size)) return nullptr;
    return std::calloc(count == 0 ? 1 : count, size == 0 ? 1 : size);
}

void MemFree(void* block) { std::free(block); }

void MemSetFailureHook(MemFailureHook hook, void* user) {
    heap.failureHook = hook;
    heap.failureUser = user;
}
