// The DOS text stream: carriage returns dropped, Ctrl-Z as the end, fgets-style reads across the
// stream's block boundaries, and the ways an open or a read fails.
#include "platform/dos_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "platform/heap.h"

namespace {
namespace fs = std::filesystem;

class DosFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "dos_file_test.XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder = pattern;
    }
    void TearDown() override {
        MemSetFailureHook(nullptr, nullptr);
        fs::remove_all(folder);
    }

    std::string WriteFile(const std::string& bytes) {
        const fs::path path = folder / "file.txt";
        std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
        return path.string();
    }

    // Every line the stream gives through a buffer of size bytes; a NUL in a line ends it here.
    static std::vector<std::string> ReadLines(DosFile* file, int size) {
        std::vector<std::string> lines;
        std::vector<char> buffer(static_cast<std::size_t>(size));
        while (DosReadLine(buffer.data(), size, file) != nullptr) lines.emplace_back(buffer.data());
        return lines;
    }

    std::vector<std::string> ReadFileLines(const std::string& bytes, int size) {
        DosFile* file = DosOpen(WriteFile(bytes).c_str(), "r");
        EXPECT_NE(file, nullptr);
        if (file == nullptr) return {};
        std::vector<std::string> lines = ReadLines(file, size);
        EXPECT_EQ(DosClose(file), 0);
        return lines;
    }

    fs::path folder;
};

// What the stream must give, worked out the plain way: translate the whole file, then cut it into
// reads of at most size - 1 characters, each ending at the latest with its line feed.
std::vector<std::string> ExpectedReads(const std::string& bytes, int size) {
    std::string text;
    for (char byte : bytes) {
        if (byte == 26) break;
        if (byte != 13) text += byte;
    }
    std::vector<std::string> reads;
    const auto room = static_cast<std::size_t>(size - 1);
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t length = 0;
        while (at + length < text.size() && length < room) {
            if (text[at + length++] == '\n') break;
        }
        reads.push_back(text.substr(at, length));
        at += length;
    }
    return reads;
}

