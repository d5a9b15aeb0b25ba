// The restore bytes of each of the frames' states, and the one core that puts back what the
// terminal may hold, from the rows of the restore table.
#include "host/terminal/terminal_restore.h"

#include <bit>

#include "host/terminal/terminal_info.h"
#include "host/terminal/terminal_write.h"

TermRestoreBytes TermRestoreBytesOf(unsigned states, const TerminalInfo& info) {
    TermRestoreBytes restore;
    for (const TermRestoreRow& row : TermRestoreRows()) {
        if ((states & row.state) != 0 && row.appendUndo != nullptr) row.appendUndo(restore, info);
    }
    return restore;
}

namespace {
// Where a frame state's restore bytes are kept: its bit's place.
unsigned PieceOf(TermState state) { return static_cast<unsigned>(std::countr_zero(static_cast<unsigned>(state))); }

bool IsFrameState(TermState state) { return (state & kFrameStates) != 0; }
}  // namespace

void TermBuildRestoreBytes(TermHandlerState& handlerState, const TerminalInfo& info) {
    for (const TermRestoreRow& row : TermRestoreRows()) {
        if (!IsFrameState(row.state)) continue;
        TermRestoreBytes& piece = handlerState.restorePieces[PieceOf(row.state)];
        piece = TermRestoreBytes{};
        if (row.appendUndo != nullptr) row.appendUndo(piece, info);
    }
}

unsigned TermHeldStates(const TermHandlerState& handlerState) {
    return static_cast<unsigned>(handlerState.leftStates | handlerState.cutStates | handlerState.writingStates |
                                 handlerState.layerStates);
}

void TermUndoHeld(TermHandlerState& handlerState, int stallMs, const char* closingBytes, std::size_t closingCount) {
    const unsigned held = TermHeldStates(handlerState);
    // The held states' pieces in the rows' order: the same bytes as TermRestoreBytesOf(held).
    ByteBuilder<kRestoreBytesMax + kTermClosingBytesMax> bytes;
    for (const TermRestoreRow& row : TermRestoreRows()) {
        if ((held & row.state) != 0 && IsFrameState(row.state)) {
            AppendBuilt(bytes, handlerState.restorePieces[PieceOf(row.state)]);
        }
    }
    AppendBytes(bytes, closingBytes, closingCount);
    if (bytes.count > 0) TermWriteRestore(handlerState, bytes.bytes, bytes.count, stallMs);
    handlerState.leftStates = 0;
    handlerState.cutStates = 0;
    handlerState.writingStates = 0;
    for (const TermRestoreRow& row : TermRestoreRows()) {
        if ((held & row.state) != 0 && row.undo != nullptr) row.undo(handlerState);
    }
}
