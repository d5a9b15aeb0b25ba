// The read-ahead: the helper thread's bytes land in the caller's room as the file holds them, each
// count it tells is in for good, and it stops at the end of the file, a full room, a read error or
// when asked, leaving the file where its reading stopped.
#include "platform/dos_read_ahead.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {
namespace fs = std::filesystem;

class DosReadAheadTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "dos_read_ahead_test.XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder = pattern;
    }
    void TearDown() override {
        DosReadAheadStop();
        if (file != nullptr) DosClose(file);
        fs::remove_all(folder);
    }

    DosFile* Open(const std::string& bytes) {
        const fs::path path = folder / "file.bin";
        std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
        file = DosOpen(path.c_str(), "r");
        return file;
    }

    // Waits as a caller that works through the bytes does, one count after the other, and checks
    // that every count only grows and that the bytes under it are the file's and stay so.
    DosReadAheadState Follow(const std::string& expected, const std::vector<char>& room) {
        DosReadAheadState state;
        std::size_t have = 0;
        for (;;) {
            state = DosReadAheadWait(have);
            EXPECT_GE(state.count, have);
            EXPECT_LE(state.count, room.size());
            EXPECT_EQ(std::string(room.data(), state.count), expected.substr(0, state.count));
            if (state.ended) return state;
            EXPECT_GT(state.count, have) << "a wait that did not end gives more than it was asked past";
            have = state.count;
        }
    }

    static std::string Bytes(std::size_t count) {
        std::string bytes;
        for (std::size_t i = 0; i < count; ++i) bytes += static_cast<char>(i * 7 % 251);  // CRs, LFs, Ctrl-Z, NULs too
        return bytes;
    }

    fs::path folder;
    DosFile* file = nullptr;
};

TEST_F(DosReadAheadTest, ReadsTheWholeFileInPiecesOfAnySize) {
    const std::string bytes = Bytes(100000);
    for (const std::size_t piece :
         {std::size_t{1}, std::size_t{3}, std::size_t{4096}, std::size_t{65536}, std::size_t{1} << 20}) {
        SCOPED_TRACE("pieces of " + std::to_string(piece));
        ASSERT_NE(Open(bytes), nullptr);
        std::vector<char> room(bytes.size() + 10);
        ASSERT_TRUE(DosReadAheadStart(file, room.data(), room.size(), piece));
        const DosReadAheadState state = Follow(bytes, room);
        EXPECT_EQ(state.count, bytes.size());
        EXPECT_FALSE(state.failed);
        EXPECT_EQ(DosReadAheadStop().count, bytes.size());
        char after = 0;
        EXPECT_EQ(DosReadStoredBytes(file, &after, 1), 0) << "the file is at its end";
        DosClose(file);
        file = nullptr;
    }
}

TEST_F(DosReadAheadTest, AFullRoomLeavesTheRestToTheCaller) {
    const std::string bytes = Bytes(10000);
    ASSERT_NE(Open(bytes), nullptr);
    std::vector<char> room(6000);
    ASSERT_TRUE(DosReadAheadStart(file, room.data(), room.size(), 1000));
    const DosReadAheadState state = Follow(bytes, room);
    EXPECT_EQ(state.count, room.size());
    EXPECT_FALSE(state.failed);
    DosReadAheadStop();
    std::vector<char> rest(bytes.size());
    EXPECT_EQ(DosReadStoredBytes(file, rest.data(), rest.size()), 4000);
    EXPECT_EQ(std::string(rest.data(), 4000), bytes.substr(6000));
}

TEST_F(DosReadAheadTest, AStopEndsTheReadingWhereItIs) {
    const std::string bytes = Bytes(200000);
    ASSERT_NE(Open(bytes), nullptr);
    std::vector<char> room(bytes.size());
    ASSERT_TRUE(DosReadAheadStart(file, room.data(), room.size(), 1));
    EXPECT_FALSE(DosReadAheadStart(file, room.data(), room.size(), 1)) << "one at a time";
    const std::size_t seen = DosReadAheadWait(10).count;
    const DosReadAheadState stopped = DosReadAheadStop();
    EXPECT_GT(stopped.count, 10U);
    ASSERT_LT(stopped.count, bytes.size()) << "a byte at a time takes longer than a stop";
    EXPECT_GE(stopped.count, seen);
    EXPECT_EQ(std::string(room.data(), stopped.count), bytes.substr(0, stopped.count));
    EXPECT_EQ(DosReadAheadWait(stopped.count).count, stopped.count) << "no helper, nothing more";
    // The file goes on right after the last byte the helper told of.
    char next = 0;
    ASSERT_EQ(DosReadStoredBytes(file, &next, 1), 1);
    EXPECT_EQ(next, bytes[stopped.count]);
    // And a new read-ahead may start.
    std::vector<char> more(bytes.size());
    ASSERT_TRUE(DosReadAheadStart(file, more.data(), more.size(), 4096));
    EXPECT_EQ(Follow(bytes.substr(stopped.count + 1), more).count, bytes.size() - stopped.count - 1);
}

TEST_F(DosReadAheadTest, AReadErrorEndsItAsFailed) {
    // A directory opened for reading refuses read() itself.
    const int descriptor = open(folder.c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(descriptor, 0);
    file = DosOpenDescriptor(descriptor);
    ASSERT_NE(file, nullptr);
    std::vector<char> room(100);
    ASSERT_TRUE(DosReadAheadStart(file, room.data(), room.size(), 10));
    const DosReadAheadState state = Follow("", room);
    EXPECT_EQ(state.count, 0U);
    EXPECT_TRUE(state.failed);
    EXPECT_TRUE(DosReadAheadStop().failed);
    EXPECT_EQ(DosReadStoredBytes(file, room.data(), room.size()), -1) << "the file stays failed";
}

TEST_F(DosReadAheadTest, StartsOnlyWithSomethingToReadInto) {
    ASSERT_NE(Open("abc"), nullptr);
    char room[4];
    EXPECT_FALSE(DosReadAheadStart(nullptr, room, sizeof room, 1));
    EXPECT_FALSE(DosReadAheadStart(file, nullptr, sizeof room, 1));
    EXPECT_FALSE(DosReadAheadStart(file, room, sizeof room, 0));
}
}  // namespace
