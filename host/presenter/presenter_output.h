#pragma once
#include <cstddef>

// Where frames go: the terminal, or a buffer in tests.
struct PresenterOutput {
    void* user = nullptr;
    void (*write)(void* user, const char* bytes, std::size_t byteCount) = nullptr;
};
