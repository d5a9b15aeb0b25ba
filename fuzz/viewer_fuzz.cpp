// The whole viewer on the headless host: any bytes as QUOR.NFO, any keys a terminal can give (plain
// bytes and extended keys, then the end of input or Q). At every frame:
//  - the document is the file's lines, in order, each as the rules for DOS text give it (carriage
//    returns dropped, Ctrl-Z ending the file, a NUL ending a line's text, 511 characters to a read,
//    tabs to stops of 5 and cut at 511);
//  - the view shows exactly the lines and columns that the keys so far lead to: row i the line
//    i after the top, from the column offset on, in the text colour; blank rows after the last;
//  - nothing outside the view changes after the first frame (status bar, band, cursor);
// and at the end the screen is blank in light grey with the cursor at the top left.
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "platform/adapter.h"
#include "platform/host_seam.h"
#include "platform/pacing.h"
#include "platform/scan_codes.h"
#include "support/headless.h"
#include "support/info_file.h"
#include "viewer/app.h"

namespace {

constexpr int kTabSize = 5;
constexpr std::size_t kReadChars = 511;
constexpr int kScreenRows = 25;
constexpr int kScreenColumns = 80;
constexpr std::uint16_t kMaxColumnOffset = 0xFFFF;

// The lines of a DOS text file as the loader's rules give them, one plain walk over the bytes.
std::vector<std::string> ExpectedLines(const std::uint8_t* data, std::size_t size) {
    std::string text;
    for (std::size_t i = 0; i < size && data[i] != 26; ++i) {
        if (data[i] != '\r') text += static_cast<char>(data[i]);
    }
    std::vector<std::string> lines;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t length = 0;  // one read: up to the first line feed, at most 511 characters
        while (length < kReadChars && at + length < text.size() && text[at + length] != '\n') ++length;
        const bool lineFeed = length < kReadChars && at + length < text.size();
        std::string read = text.substr(at, length);
        at += length + (lineFeed ? 1 : 0);
        read = read.substr(0, read.find('\0'));
        std::string expanded;
        for (const char character : read) {
            if (character == '\t') {
                expanded.append(static_cast<std::size_t>(kTabSize) - expanded.size() % kTabSize, ' ');
            } else {
                expanded += character;
            }
        }
        if (expanded.size() > kReadChars) expanded.resize(kReadChars);
        lines.push_back(expanded);
    }
    return lines;
}

// What the keys should have done to the view: its top line's index and its column offset.
struct ViewModel {
    int lineCount = 0;
    int height = 0;
    int top = 0;
    std::uint16_t columnOffset = 0;

    int Bottom() const { return std::min(top + height - 1, lineCount - 1); }
    void Apply(int scanCode) {
        const int below = lineCount - 1 - Bottom();
        switch (scanCode) {
            case scan::kUp:
                if (top > 0) --top;
                break;
            case scan::kDown:
                if (below > 0) ++top;
                break;
            case scan::kLeft:
                if (columnOffset > 0) --columnOffset;
                break;
            case scan::kRight:
                if (columnOffset < kMaxColumnOffset) ++columnOffset;
                break;
            case scan::kPageUp: top -= std::min(top, height); break;
            case scan::kPageDown:
                if (below > 0) top += std::min(below, height);
                break;
            case scan::kHome:
                top = 0;
                columnOffset = 0;
                break;
            case scan::kEnd:
                top = std::max(0, lineCount - height);
                columnOffset = 0;
                break;  // End
            default: break;
        }
    }
};

struct Run {
    std::vector<std::string> lines;
    std::vector<ScriptedKey> keys;
    std::size_t keysApplied = 0;
    bool quit = false;  // a Q was read: the keys after it are never read
    ViewModel model;
    bool sawView = false;
    bool keyJustRead = false;  // the last key read gave a key (the console shows a frame before handling it)
    std::vector<std::uint8_t> firstScreen;  // the screen's cells at the first frame
    std::uint8_t cursorRow = 0;
    std::uint8_t cursorColumn = 0;
};

Run run;
std::string folder;