TEST_F(DosFileTest, TranslatesDosText) {
    std::string everyOtherByte;
    for (int byte = 1; byte < 256; ++byte) {
        if (byte != 10 && byte != 13 && byte != 26) everyOtherByte += static_cast<char>(byte);
    }
    struct Case {
        const char* what;
        std::string bytes;
        int size;
        std::vector<std::string> reads;
    };
    const Case cases[] = {
        {"empty file", "", 512, {}},
        {"CR LF and LF endings", "A\r\n\r\nB\nC\r\n", 512, {"A\n", "\n", "B\n", "C\n"}},
        {"CR inside a line, in runs, and at the end", "a\rb\r\r\rc\n\rd\r", 512, {"abc\n", "d"}},
        {"no final line feed", "x\ny", 512, {"x\n", "y"}},
        {"Ctrl-Z first", "\x1A" "abc\n", 512, {}},
        {"Ctrl-Z mid-line", "ab\ncd\x1A" "ef\ngh", 512, {"ab\n", "cd"}},
        {"Ctrl-Z after a line feed", "ab\n\x1A\n", 512, {"ab\n"}},
        {"other bytes unchanged", everyOtherByte + "\n", 512, {everyOtherByte + "\n"}},
        {"reads of size - 1", "abcdefg\nhi", 4, {"abc", "def", "g\n", "hi"}},
        {"CRs not counted toward the size", "ab\r\rc\r\n", 4, {"abc", "\n"}},
        {"one character a read", "ab\n", 2, {"a", "b", "\n"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ReadFileLines(c.bytes, c.size), c.reads);
    }
}

TEST_F(DosFileTest, NulBytesPassIntoTheBuffer) {
    DosFile* file = DosOpen(WriteFile(std::string("a\0b\r\nc", 6)).c_str(), "r");
    ASSERT_NE(file, nullptr);
    constexpr int kBufferBytes = 8;
    char buffer[kBufferBytes];
    std::memset(buffer, '#', sizeof buffer);
    ASSERT_EQ(DosReadLine(buffer, kBufferBytes, file), buffer);
    EXPECT_EQ(std::string(buffer, 6), std::string("a\0b\n\0#", 6));
    ASSERT_EQ(DosReadLine(buffer, kBufferBytes, file), buffer);
    EXPECT_STREQ(buffer, "c");
    EXPECT_EQ(DosReadLine(buffer, kBufferBytes, file), nullptr);
    EXPECT_EQ(DosClose(file), 0);
}

// Files of several blocks, so that lines, CR runs and the Ctrl-Z fall across block boundaries.
TEST_F(DosFileTest, LargeFilesReadAsTheirTranslation) {
    std::mt19937 random(2027);
    auto mixed = [&](std::size_t bytes) {
        const char alphabet[] = "abcdefgh \t\r\r\n\n\xDB\xB0";
        std::string text;
        for (std::size_t i = 0; i < bytes; ++i) text += alphabet[random() % (sizeof alphabet - 1)];
        return text;
    };
    const std::string mixedText = mixed(700'000);
    struct Case {
        const char* what;
        std::string bytes;
    };
    const Case cases[] = {
        {"short lines, many CRs", mixedText},
        {"Ctrl-Z in the third block", mixedText.substr(0, 600'000) + "\x1A" + mixedText.substr(0, 9)},
        {"a block of nothing but CRs", std::string(300'000, '\r') + "x\r\ny"},
        {"one line longer than a block", std::string(600'000, 'w') + "\r\nz"},
    };
    for (const Case& c : cases) {
        for (int size : {2, 512, 300'000}) {
            SCOPED_TRACE(std::string(c.what) + ", size " + std::to_string(size));
            EXPECT_EQ(ReadFileLines(c.bytes, size), ExpectedReads(c.bytes, size));
        }
    }
}

TEST_F(DosFileTest, OpenRefusesWhatCannotBeRead) {
    const std::string file = WriteFile("text\n");
    EXPECT_EQ(DosOpen(folder.string().c_str(), "r"), nullptr) << "a directory";
    EXPECT_EQ(DosOpen((folder / "absent.txt").string().c_str(), "r"), nullptr) << "no such file";
    EXPECT_EQ(DosOpen(file.c_str(), "w"), nullptr) << "a mode other than reading text";

    MemSetFailureHook([](std::size_t, void*) { return true; }, nullptr);
    EXPECT_EQ(DosOpen(file.c_str(), "r"), nullptr) << "no memory for the stream";
    MemSetFailureHook(nullptr, nullptr);

    DosFile* opened = DosOpen(file.c_str(), "rt");
    ASSERT_NE(opened, nullptr);
    EXPECT_EQ(DosClose(opened), 0);
}

// A non-blocking pipe that has run dry while its writer is still there makes read fail (EAGAIN):
// an error after the first bytes of the stream.
TEST_F(DosFileTest, ReadErrorDropsThePartialLineAndEndsTheStream) {
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    ASSERT_EQ(fcntl(ends[0], F_SETFL, O_NONBLOCK), 0);
    const std::string before = "one\r\ntwo\nthr";
    ASSERT_EQ(write(ends[1], before.data(), before.size()), static_cast<ssize_t>(before.size()));
    DosFile* file = DosOpenDescriptor(ends[0]);
    ASSERT_NE(file, nullptr);

    constexpr int kBufferBytes = 512;
    char buffer[kBufferBytes];
    ASSERT_NE(DosReadLine(buffer, kBufferBytes, file), nullptr);
    EXPECT_STREQ(buffer, "one\n");
    ASSERT_NE(DosReadLine(buffer, kBufferBytes, file), nullptr);
    EXPECT_STREQ(buffer, "two\n");
    EXPECT_EQ(DosReadLine(buffer, kBufferBytes, file), nullptr) << "the partial line is dropped";

    const std::string after = "ee\nfour\n";
    ASSERT_EQ(write(ends[1], after.data(), after.size()), static_cast<ssize_t>(after.size()));
    EXPECT_EQ(DosReadLine(buffer, kBufferBytes, file), nullptr) << "nothing after an error";

    EXPECT_EQ(DosClose(file), 0);
    EXPECT_EQ(fcntl(ends[0], F_GETFD), -1) << "the stream closes its descriptor";
    close(ends[1]);
}
}  // namespace
