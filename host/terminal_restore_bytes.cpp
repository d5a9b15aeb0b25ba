// The bytes that put the terminal back: one prebuilt string for every combination of the terminal
// states the frames may leave changed, so a signal handler only picks one and writes it.
#include <cstring>

#include "host/escapes.h"
#include "host/presenter.h"
#include "host/terminal_state.h"

namespace {

// Kept out of the terminal's record, whose non-zero fields put the whole record in the program
// file: zeros until built, this array takes no room there.
RestoreBytes restoreBytes[kRestoredStateCount];

void Append(RestoreBytes& restore, const char* bytes) {
    const std::size_t length = std::strlen(bytes);
    if (restore.byteCount + length > sizeof restore.bytes) return;
    std::memcpy(restore.bytes + restore.byteCount, bytes, length);
    restore.byteCount += length;
}

}  // namespace

void TermBuildRestoreBytes() {
    for (unsigned states = 0; states < kRestoredStateCount; ++states) {
        RestoreBytes& restore = restoreBytes[states];
        restore = RestoreBytes{};
        if ((states & kTermStateScrollRegion) != 0) {
            // The region back to the whole screen without moving the cursor (DECSTBM homes it).
            Append(restore, esc::kCursorSave);
            Append(restore, esc::kScrollRegionReset);
            Append(restore, esc::kCursorRestore);
        }
        if ((states & kTermStateAttributes) != 0) Append(restore, esc::kAttributesReset);
        // The style as answered: the frames change it only where the terminal answered it.
        if ((states & kTermStateCursorStyle) != 0 && terminal.info.cursorStyle >= 0) {
            const char style[] = {'\x1b', '[', static_cast<char>('0' + terminal.info.cursorStyle), '\0'};
            Append(restore, style);
            Append(restore, esc::kCursorStyleFinal);
        }
        if ((states & kTermStateColours) != 0) {
            // Exactly as answered (nothing is changed where the terminal did not answer all).
            restore.byteCount += AnsweredColourSets(terminal.info.colours, restore.bytes + restore.byteCount);
        }
        if ((states & kTermStateCursorHidden) != 0) Append(restore, esc::kCursorShow);
        if ((states & kTermStateSynchronized) != 0) Append(restore, esc::kSynchronizedEnd);
    }
}

const RestoreBytes& TermRestoreBytesNow() {
    const unsigned states = static_cast<unsigned>(terminal.leftStates | terminal.cutStates | terminal.writingStates);
    return restoreBytes[states & (kRestoredStateCount - 1)];
}
