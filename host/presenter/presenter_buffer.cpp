/*
 * Collects a frame's bytes in a fixed buffer and passes them to the output's write callback, in
 * one piece if they fit. FrameBegin comes first, then appends; FrameOpen must have run before
 * FrameEnd, which chooses no opening itself.
 */
#include "host/presenter/presenter_buffer.h"

#include <charconv>
#include <cstring>

namespace {

// The opening is copied so that it ends where the headroom ends, making one contiguous write with
// the frame's bytes: a 6-byte opening starts at offset 10 of 16.
void WritePiece(FrameBuffer& frame) {
    std::size_t openingBytes = 0;
    if (frame.writtenBytes == 0 && frame.opening != nullptr) {
        openingBytes = std::strlen(frame.opening);
        std::memcpy(frame.bytes + kFrameHeadroomBytes - openingBytes, frame.opening, openingBytes);
    }
    const std::size_t byteCount = openingBytes + frame.used;
    if (byteCount > 0 && frame.output.write != nullptr) {
        frame.output.write(frame.output.user, frame.bytes + kFrameHeadroomBytes - openingBytes, byteCount);
    }
    frame.writtenBytes += byteCount;
    frame.used = 0;
}

}  // namespace

void FrameClear(FrameBuffer& frame) {
    frame.building = false;
    frame.heldStates = 0;
}

void FrameBegin(FrameBuffer& frame, const PresenterOutput& output, const FrameOpenings& openings, unsigned heldStates) {
    frame.used = 0;
    frame.writtenBytes = 0;
    frame.output = output;
    frame.openings = openings;
    frame.opened = false;
    frame.opening = nullptr;
    frame.openedStates = 0;
    frame.heldStates = heldStates;
    frame.building = true;
}

void FrameAppendInPieces(FrameBuffer& frame, const char* bytes, std::size_t byteCount) {
    while (byteCount > 0) {
        if (frame.used == kFramePieceBytes) {
            // Must precede WritePiece, which can put the opening only before the first piece. A
            // buffer filled exactly stays unsent until more bytes come.
            FrameOpen(frame, true);  // a frame this large is no small one
            WritePiece(frame);
        }
        const std::size_t room = kFramePieceBytes - frame.used;
        const std::size_t part = byteCount < room ? byteCount : room;
        std::memcpy(frame.bytes + kFrameHeadroomBytes + frame.used, bytes, part);
        frame.used += part;
        bytes += part;
        byteCount -= part;
    }
}

void FrameAppendNumber(FrameBuffer& frame, int value) {
    // Holds the longest int, -2147483648, at 11 characters, so the conversion cannot run out of
    // room.
    char digits[12];
    const auto result = std::to_chars(digits, digits + sizeof digits, value);
    FrameAppend(frame, digits, static_cast<std::size_t>(result.ptr - digits));
}

void FrameHold(FrameBuffer& frame, unsigned states) { frame.heldStates |= states; }

std::size_t FrameSize(const FrameBuffer& frame) { return frame.writtenBytes + frame.used; }

void FrameOpen(FrameBuffer& frame, bool large) {
    // The first choice stands: its bytes may already be out.
    if (frame.opened) return;
    frame.opened = true;
    frame.opening = large ? frame.openings.large : frame.openings.small;
    frame.openedStates = large ? frame.openings.largeStates : frame.openings.smallStates;
    // Counted before any byte of it goes out, so that a write cut short puts it back.
    FrameHold(frame, frame.openedStates);
}

void FrameEnd(FrameBuffer& frame) {
    frame.building = false;
    // Without this, an empty frame with an opening chosen would still send that opening.
    if (frame.writtenBytes == 0 && frame.used == 0) return;
    WritePiece(frame);
}