// A property that does not hold: its line in the report, then the crash the fuzzer keeps.
void Check(bool holds, int line = __builtin_LINE()) {
    if (holds) return;
    std::fprintf(stderr, "%s:%d: the property does not hold\n", __FILE_NAME__, line);
    std::abort();
}

void CheckDocument() {
    std::size_t index = 0;
    const TextLine* previous = nullptr;
    for (const TextLine* line = documentHead; line != nullptr; line = line->next, ++index) {
        Check(index < run.lines.size() && line->prev == previous && run.lines[index] == line->text);
        previous = line;
    }
    Check(index == run.lines.size() && previous == documentTail);
}

// Every frame: the keys read so far applied to the model, then the whole screen against it.
void OnFrame(void*) {
    const ScrollView* view = AppState().view;
    if (view == nullptr) return;
    // A key read just now, with the frame shown before it is handled, is not on the screen yet.
    const std::size_t read = HeadlessHost().nextKey - (run.keyJustRead ? 1 : 0);
    for (; run.keysApplied < read && !run.quit; ++run.keysApplied) {
        const HostKey key = run.keys[run.keysApplied].key;
        if (key == HostCharacter('Q') || key == HostCharacter('q')) run.quit = true;
        if (key.kind == HostKeyKind::extended) run.model.Apply(key.code);
    }
    const ViewerLayout& layout = AppLayout();
    const Rect rect = layout.viewRect;
    Check(view->columnOffset == run.model.columnOffset);
    Check(view->rect.top == rect.top && view->rect.left == rect.left && view->rect.height == rect.height &&
          view->rect.width == rect.width);

    const TextLine* line = documentHead;
    for (int i = 0; i < run.model.top && line != nullptr; ++i) line = line->next;
    Check(view->topLine == line);
    const TextLine* bottom = line;
    for (int i = run.model.top; i < run.model.Bottom() && bottom != nullptr; ++i) bottom = bottom->next;
    Check(view->bottomLine == bottom);

    // The view's rows against the lines they should show; the rest of the screen against the first frame.
    const AdapterState& adapter = VgaState();
    const std::uint8_t* memory = VgaTextMemory();
    constexpr std::size_t kScreenBytes = kScreenRows * kScreenColumns * 2;
    if (!run.sawView) {
        run.sawView = true;
        run.firstScreen.assign(memory, memory + kScreenBytes);
        run.cursorRow = adapter.cursorRow;
        run.cursorColumn = adapter.cursorColumn;
        Check(adapter.cursorRow >= kScreenRows);  // hidden
    }
    Check(adapter.cursorRow == run.cursorRow && adapter.cursorColumn == run.cursorColumn);
    const std::uint8_t* first = run.firstScreen.data();
    const auto viewBytes = static_cast<std::size_t>(rect.width) * 2;
    std::uint8_t expected[kScreenColumns * 2];
    for (int row = 0; row < kScreenRows; ++row) {
        const std::size_t rowStart = static_cast<std::size_t>(row * kScreenColumns * 2);
        if (row < rect.top || row >= rect.top + rect.height) {
            Check(std::memcmp(memory + rowStart, first + rowStart, kScreenColumns * 2) == 0);
            continue;
        }
        const std::size_t viewStart = rowStart + static_cast<std::size_t>(rect.left) * 2;
        const std::size_t viewEnd = viewStart + viewBytes;
        Check(std::memcmp(memory + rowStart, first + rowStart, viewStart - rowStart) == 0);
        Check(std::memcmp(memory + viewEnd, first + viewEnd, rowStart + kScreenColumns * 2 - viewEnd) == 0);
        const int index = run.model.top + row - rect.top;  // the line this row of the view shows
        const std::string* text = index <= run.model.Bottom() ? &run.lines[static_cast<std::size_t>(index)] : nullptr;
        for (int column = 0; column < rect.width; ++column) {
            const std::size_t at = std::size_t{run.model.columnOffset} + static_cast<std::size_t>(column);
            expected[column * 2] = static_cast<std::uint8_t>(text != nullptr && at < text->size() ? (*text)[at] : ' ');
            expected[column * 2 + 1] = static_cast<std::uint8_t>(layout.textAttribute);
        }
        Check(std::memcmp(memory + viewStart, expected, viewBytes) == 0);
    }
}

