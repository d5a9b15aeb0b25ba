// The file layer, and the DOS text stream over it that the loader is held to: carriage returns
// dropped, Ctrl-Z as the end, fgets-style reads across the stream's block boundaries, and the ways
// an open or a read fails.
#include "platform/dos_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "platform/heap.h"
#include "support/dos_text_stream.h"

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

    // Every read the stream gives through a buffer of size bytes, NULs in it included: the buffer is
    // filled with Ctrl-Z before each read, a byte no read holds, so the read ends at the NUL before
    // the first one left.
    static std::vector<std::string> ReadLines(DosFile* file, int size) {
        DosTextStream stream(file);
        std::vector<std::string> lines;
        std::vector<char> buffer(static_cast<std::size_t>(size));
        for (;;) {
            std::fill(buffer.begin(), buffer.end(), '\x1A');
            if (DosTextReadLine(buffer.data(), size, stream) == nullptr) break;
            const auto untouched = std::find(buffer.begin(), buffer.end(), '\x1A');
            EXPECT_TRUE(untouched != buffer.begin() && *(untouched - 1) == '\0') << "the read ends with a NUL";
            lines.emplace_back(buffer.begin(), untouched - 1);
        }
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
        {"Ctrl-Z first",
         "\x1A"
         "abc\n",
         512,
         {}},
        {"Ctrl-Z mid-line",
         "ab\ncd\x1A"
         "ef\ngh",
         512,
         {"ab\n", "cd"}},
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
    DosTextStream stream(file);
    constexpr int kBufferBytes = 8;
    char buffer[kBufferBytes];
    std::memset(buffer, '#', sizeof buffer);
    ASSERT_EQ(DosTextReadLine(buffer, kBufferBytes, stream), buffer);
    EXPECT_EQ(std::string(buffer, 6), std::string("a\0b\n\0#", 6));
    ASSERT_EQ(DosTextReadLine(buffer, kBufferBytes, stream), buffer);
    EXPECT_STREQ(buffer, "c");
    EXPECT_EQ(DosTextReadLine(buffer, kBufferBytes, stream), nullptr);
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
            const std::vector<std::string> expected = ExpectedReads(c.bytes, size);
            EXPECT_EQ(ReadFileLines(c.bytes, size), expected);
        }
    }
}

// A file past 4 GiB (sparse, so it costs no disk) opens and reads from its start on a 32-bit system
// as on a 64-bit one, where without 64-bit offsets its open fails with EOVERFLOW.
TEST_F(DosFileTest, AFileOfMoreThanFourGibibytesOpensAndReads) {
    static_assert(sizeof(off_t) == 8, "file offsets of 64 bits (_FILE_OFFSET_BITS=64 on 32-bit systems)");
    const std::string path = WriteFile("QUOR\r\nsecond line\r\n");
    const off_t bytes = (off_t{1} << 32) + 4096;
    if (truncate(path.c_str(), bytes) != 0) GTEST_SKIP() << "no sparse file of 4 GiB here: " << std::strerror(errno);
    struct stat status {};
    ASSERT_EQ(stat(path.c_str(), &status), 0);
    EXPECT_EQ(status.st_size, bytes);
    DosFile* file = DosOpen(path.c_str(), "r");
    ASSERT_NE(file, nullptr) << std::strerror(errno);
    // Its size as it is, or where a size_t cannot hold it, the most that is told.
    EXPECT_EQ(DosFileSize(file), std::min<std::uintmax_t>(static_cast<std::uintmax_t>(bytes), SIZE_MAX / 2));
    DosTextStream stream(file);
    char line[32];
    ASSERT_NE(DosTextReadLine(line, sizeof line, stream), nullptr);
    EXPECT_STREQ(line, "QUOR\n");
    ASSERT_NE(DosTextReadLine(line, sizeof line, stream), nullptr);
    EXPECT_STREQ(line, "second line\n");
    EXPECT_EQ(DosClose(file), 0);
}

// The stream reads the file in blocks of kDosTextBlockBytes; these cases put the end of a block at
// the awkward places.
// Lines of x's with CR LF endings, bytes long in all.
std::string Filler(std::size_t bytes) {
    std::string text;
    while (text.size() < bytes) {
        const std::size_t left = bytes - text.size();
        const std::size_t chars = left >= 504 ? 500 : left - 2;  // leaves no remainder under 2
        text += std::string(chars, 'x') + "\r\n";
    }
    return text;
}

