// The programs' operator new and delete, on the C library's malloc and free. They are all the
// programs would take from the C++ library, so with these the programs need no library but the C
// library: nothing more for the loader to find and bind before the first frame, and nothing of the
// C++ library linked into them. Nothing here throws: the programs catch nothing, and an allocation
// that fails ends the program as an uncaught bad_alloc would.
#include <cstdlib>
#include <new>

void* operator new(std::size_t bytes) {
    if (void* block = std::malloc(bytes != 0 ? bytes : 1)) return block;
    std::abort();
}
void* operator new[](std::size_t bytes) { return operator new(bytes); }
void operator delete(void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t) noexcept { std::free(block); }
