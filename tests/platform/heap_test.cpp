/*
 * Checks the heap through its public calls: MemAlloc and MemAllocZeroed hand out blocks, MemFree
 * takes them back, and a failure hook can refuse a request. The hook is state shared by the whole
 * heap, so the tests that install it clear it again at their end. Blocks are held while later ones
 * are cut and filled with patterns, so that an overlap shows up as a changed byte.
 */
#include "platform/heap.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace {
// Returning true refuses the request. user must point to an int, which counts requests whether
// refused or not.
bool FailBlocksOf100(std::size_t bytes, void* user) {
    ++*static_cast<int*>(user);
    return bytes == 100;
}

TEST(HeapTest, TheHookMakesChosenRequestsFail) {
    int asked = 0;
    MemSetFailureHook(FailBlocksOf100, &asked);
    EXPECT_EQ(MemAlloc(100), nullptr);
    // The hook sees the product, 10 * 10 = 100, not the two factors.
    EXPECT_EQ(MemAllocZeroed(10, 10), nullptr);
    void* other = MemAlloc(99);
    EXPECT_NE(other, nullptr);
    EXPECT_EQ(asked, 3);
    // The hook holds the address of the local asked, so it must be gone before the test returns.
    // The same 100 bytes then succeed.
    MemSetFailureHook(nullptr, nullptr);
    void* now = MemAlloc(100);
    EXPECT_NE(now, nullptr);
    MemFree(other);
    MemFree(now);
}

TEST(HeapTest, BlocksAreZeroedAlignedAndApart) {
    struct Request {
        std::size_t count;
        std::size_t size;
    };
    const Request requests[] = {{1, 1}, {1, 24}, {3, 8}, {1, 77}, {1, 16}, {64, 768}, {1, 4096}, {1, 5000}};
    std::vector<void*> blocks;
    char* previous = nullptr;
    std::size_t previousBytes = 0;
    for (int round = 0; round < 50; ++round) {
        for (const Request& r : requests) {
            auto* block = static_cast<char*>(MemAllocZeroed(r.count, r.size));
            ASSERT_NE(block, nullptr);
            blocks.push_back(block);
            const std::size_t bytes = r.count * r.size;
            for (std::size_t i = 0; i < bytes; ++i) ASSERT_EQ(block[i], 0);
            const auto address = reinterpret_cast<std::uintptr_t>(block);
            // Sizes such as 1 and 77 are not held to 8-byte alignment.
            if (bytes % 8 == 0) {
                EXPECT_EQ(address % 8, 0U) << bytes;
            }
            // The new block was just found zeroed; a nonzero byte after this write means the two
            // overlap.
            if (previous != nullptr) std::memset(previous, 0x55, previousBytes);  // must not reach block
            for (std::size_t i = 0; i < bytes; ++i) ASSERT_EQ(block[i], 0);
            std::memset(block, 0xAA, bytes);
            previous = block;
            previousBytes = bytes;
        }
    }
    for (void* block : blocks) MemFree(block);
}

// Enough blocks to fill several of the heap's chunks: blocks cut before a later chunk was mapped
// keep what was written to them.
TEST(HeapTest, EarlierBlocksStayWhileLaterChunksAreMapped) {
    constexpr std::size_t kBlockBytes = 4096;
    constexpr int kBlockCount = 4000;  // more than the first few chunks hold
    std::vector<unsigned char*> blocks;
    for (int i = 0; i < kBlockCount; ++i) {
        auto* block = static_cast<unsigned char*>(MemAllocZeroed(1, kBlockBytes));
        ASSERT_NE(block, nullptr);
        ASSERT_EQ(block[0] | block[kBlockBytes - 1], 0);
        // Values run from 1 to 251, never 0, so a block that lost its contents to fresh zeroed
        // memory cannot pass.
        std::memset(block, 1 + i % 251, kBlockBytes);
        blocks.push_back(block);
    }
    for (int i = 0; i < kBlockCount; ++i) {
        const auto pattern = static_cast<unsigned char>(1 + i % 251);
        ASSERT_EQ(blocks[static_cast<std::size_t>(i)][0], pattern) << i;
        ASSERT_EQ(blocks[static_cast<std::size_t>(i)][kBlockBytes - 1], pattern) << i;
    }
    for (unsigned char* block : blocks) MemFree(block);
}

// Blocks from 2 MB on are mappings of their own: zeroed where asked, kept apart, asked of the hook
// like every request, and given back by MemFree.
TEST(HeapTest, LargeBlocksAreZeroedApartAndGivenBack) {
    constexpr std::size_t kLarge = (8u << 20) + 100;
    int asked = 0;
    MemSetFailureHook(FailBlocksOf100, &asked);
    for (int round = 0; round < 8; ++round) {
        auto* first = static_cast<unsigned char*>(MemAllocZeroed(1, kLarge));
        auto* second = static_cast<unsigned char*>(MemAlloc(kLarge));
        ASSERT_NE(first, nullptr);
        ASSERT_NE(second, nullptr);
        ASSERT_EQ(first[0] | first[kLarge / 2] | first[kLarge - 1], 0);
        std::memset(first, 0x11, kLarge);
        std::memset(second, 0x22, kLarge);
        ASSERT_EQ(first[kLarge - 1], 0x11);
        MemFree(first);
        MemFree(second);
    }
    // 8 rounds of two requests; the frees do not count.
    EXPECT_EQ(asked, 16);
    MemSetFailureHook(nullptr, nullptr);
}

// The true product is about 1.5 times SIZE_MAX and would wrap to roughly half of it.
TEST(HeapTest, OverflowingProductsFail) { EXPECT_EQ(MemAllocZeroed(SIZE_MAX / 2, 3), nullptr); }
}  // namespace
