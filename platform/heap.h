#pragma once
// The programs' heap. Every allocation the programs make goes through here, so that a test can make
// a request fail and the out-of-memory paths run for real.
#include <cstddef>

// Plain allocation; none (nullptr) when memory runs out.
void* MemAlloc(std::size_t bytes);
// count * size bytes, zero-filled; none when memory runs out or the product overflows.
void* MemAllocZeroed(std::size_t count, std::size_t size);
void MemFree(void* block);

// Tests: the hook is asked before every request and makes it fail by returning true.
// Pass nullptr to clear it.
using MemFailureHook = bool (*)(std::size_t bytes, void* user);
void MemSetFailureHook(MemFailureHook hook, void* user);