// The headless host's key read, noting whether it gave a key.
Host headlessHost;
HostKey ReadKeyNoted(void* user, std::uint64_t deadlineUs) {
    const HostKey key = headlessHost.readKey(user, deadlineUs);
    run.keyJustRead = HostIsKey(key);
    return key;
}

void RemoveFolder() {
    const std::string file = folder + "/QUOR.NFO";
    unlink(file.c_str());
    rmdir(folder.c_str());
}

void Setup() {
    // In memory where there is a tmpfs: the file is written again for every input.
    const char* base = std::getenv("TMPDIR");
    if (base == nullptr) base = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    std::string pattern = std::string(base) + "/viewer_fuzz.XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    folder = pattern;
    std::atexit(RemoveFolder);
}

// The viewer's keys most of the time, now and then any other key a terminal can give, and rarely
// a q, which ends the run.
HostKey KeyOf(std::uint8_t byte) {
    static constexpr std::uint8_t kViewerScanCodes[] = {scan::kHome,  scan::kUp,  scan::kPageUp, scan::kLeft,
                                                        scan::kRight, scan::kEnd, scan::kDown,   scan::kPageDown};
    if (byte < 0xC0) return HostExtended(kViewerScanCodes[byte % 8]);
    if (byte < 0xE0) return HostExtended(static_cast<std::uint8_t>(1 + (byte * 37) % 0xFF));  // any scan code 1-255
    if (byte == 0xFF) return HostCharacter('q');
    const int plain = 1 + (byte * 53) % 0xFF;  // any byte but NUL, which a terminal's Ctrl-@ is not
    return HostCharacter(plain == 'q' || plain == 'Q' ? 'x' : static_cast<std::uint8_t>(plain));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (folder.empty()) Setup();
    // Two bytes give the file's length; the file follows, then one byte for each key.
    const std::size_t header = std::min<std::size_t>(size, 2);
    const std::size_t asked = size < 2 ? 0 : static_cast<std::size_t>(data[0] << 8 | data[1]);
    const std::size_t fileSize = std::min(asked, size - header);
    const std::uint8_t* file = data + header;
    const std::uint8_t* keys = file + fileSize;
    const std::size_t keyCount = std::min<std::size_t>(size - header - fileSize, 64);

    run = Run{};
    run.lines = ExpectedLines(file, fileSize);
    std::uint64_t atUs = 0;
    for (std::size_t i = 0; i < keyCount; ++i) {
        // A key a frame apart mostly, so the screen is shown between them; now and then a burst.
        const std::uint64_t gapUs = (keys[i] & 0x08) != 0 && keys[i] % 3 == 0 ? 0 : kFramePeriodUs + 1000;
        atUs += gapUs;
        run.keys.push_back(ScriptedKey{atUs, KeyOf(keys[i])});
    }
    run.model.lineCount = static_cast<int>(run.lines.size());
    run.model.height = AppLayout().viewRect.height;
    Check(WriteInfoFile(folder, std::string_view(reinterpret_cast<const char*>(file), fileSize)));

    PlatStartHeadless(run.keys);
    HeadlessHost().onPresent = OnFrame;
    headlessHost = PlatHost();
    Host noted = headlessHost;
    noted.readKey = ReadKeyNoted;
    PlatSetHost(noted);
    // The viewer reads QUOR.NFO from the current folder; the fuzzer's own paths are relative to the one it had.
    const int home = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    Check(home >= 0 && chdir(folder.c_str()) == 0);
    RunViewer();
    Check(fchdir(home) == 0);
    close(home);
    CheckDocument();
    Check(run.sawView);
    const std::uint8_t* memory = VgaTextMemory();
    for (int cell = 0; cell < kScreenRows * kScreenColumns; ++cell) {
        Check(memory[cell * 2] == ' ' && memory[cell * 2 + 1] == 0x07);
    }
    Check(VgaState().cursorRow == 0 && VgaState().cursorColumn == 0);
    ViewerReset();
    run = Run{};  // every input gives back what it took, so the fuzzer's leak check stays quiet
    return 0;
}
