// The DOS text rules on Windows, whose C library would apply rules of its own to a file opened in
// text mode: the file is read as stored, and the CRs, the Ctrl-Z and the long lines are the
// stream's and the loader's business.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/dos_file.h"
#include "viewer/document.h"

namespace {

std::string WriteTemporary(const std::string& name, const std::string& bytes) {
    const std::filesystem::path path = std::filesystem::temp_directory_path() / name;
    std::FILE* file = std::fopen(path.string().c_str(), "wb");
    if (file == nullptr) return "";
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
    return path.string();
}

std::vector<std::string> Loaded(const std::string& path) {
    FreeDocument();
    DosFile* file = DosOpen(path.c_str(), "r");
    EXPECT_NE(file, nullptr);
    if (file == nullptr) return {};
    EXPECT_EQ(LoadDocument(file, 5), 1);
    DosClose(file);
    std::vector<std::string> lines;
    for (const TextLine* line = documentHead; line != nullptr; line = line->next) lines.emplace_back(line->text);
    FreeDocument();
    return lines;
}

TEST(DosTextOnWindows, EveryCarriageReturnIsDroppedAndCtrlZEndsTheFile) {
    const std::string path = WriteTemporary("quor-dos-text.nfo", "one\r\ntwo\r\r\nth\rree\n\r\nlast\x1a after\r\n");
    EXPECT_EQ(Loaded(path), (std::vector<std::string>{"one", "two", "three", "", "last"}));
    std::filesystem::remove(path);
}

TEST(DosTextOnWindows, ALargeFileReadAheadLoadsEveryLineWithoutItsCarriageReturn) {
    std::string bytes;
    const int lineCount = 60000;  // past a megabyte: read on the helper thread
    for (int n = 0; n < lineCount; ++n) bytes += "line " + std::to_string(n) + " of the long info file\r\n";
    bytes += std::string(600, 'x') + "\r\n";  // 511 characters, then the rest as a line of its own
    const std::string path = WriteTemporary("quor-dos-large.nfo", bytes);
    ASSERT_GT(bytes.size(), 1u << 20);
    const std::vector<std::string> lines = Loaded(path);
    ASSERT_EQ(lines.size(), static_cast<std::size_t>(lineCount + 2));
    EXPECT_EQ(lines[0], "line 0 of the long info file");
    EXPECT_EQ(lines[lineCount - 1], "line 59999 of the long info file");
    EXPECT_EQ(lines[lineCount].size(), 511u);
    EXPECT_EQ(lines[lineCount + 1].size(), 89u);
    std::filesystem::remove(path);
}

TEST(DosTextOnWindows, OnlyARegularFileOpens) {
    EXPECT_EQ(DosOpen("NUL", "r"), nullptr);  // a device has no end to read to
    EXPECT_EQ(DosOpen(std::filesystem::temp_directory_path().string().c_str(), "r"), nullptr);
    EXPECT_EQ(DosOpen("quor-no-such-file.nfo", "r"), nullptr);
}

}  // namespace
