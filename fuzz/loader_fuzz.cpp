// Any bytes as an info file: the loader must neither crash nor touch memory it does not own, and
// the list it builds must be whole (links that mirror each other, no text longer than 511).
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "platform/dos_file.h"
#include "viewer/document.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const int descriptor = memfd_create("info", MFD_CLOEXEC);
    if (descriptor < 0) return 0;
    std::size_t written = 0;
    while (written < size) {
        const ssize_t put = write(descriptor, data + written, size - written);
        if (put <= 0) break;
        written += static_cast<std::size_t>(put);
    }
    lseek(descriptor, 0, SEEK_SET);
    DosFile* file = DosOpenDescriptor(descriptor);
    if (file == nullptr) return 0;
    FreeDocument();
    const int tabSize = size > 0 ? 1 + data[0] % 9 : 5;
    if (LoadDocument(file, tabSize) != 1) std::abort();
    DosClose(file);
    const TextLine* previous = nullptr;
    for (const TextLine* line = documentHead; line != nullptr; line = line->next) {
        if (line->prev != previous || std::strlen(line->text) > 511) std::abort();
        previous = line;
    }
    if (previous != documentTail) std::abort();
    FreeDocument();  // the viewer keeps its document to the end; a fuzz run gives each one back
    return 0;
}
