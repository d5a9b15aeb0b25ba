// The document loader: lines as the info file holds them, tab stops, the list's links, and the
// two ways loading ends early (memory running out, a read error).
#include "viewer/document.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/heap.h"
#include "viewer/app.h"

namespace {
class DocumentTest : public ::testing::Test {
protected:
    void TearDown() override { Clear(); }

    // Frees the document and forgets it, so the next case starts from an empty list.
    void Clear() {
        ViewerReset();
        if (writeEnd >= 0) close(writeEnd);
        writeEnd = -1;
    }

    // A stream over a pipe that holds bytes. With readErrorAfter the writer stays and the pipe is
    // non-blocking, so the read after the bytes fails instead of meeting the end of the file.
    DosFile* Stream(const std::string& bytes, bool readErrorAfter = false) {
        int ends[2];
        if (pipe(ends) != 0) return nullptr;
        if (write(ends[1], bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
            return nullptr;
        }
        if (readErrorAfter) {
            fcntl(ends[0], F_SETFL, O_NONBLOCK);
            writeEnd = ends[1];
        } else {
            close(ends[1]);
        }
        return DosOpenDescriptor(ends[0]);
    }

    std::vector<std::string> LoadLines(const std::string& bytes, int expectedResult = 1,
                                       bool readErrorAfter = false) {
        DosFile* file = Stream(bytes, readErrorAfter);
        EXPECT_NE(file, nullptr);
        if (file == nullptr) return {};
        EXPECT_EQ(LoadDocument(file, 5), expectedResult);
        MemSetFailureHook(nullptr, nullptr);
        DosClose(file);
        return Lines();
    }

    // The texts from head to tail, after checking that the links mirror each other.
    static std::vector<std::string> Lines() {
        std::vector<std::string> forward;
        const TextLine* previous = nullptr;
        for (const TextLine* line = documentHead; line != nullptr; line = line->next) {
            EXPECT_EQ(line->prev, previous);
            forward.emplace_back(line->text);
            previous = line;
        }
        EXPECT_EQ(documentTail, previous);
        std::vector<std::string> backward;
        for (const TextLine* line = documentTail; line != nullptr; line = line->prev) {
            backward.emplace_back(line->text);
        }
        EXPECT_EQ(std::vector<std::string>(backward.rbegin(), backward.rend()), forward);
        return forward;
    }

    int writeEnd = -1;
};

std::string Repeat(std::size_t count, char c) { return std::string(count, c); }

TEST_F(DocumentTest, LoadsTheLinesOfTheFile) {
    struct Case {
        const char* what;
        std::string bytes;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"empty file", "", {}},
        {"Ctrl-Z first", "\x1A" "A\r\n", {}},
        {"CR LF, an empty line, no final LF", "A\r\n\r\nB", {"A", "", "B"}},
        {"CR inside a line", "a\rb\r\n", {"ab"}},
        {"final LF adds no line", "x\ny\n", {"x", "y"}},
        {"a lone LF is one empty line", "\n", {""}},
        {"Ctrl-Z mid-line", "ab\ncd\x1A" "ef\ngh\n", {"ab", "cd"}},
        {"NUL cuts the line", std::string("ab\0cd\nef", 8), {"ab", "ef"}},
        {"control bytes and 255 pass", "\x01\x07\x1B\xDB\xFF\n", {"\x01\x07\x1B\xDB\xFF"}},
        {"1000 characters", Repeat(1000, 'm') + "\n", {Repeat(511, 'm'), Repeat(489, 'm')}},
        {"exactly 511 and LF", Repeat(511, 'e') + "\nz", {Repeat(511, 'e'), "", "z"}},
        {"CRs do not count toward 511", Repeat(300, 'c') + "\r" + Repeat(211, 'c') + "\r\n",
         {Repeat(511, 'c'), ""}},
        {"tab to column 5", "ab\tc", {"ab   c"}},
        {"tab at the start", "\tx", {"     x"}},
        {"two tabs after five characters", "abcde\t\tf",
         {std::string("abcde") + Repeat(10, ' ') + "f"}},
        {"tab stops across a line", "a\tbcdef\tg\t\th", {"a    bcdef     g         h"}},
        {"a tab before CR LF", "ab\t\r\n", {"ab   "}},
        {"a tab after a CR inside the line", "a\r\tb\r\n", {"a    b"}},
        {"another control code before a tab", "\x07\tb\n", {"\x07    b"}},
        {"a NUL after a tab", std::string("a\tb\0c\td\n", 8), {"a    b"}},
        {"a tab after a NUL", std::string("ab\0\tc\n", 6), {"ab"}},
        {"tabs past the buffer are cut", Repeat(200, '\t') + "x\nnext", {Repeat(511, ' '), "next"}},
        {"a full read with a tab is cut", Repeat(1, '\t') + Repeat(510, 'y') + "\n",
         {Repeat(5, ' ') + Repeat(506, 'y'), ""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(LoadLines(c.bytes), c.lines);
        Clear();
    }
}

// Every tab size of a small range, every column before the third stop: the tab gives the spaces
// up to the next stop, between 1 and tabSize of them.
TEST_F(DocumentTest, ExpandTabsMovesToTheNextStop) {
    for (int tabSize = 1; tabSize <= 8; ++tabSize) {
        for (int column = 0; column < 2 * tabSize + 1; ++column) {
            const std::string prefix = Repeat(static_cast<std::size_t>(column), 'a');
            const auto spaces = static_cast<std::size_t>(tabSize - column % tabSize);
            char destination[64];
            ExpandTabs(destination, (prefix + "\tz").c_str(), tabSize, sizeof destination);
            EXPECT_EQ(destination, prefix + Repeat(spaces, ' ') + "z")
                << "tab size " << tabSize << ", column " << column;
        }
    }
}

TEST_F(DocumentTest, ExpandTabsNeverWritesPastTheDestination) {
    struct Case {
        const char* source;
        int tabSize;
        std::size_t destinationBytes;
        const char* expanded;
    };
    const Case cases[] = {
        {"\t\t", 5, 8, "       "},  // the second tab is cut short
        {"ab\tc", 5, 6, "ab   "},   // the tab fits, the c does not
        {"abcdef", 5, 4, "abc"},
        {"x", 5, 1, ""},
        {"a\tb", 0, 16, "a b"},  // a tab size below 1 counts as 1
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        char destination[20];
        std::memset(destination, '#', sizeof destination);
        ExpandTabs(destination, c.source, c.tabSize, c.destinationBytes);
        EXPECT_STREQ(destination, c.expanded);
        EXPECT_EQ(std::string(destination + c.destinationBytes, sizeof destination - c.destinationBytes),
                  Repeat(sizeof destination - c.destinationBytes, '#'));
    }
    char untouched = '#';
    ExpandTabs(&untouched, "abc", 5, 0);
    EXPECT_EQ(untouched, '#');
}

struct RequestLog {
    std::vector<std::size_t> bytes;
    std::size_t failAt = static_cast<std::size_t>(-1);  // index of the request that fails
};

bool LogAndFail(std::size_t bytes, void* user) {
    auto* log = static_cast<RequestLog*>(user);
    log->bytes.push_back(bytes);
    return log->bytes.size() - 1 == log->failAt;
}

TEST_F(DocumentTest, EachLineTakesANodeAndItsExactText) {
    // The text of the last line ends at its NUL, after its tab.
    DosFile* file = Stream("one\r\n\tthree\n" + std::string("a\tb\0c\td\n", 8));
    ASSERT_NE(file, nullptr);
    RequestLog log;
    MemSetFailureHook(LogAndFail, &log);
    EXPECT_EQ(LoadDocument(file, 5), 1);
    MemSetFailureHook(nullptr, nullptr);
    DosClose(file);
    EXPECT_EQ(log.bytes, (std::vector<std::size_t>{sizeof(TextLine), 4, sizeof(TextLine), 11,
                                                    sizeof(TextLine), 7}));
}

// Requests in order: node and text of "one", of "two", of "three".
TEST_F(DocumentTest, OutOfMemoryKeepsTheLinesBefore) {
    struct Case {
        const char* what;
        std::size_t failAt;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"first node", 0, {}},
        {"first text", 1, {}},
        {"third node", 4, {"one", "two"}},
        {"third text", 5, {"one", "two"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DosFile* file = Stream("one\ntwo\nthree\nfour\n");
        ASSERT_NE(file, nullptr);
        RequestLog log;
        log.failAt = c.failAt;
        MemSetFailureHook(LogAndFail, &log);
        EXPECT_EQ(LoadDocument(file, 5), 0);
        MemSetFailureHook(nullptr, nullptr);
        DosClose(file);
        EXPECT_EQ(log.bytes.size(), c.failAt + 1) << "loading stops at the failed request";
        EXPECT_EQ(Lines(), c.lines);
        Clear();
    }
}

TEST_F(DocumentTest, ReadErrorEndsTheDocumentThere) {
    struct Case {
        const char* what;
        std::string bytes;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"in the middle of a line", "one\r\ntwo\nthr", {"one", "two"}},
        {"right after a line feed", "one\n", {"one"}},
        {"before the first byte", "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(LoadLines(c.bytes, 1, true), c.lines);
        Clear();
    }
}
}  // namespace
