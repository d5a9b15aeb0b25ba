// The restore bytes for every combination of the frames' states, and the one core that puts back
// what the terminal may hold, from the rows of the restore table.
#include "host/terminal/terminal_restore.h"

#include "host/terminal/terminal_info.h"
#include "host/terminal/terminal_write.h"

TermRestoreBytes TermRestoreBytesOf(unsigned states, const TerminalInfo& info) {
    TermRestoreBytes restore;
    for (const TermRestoreRow& row : TermRestoreRows()) {
        if ((states & row.state) != 0 && row.appendUndo != nullptr) row.appendUndo(restore, info);
    }
    return restore;
}

void TermBuildRestoreBytes(TermHandlerState& handlerState, const TerminalInfo& info) {
    for (unsigned states = 0; states <= kFrameStates; ++states) {
        handlerState.restoreBytes[states] = TermRestoreBytesOf(states, info);
    }
}

unsigned TermHeldStates(const TermHandlerState& handlerState) {
    return static_cast<unsigned>(handlerState.leftStates | handlerState.cutStates | handlerState.writingStates |
                                 handlerState.layerStates);
}

void TermUndoHeld(TermHandlerState& handlerState, int stallMs, const char* closingBytes, std::size_t closingCount) {
    const unsigned held = TermHeldStates(handlerState);
    const TermRestoreBytes& restore = handlerState.restoreBytes[held & kFrameStates];
    ByteBuilder<kRestoreBytesMax + kTermClosingBytesMax> bytes;
    AppendBuilt(bytes, restore);
    AppendBytes(bytes, closingBytes, closingCount);
    if (bytes.count > 0) TermWriteRestore(handlerState, bytes.bytes, bytes.count, stallMs);
    handlerState.leftStates = 0;
    handlerState.cutStates = 0;
    handlerState.writingStates = 0;
    for (const TermRestoreRow& row : TermRestoreRows()) {
        if ((held & row.state) != 0 && row.undo != nullptr) row.undo(handlerState);
    }
}
