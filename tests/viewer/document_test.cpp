// The document loader: lines as the info file holds them, tab stops, the list's links, and the
// two ways loading ends early (memory running out, a read error).
#include "viewer/document.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "platform/heap.h"
#include "support/dos_text_stream.h"
#include "viewer/app.h"
#include "viewer/document_testing.h"

namespace {
struct RequestLog {
    std::vector<std::size_t> bytes;
    std::size_t failAt = static_cast<std::size_t>(-1);  // index of the request that fails
};

bool LogAndFail(std::size_t bytes, void* user) {
    auto* log = static_cast<RequestLog*>(user);
    log->bytes.push_back(bytes);
    return log->bytes.size() - 1 == log->failAt;
}

class DocumentTest : public ::testing::Test {
protected:
    void TearDown() override {
        Clear();
        DocumentUseDefaultReadAhead();
        if (!folder.empty()) std::filesystem::remove_all(folder);
    }

    // Frees the document and forgets it, so the next case starts from an empty list.
    void Clear() {
        ViewerReset();
        if (writeEnd >= 0) close(writeEnd);
        writeEnd = -1;
    }

    // A stream over a pipe that holds bytes. With readErrorAfter the writer stays and the pipe is
    // non-blocking, so the read after the bytes fails instead of meeting the end of the file.
    // More than a pipe holds goes through an unnamed file, read as a stream of unknown size all the same.
    DosFile* Stream(const std::string& bytes, bool readErrorAfter = false) {
        if (bytes.size() > 16384 && !readErrorAfter) {
            std::FILE* spill = std::tmpfile();
            if (spill == nullptr) return nullptr;
            const bool written =
                std::fwrite(bytes.data(), 1, bytes.size(), spill) == bytes.size() && std::fflush(spill) == 0;
            const int descriptor = written ? dup(fileno(spill)) : -1;
            std::fclose(spill);
            if (descriptor < 0 || lseek(descriptor, 0, SEEK_SET) != 0) return nullptr;
            return DosOpenDescriptor(descriptor);
        }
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

    // A file of these bytes, opened by its name, so that its size is known to the loader.
    DosFile* NamedFile(const std::string& bytes) {
        if (folder.empty()) {
            std::string pattern = (std::filesystem::temp_directory_path() / "document_test.XXXXXX").string();
            if (mkdtemp(pattern.data()) == nullptr) return nullptr;
            folder = pattern;
        }
        const std::filesystem::path path = folder / "QUOR.NFO";
        std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
        return DosOpen(path.c_str(), "r");
    }

    // The lines loaded from a named file of these bytes, read ahead by the helper thread in
    // pieces of pieceBytes.
    std::vector<std::string> LoadReadAhead(const std::string& bytes, std::size_t pieceBytes) {
        DocumentUseReadAhead(0, pieceBytes);
        DosFile* file = NamedFile(bytes);
        EXPECT_NE(file, nullptr);
        if (file == nullptr) return {};
        EXPECT_EQ(LoadDocument(file, 5), 1);
        DosClose(file);
        return Lines();
    }

    // Loads file with the heap's request failAt (counting from 0) failing: the load ends with 0 at
    // that request. Gives the lines it left.
    std::vector<std::string> LoadFailingAt(DosFile* file, std::size_t failAt) {
        EXPECT_NE(file, nullptr);
        if (file == nullptr) return {};
        RequestLog log;
        log.failAt = failAt;
        MemSetFailureHook(LogAndFail, &log);
        EXPECT_EQ(LoadDocument(file, 5), 0);
        MemSetFailureHook(nullptr, nullptr);
        DosClose(file);
        EXPECT_EQ(log.bytes.size(), failAt + 1) << "loading stops at the failed request";
        return Lines();
    }

    std::vector<std::string> LoadLines(const std::string& bytes, int expectedResult = 1, bool readErrorAfter = false) {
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

    // The lines as the DOS text stream reads them, one DosTextReadLine after the other, tabs expanded: what the
    // loader stands for.
    std::vector<std::string> StreamLines(const std::string& bytes) {
        std::vector<std::string> lines;
        DosFile* reference = Stream(bytes);
        EXPECT_NE(reference, nullptr);
        if (reference == nullptr) return lines;
        DosTextStream stream(reference);
        char read[kDocumentLineBytes];
        while (DosTextReadLine(read, kDocumentLineBytes, stream) != nullptr) {
            char* lineFeed = std::strchr(read, '\n');
            if (lineFeed != nullptr) *lineFeed = '\0';
            char expanded[kDocumentLineBytes];
            ExpandTabs(expanded, read, 5, sizeof expanded);
            lines.emplace_back(expanded);
        }
        DosClose(reference);
        return lines;
    }

    int writeEnd = -1;
    std::filesystem::path folder;  // of the named files, made at the first
};

// The loader's scans of the usual lines: each test of what is loaded runs with every one this
// build and processor have, and with none (every line the way of the few).
class DocumentScanTest : public DocumentTest, public ::testing::WithParamInterface<DocumentScan> {
protected:
    void SetUp() override {
        if (!DocumentUseScan(GetParam())) GTEST_SKIP() << "this build or processor has no such scan";
    }
    void TearDown() override {
        DocumentTest::TearDown();
        // Back to the scan the processor would choose.
        if (!DocumentUseScan(DocumentScan::avx2)) DocumentUseScan(DocumentScan::sse2);
    }
};

std::string ScanName(const ::testing::TestParamInfo<DocumentScan>& scan) {
    const char* const names[] = {"none", "sse2", "avx2"};
    return names[static_cast<int>(scan.param)];
}

INSTANTIATE_TEST_SUITE_P(Scans, DocumentScanTest,
                         ::testing::Values(DocumentScan::none, DocumentScan::sse2, DocumentScan::avx2), ScanName);

std::string Repeat(std::size_t count, char c) { return std::string(count, c); }

TEST_F(DocumentTest, LoadsTheLinesOfTheFile) {
    struct Case {
        const char* what;
        std::string bytes;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"empty file", "", {}},
        {"Ctrl-Z first",
         "\x1A"
         "A\r\n",
         {}},
        {"CR LF, an empty line, no final LF", "A\r\n\r\nB", {"A", "", "B"}},
        {"CR inside a line", "a\rb\r\n", {"ab"}},
        {"final LF adds no line", "x\ny\n", {"x", "y"}},
        {"a lone LF is one empty line", "\n", {""}},
        {"Ctrl-Z mid-line",
         "ab\ncd\x1A"
         "ef\ngh\n",
         {"ab", "cd"}},
        {"NUL cuts the line", std::string("ab\0cd\nef", 8), {"ab", "ef"}},
        {"control bytes and 255 pass", "\x01\x07\x1B\xDB\xFF\n", {"\x01\x07\x1B\xDB\xFF"}},
        {"1000 characters", Repeat(1000, 'm') + "\n", {Repeat(511, 'm'), Repeat(489, 'm')}},
        {"exactly 511 and LF", Repeat(511, 'e') + "\nz", {Repeat(511, 'e'), "", "z"}},
        {"CRs do not count toward 511", Repeat(300, 'c') + "\r" + Repeat(211, 'c') + "\r\n", {Repeat(511, 'c'), ""}},
        {"tab to column 5", "ab\tc", {"ab   c"}},
        {"tab at the start", "\tx", {"     x"}},
        {"two tabs after five characters", "abcde\t\tf", {std::string("abcde") + Repeat(10, ' ') + "f"}},
        {"tab stops across a line", "a\tbcdef\tg\t\th", {"a    bcdef     g         h"}},
        {"a tab before CR LF", "ab\t\r\n", {"ab   "}},
        {"a tab after a CR inside the line", "a\r\tb\r\n", {"a    b"}},
        {"another control code before a tab", "\x07\tb\n", {"\x07    b"}},
        {"a NUL after a tab", std::string("a\tb\0c\td\n", 8), {"a    b"}},
        {"a tab after a NUL", std::string("ab\0\tc\n", 6), {"ab"}},
        {"tabs past the buffer are cut", Repeat(200, '\t') + "x\nnext", {Repeat(511, ' '), "next"}},
        {"... with more to read after them",
         Repeat(200, '\t') + "x\nthe next line\r\n",
         {Repeat(511, ' '), "the next line"}},
        {"a tab cut short at 511",
         "abc" + Repeat(103, '\t') + "\n" + Repeat(20, 'n'),
         {"abc" + Repeat(508, ' '), Repeat(20, 'n')}},
        {"a full read with a tab is cut",
         Repeat(1, '\t') + Repeat(510, 'y') + "\n",
         {Repeat(5, ' ') + Repeat(506, 'y'), ""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(LoadLines(c.bytes), c.lines);
        Clear();
    }
}

// A random info file of lines of every length around the places where the loader changes its way
// (16 and 64 bytes, 511 characters) and of every byte it looks for (line feeds, carriage returns
// alone and before line feeds, tabs, NULs, Ctrl-Z, other control codes). Round by round: now and
// then a large one, most with few bytes to look at (like real ones), some with a Ctrl-Z, every
// other without a final line feed.
std::string RandomInfoFile(std::mt19937& random, int round) {
    const auto pick = [&random](std::size_t count) { return static_cast<std::size_t>(random() % count); };
    const std::size_t lengths[] = {0, 1, 2, 3, 15, 16, 17, 62, 63, 64, 65, 127, 128, 509, 510, 511, 512, 513, 700};
    std::string bytes;
    const std::size_t target = round % 10 == 0 ? 40000 : 200 + pick(6000);
    const bool rare = round % 3 != 0;
    while (bytes.size() < target) {
        const std::size_t length = lengths[pick(std::size(lengths))];
        for (std::size_t i = 0; i < length; ++i) {
            const std::size_t roll = pick(rare ? 400 : 40);
            const char others[] = {'\x07', '\x19', '\x1B', '\xFF'};  // control codes passed through, and 255
            bytes += roll == 0   ? '\r'
                     : roll == 1 ? '\t'
                     : roll == 2 ? '\0'
                     : roll == 3 ? others[pick(std::size(others))]
                                 : static_cast<char>('a' + pick(26));
        }
        bytes += pick(3) == 0 ? "\r\n" : "\n";
    }
    if (round % 7 == 0) bytes.insert(pick(bytes.size()), 1, '\x1A');
    if (round % 2 == 0) bytes.pop_back();
    return bytes;
}

// The loader against the stream it stands for: random files, each loaded and read line by line
// through the DOS text stream with the tabs expanded, which must agree.
TEST_P(DocumentScanTest, LoadsWhatTheStreamReads) {
    std::mt19937 random(1994);
    for (int round = 0; round < 300; ++round) {
        const std::string bytes = RandomInfoFile(random, round);
        SCOPED_TRACE("round " + std::to_string(round));
        ASSERT_EQ(LoadLines(bytes), StreamLines(bytes));
        Clear();
    }
}

// The same with the file read ahead by the helper thread, in pieces that end anywhere: the byte
// held back at the end of what is taken goes back in its place.
TEST_P(DocumentScanTest, LoadsWhatTheStreamReadsWhenReadAhead) {
    std::mt19937 random(1995);
    const std::size_t pieces[] = {1, 2, 3, 7, 63, 64, 65, 511, 4096};
    for (int round = 0; round < 90; ++round) {
        const std::string bytes = RandomInfoFile(random, round);
        const std::size_t piece = pieces[static_cast<std::size_t>(round) % std::size(pieces)];
        SCOPED_TRACE("round " + std::to_string(round) + ", pieces of " + std::to_string(piece));
        ASSERT_EQ(LoadReadAhead(bytes, piece), StreamLines(bytes));
        Clear();
    }
}

// Each byte the loader looks for at every place of a line around the edges of the 64-byte groups
// the scans take (the first line starts the first group), then lines that go on across the next
// groups: what is loaded is what the stream reads.
const std::string kStops[] = {"\n", "\r\n", "\r", "\t", std::string(1, '\0'), "\x07", "\x1A", "\t\r\n"};

std::string StopAt(std::size_t at, const std::string& stop) {
    return Repeat(at, 'a') + stop + Repeat(70, 'b') + "\r\n" + Repeat(130 - at % 64, 'c') + "\t\n" + Repeat(300, 'd') +
           "\n";
}

std::string StopTrace(std::size_t at, const std::string& stop) {
    return "at " + std::to_string(at) + ", stop " + std::to_string(static_cast<unsigned char>(stop[0]));
}

TEST_P(DocumentScanTest, LoadsEveryStopAtEveryPlace) {
    for (std::size_t at = 0; at <= 140; ++at) {
        for (const std::string& stop : kStops) {
            const std::string bytes = StopAt(at, stop);
            SCOPED_TRACE(StopTrace(at, stop));
            ASSERT_EQ(LoadLines(bytes), StreamLines(bytes));
            Clear();
        }
    }
}

// The same read ahead in pieces of a few bytes, so that the byte held back falls at every place too.
TEST_P(DocumentScanTest, LoadsEveryStopAtEveryPlaceWhenReadAhead) {
    for (std::size_t at = 0; at <= 140; ++at) {
        for (const std::string& stop : kStops) {
            const std::string bytes = StopAt(at, stop);
            SCOPED_TRACE(StopTrace(at, stop));
            ASSERT_EQ(LoadReadAhead(bytes, 1 + at % 5), StreamLines(bytes));
            Clear();
        }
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
        {"\t\t", 5, 8, "       "},                                           // the second tab is cut short
        {"ab\tc", 5, 6, "ab   "},                                            // the tab fits, the c does not
        {"abcdef", 5, 4, "abc"},   {"x", 5, 1, ""}, {"a\tb", 0, 16, "a b"},  // a tab size below 1 counts as 1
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

std::string NumberedLines(int count, const char* prefix = "line ") {
    std::string bytes;
    for (int i = 1; i <= count; ++i) bytes += prefix + std::to_string(i) + (i % 3 == 0 ? "\r\n" : "\n");
    return bytes;
}

// The heap is asked for blocks, never for a line: a few requests, of a block's size, for a
// document of thousands of lines, through a pipe and from a file, with lines of every path
// (CR LF, tabs, a CR and a NUL inside, a long line) and lines across the blocks and reads.
TEST_F(DocumentTest, LinesTakeNoAllocationOfTheirOwn) {
    std::string bytes = NumberedLines(30000) + "a\tb\nc\rd\n" + std::string("e\0f\n", 4) + Repeat(700, 'g') + "\n";
    for (bool fromFile : {false, true}) {
        SCOPED_TRACE(fromFile ? "file" : "pipe");
        DosFile* file = nullptr;
        std::string path;
        if (fromFile) {
            path = ::testing::TempDir() + "quor-document-" + std::to_string(getpid());
            const int descriptor = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            ASSERT_GE(descriptor, 0);
            ASSERT_EQ(write(descriptor, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
            close(descriptor);
            file = DosOpen(path.c_str(), "r");
        } else {
            file = Stream(bytes);
        }
        ASSERT_NE(file, nullptr);
        RequestLog log;
        MemSetFailureHook(LogAndFail, &log);
        EXPECT_EQ(LoadDocument(file, 5), 1);
        MemSetFailureHook(nullptr, nullptr);
        DosClose(file);
        if (!path.empty()) unlink(path.c_str());
        EXPECT_LE(log.bytes.size(), 16U);
        for (std::size_t request : log.bytes) EXPECT_GE(request, 4096U);
        const std::vector<std::string> lines = Lines();
        ASSERT_EQ(lines.size(), 30005U);
        for (std::size_t i = 0; i < 30000; ++i) ASSERT_EQ(lines[i], "line " + std::to_string(i + 1));
        EXPECT_EQ(std::vector<std::string>(lines.begin() + 30000, lines.end()),
                  (std::vector<std::string>{"a    b", "cd", "e", Repeat(511, 'g'), Repeat(189, 'g')}));
        Clear();
    }
}

// A block the heap cannot give is the out-of-memory of the lines that would be in it: loading
// ends with 0 at that request, and the lines before it stay, whole and linked. Requests of a
// small document, in order: the first text block, the first node block at the first line, the
// first block of copied texts at the first line with a tab. A large one asks for more text and
// node blocks as it goes, in an order of their sizes: each of its later requests is failed.
TEST_F(DocumentTest, OutOfMemoryKeepsTheLinesBefore) {
    const auto load = [this](const std::string& bytes, std::size_t failAt) {
        return LoadFailingAt(Stream(bytes), failAt);
    };
    struct Case {
        const char* what;
        std::string bytes;
        std::size_t failAt;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"the first text block", "one\ntwo\n", 0, {}},
        {"the first node block", "one\ntwo\n", 1, {}},
        {"the text of a line with a tab: its node is dropped", "one\ntwo\n\tthree\nfour\n", 2, {"one", "two"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(load(c.bytes, c.failAt), c.lines);
        Clear();
    }
    const std::string many = NumberedLines(20000);
    for (std::size_t failAt = 2; failAt <= 8; ++failAt) {
        SCOPED_TRACE("a large document, request " + std::to_string(failAt));
        const std::vector<std::string> lines = load(many, failAt);
        ASSERT_FALSE(lines.empty());
        ASSERT_LT(lines.size(), 20000U);
        for (std::size_t i = 0; i < lines.size(); ++i) ASSERT_EQ(lines[i], "line " + std::to_string(i + 1));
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

// A file read ahead whose size changed after the open: the helper fills the block made for the
// size it had and the loader reads the rest itself, or the helper meets the end sooner.
TEST_F(DocumentTest, ReadAheadTakesAFileThatGrewOrShrank) {
    const std::string first = NumberedLines(3000, "first ");
    const std::string more = NumberedLines(2000, "more ") + "a\tb\nlast";
    for (const std::size_t piece : {std::size_t{5}, std::size_t{4096}}) {
        SCOPED_TRACE("pieces of " + std::to_string(piece));
        DocumentUseReadAhead(0, piece);
        DosFile* file = NamedFile(first);
        ASSERT_NE(file, nullptr);
        std::ofstream(folder / "QUOR.NFO", std::ios::binary | std::ios::app) << more;
        EXPECT_EQ(LoadDocument(file, 5), 1);
        DosClose(file);
        EXPECT_EQ(Lines(), StreamLines(first + more));
        Clear();

        file = NamedFile(first + more);
        ASSERT_NE(file, nullptr);
        std::filesystem::resize_file(folder / "QUOR.NFO", 1000);
        EXPECT_EQ(LoadDocument(file, 5), 1);
        DosClose(file);
        EXPECT_EQ(Lines(), StreamLines(first.substr(0, 1000)));
        Clear();
    }
}

// Memory that runs out while the helper reads ends the load as it does without one: the lines
// before stay, and the helper is gone (the next load starts one of its own).
TEST_F(DocumentTest, ReadAheadEndsWithALoadOutOfMemory) {
    const std::string many = NumberedLines(20000);
    for (std::size_t failAt = 1; failAt <= 4; ++failAt) {
        SCOPED_TRACE("request " + std::to_string(failAt));
        DocumentUseReadAhead(0, 64);
        const std::vector<std::string> lines = LoadFailingAt(NamedFile(many), failAt);
        ASSERT_LT(lines.size(), 20000U);
        for (std::size_t i = 0; i < lines.size(); ++i) ASSERT_EQ(lines[i], "line " + std::to_string(i + 1));
        Clear();
        EXPECT_EQ(LoadReadAhead(many, 4096).size(), 20000U);
        Clear();
    }
}
}  // namespace
