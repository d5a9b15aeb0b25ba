// Any bytes as an info file: the loader must neither crash nor touch memory it does not own, the
// list it builds must be whole (links that mirror each other, no text longer than 511), and the
// file read ahead by the helper thread, in pieces of a size the input chooses, must give the same
// lines as the file read by the loader alone.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/dos_file.h"
#include "viewer/document.h"
#include "viewer/document_testing.h"

namespace {
// The lines of the document, after checking that the list is whole.
std::vector<std::string> CheckedLines() {
    std::vector<std::string> lines;
    const TextLine* previous = nullptr;
    for (const TextLine* line = documentHead; line != nullptr; line = line->next) {
        if (line->prev != previous || std::strlen(line->text) > 511) std::abort();
        lines.emplace_back(line->text);
        previous = line;
    }
    if (previous != documentTail) std::abort();
    return lines;
}

// Loads the file at descriptor (at its start) as a stream of unknown size, or by its name, so that
// its size is known and the helper reads it ahead; gives its lines and frees the document.
std::vector<std::string> Load(int descriptor, bool byName, int tabSize) {
    lseek(descriptor, 0, SEEK_SET);
    DosFile* file = nullptr;
    if (byName) {
        const std::string path = "/proc/self/fd/" + std::to_string(descriptor);
        file = DosOpen(path.c_str(), "r");
    } else {
        file = DosOpenDescriptor(dup(descriptor));
    }
    if (file == nullptr) std::abort();
    FreeDocument();
    if (LoadDocument(file, tabSize) != 1) std::abort();
    DosClose(file);
    std::vector<std::string> lines = CheckedLines();
    FreeDocument();  // the viewer keeps its document to the end; a fuzz run gives each one back
    return lines;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const int descriptor = memfd_create("info", MFD_CLOEXEC);
    if (descriptor < 0) return 0;
    std::size_t written = 0;
    while (written < size) {
        const ssize_t put = write(descriptor, data + written, size - written);
        if (put <= 0) break;
        written += static_cast<std::size_t>(put);
    }
    const int tabSize = size > 0 ? 1 + data[0] % 9 : 5;
    const std::vector<std::string> alone = Load(descriptor, false, tabSize);
    // Pieces of 8 bytes to 4 KB: smaller ones would make the loader wait on the helper hundreds of
    // times an input (the unit tests take those).
    DocumentUseReadAhead(0, std::size_t{8} << (size > 1 ? data[1] % 10 : 0));
    if (Load(descriptor, true, tabSize) != alone) std::abort();
    close(descriptor);
    return 0;
}
