// The loader reads the file's bytes straight into a text block of its own (one the size of the
// file, where the file says how large it is; document_source) and leaves most lines where they were
// read: the line feed, or the carriage return before it, becomes the line's NUL, and its TextLine
// points there (line_scan). Only a line that must change on the way is copied out: one with tabs is
// expanded from where it lies (tab_expansion), one with a carriage return or a NUL inside it, of
// more than 511 characters, or running past the end of its block is first built in a line buffer
// as the stream would give it (dos_line_reader). The nodes and the copies are cut from blocks of
// their own (document_arena), so a line costs no allocation of its own.
#include "viewer/document.h"

#include "viewer/document_arena.h"
#include "viewer/document_lines.h"
#include "viewer/document_source.h"
#include "viewer/dos_line_reader.h"
#include "viewer/line_scan.h"

TextLine* documentHead = nullptr;
TextLine* documentTail = nullptr;

int LoadDocument(DosFile* file, int tabSize) {
    using namespace loader;
    Source source;
    source.file = file;
    List list{documentHead, documentTail};
    const auto finish = [&list, &source](int result) {
        EndReadAhead(source);
        documentHead = list.head;
        documentTail = list.tail;
        return result;
    };
    if (!NewTextBlock(source)) return finish(0);
    const UsualLinesScan loadUsualLines = ChosenScan(static_cast<std::size_t>(source.room - source.next));
    for (;;) {
        auto available = static_cast<std::size_t>(source.end - source.next);
        if (available < kLookaheadBytes && Refill(source)) continue;
        if (loadUsualLines != nullptr && available >= kGroupBytes) {
            const char* const before = source.next;
            const UsualLines usual = loadUsualLines(source, list, tabSize);
            if (usual == UsualLines::outOfMemory) return finish(0);
            available = static_cast<std::size_t>(source.end - source.next);
            // After lines taken, a read may be due; else the line there takes the way below.
            if (source.next != before && (usual == UsualLines::groupsUsedUp || available < kLookaheadBytes)) continue;
        }
        if (available == 0 && source.done) return finish(1);
        const InPlace inPlace = LoadLineInPlace(source, list, tabSize, available);
        if (inPlace == InPlace::outOfMemory) return finish(0);
        if (inPlace == InPlace::again) continue;
        const ReadResult read = LoadCopiedLine(source, list, tabSize);
        if (read == ReadResult::end) return finish(1);
        if (read == ReadResult::outOfMemory) return finish(0);
    }
}

void FreeDocument() {
    loader::FreeDocumentMemory();
    documentHead = nullptr;
    documentTail = nullptr;
}