TEST_F(DosFileTest, ReadsAcrossTheBlockBoundary) {
    struct Case {
        const char* what;
        std::string endOfBlock;  // ends where the first block does
        std::string nextBlock;
    };
    const Case cases[] = {
        {"a line across the boundary", "abcdefghij", "klmnopqrst\r\nnext\r\n"},
        {"CR last in the block, its LF first in the next", "abc\r", "\ndef\r\n"},
        {"CR last in the block, a character after it", "abc\r", "d\r\n"},
        {"LF last in the block", "abc\r\n", "def\r\n"},
        {"a run of CRs across the boundary", "abc\r\r", "\r\r\ndef\n"},
        {"Ctrl-Z first in the next block", "abc\r\n",
         "\x1A"
         "hidden\r\n"},
        {"Ctrl-Z right after a part line", "ab",
         "c\x1A"
         "d\r\n"},
        {"a full read ends at the boundary", std::string(511, 'f'), "\r\nnext\n"},
        {"a full read and its CR end at the boundary", std::string(510, 'g') + "\r", "\nnext\n"},
        {"a tab and a NUL across the boundary", "a\tb", std::string("c\0d\te\r\n", 8)},
        {"the last line, no line feed", "abc", "def"},
        {"a CR last in a short last block", "", "x\r\ny\r"},
    };
    // Each file starts with empty lines: a short last block then has the first block's line feeds
    // just past its end, where nothing may be read.
    const std::string firstLines(8, '\n');
    for (const Case& c : cases) {
        const std::string bytes = firstLines + Filler(kDosTextBlockBytes - firstLines.size() - c.endOfBlock.size()) +
                                  c.endOfBlock + c.nextBlock;
        for (int size : {512}) {
            SCOPED_TRACE(std::string(c.what) + ", size " + std::to_string(size));
            EXPECT_EQ(ReadFileLines(bytes, size), ExpectedReads(bytes, size));
        }
    }
}

TEST_F(DosFileTest, OpenRefusesWhatCannotBeRead) {
    const std::string file = WriteFile("text\n");
    EXPECT_EQ(DosOpen(folder.string().c_str(), "r"), nullptr) << "a directory";
    EXPECT_EQ(DosOpen((folder / "absent.txt").string().c_str(), "r"), nullptr) << "no such file";
    EXPECT_EQ(DosOpen(file.c_str(), "w"), nullptr) << "a mode other than reading text";

    MemSetFailureHook([](std::size_t, void*) { return true; }, nullptr);
    EXPECT_EQ(DosOpen(file.c_str(), "r"), nullptr) << "no memory for the file's record";
    MemSetFailureHook(nullptr, nullptr);

    DosFile* opened = DosOpen(file.c_str(), "rt");
    ASSERT_NE(opened, nullptr);
    EXPECT_EQ(DosClose(opened), 0);
}

// Only a regular file is read. A FIFO with no writer would hold the open for ever and a device
// such as /dev/zero has no end: both are refused at once, as is a socket. A link to a file is fine.
TEST_F(DosFileTest, OpenTakesOnlyARegularFile) {
    const std::string fifo = (folder / "fifo").string();
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string zero = (folder / "zero").string();
    fs::create_symlink("/dev/zero", zero);
    const std::string socketPath = (folder / "socket").string();
    const int listener = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT(socketPath.size(), sizeof address.sun_path);
    std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size() + 1);
    ASSERT_EQ(bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    for (const std::string& path : {fifo, zero, socketPath}) {
        EXPECT_EQ(DosOpen(path.c_str(), "r"), nullptr) << path;
    }
    close(listener);

    const std::string link = (folder / "link").string();
    fs::create_symlink(WriteFile("text\n"), link);
    DosFile* opened = DosOpen(link.c_str(), "r");
    ASSERT_NE(opened, nullptr);
    DosTextStream stream(opened);
    char buffer[16];
    ASSERT_NE(DosTextReadLine(buffer, sizeof buffer, stream), nullptr);
    EXPECT_STREQ(buffer, "text\n");
    EXPECT_EQ(fcntl(opened->descriptor, F_GETFL) & O_NONBLOCK, 0);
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
    DosTextStream stream(file);

    constexpr int kBufferBytes = 512;
    char buffer[kBufferBytes];
    ASSERT_NE(DosTextReadLine(buffer, kBufferBytes, stream), nullptr);
    EXPECT_STREQ(buffer, "one\n");
    ASSERT_NE(DosTextReadLine(buffer, kBufferBytes, stream), nullptr);
    EXPECT_STREQ(buffer, "two\n");
    EXPECT_EQ(DosTextReadLine(buffer, kBufferBytes, stream), nullptr) << "the partial line is dropped";

    const std::string after = "ee\nfour\n";
    ASSERT_EQ(write(ends[1], after.data(), after.size()), static_cast<ssize_t>(after.size()));
    EXPECT_EQ(DosTextReadLine(buffer, kBufferBytes, stream), nullptr) << "nothing after an error";

    EXPECT_EQ(DosClose(file), 0);
    EXPECT_EQ(fcntl(ends[0], F_GETFD), -1) << "the stream closes its descriptor";
    close(ends[1]);
}
}  // namespace
