#pragma once
// The bytes of a frame: one buffer, reserved once, so that building a frame never allocates or
// throws. A frame that outgrows it (a clear of a very large terminal) goes out in pieces, in order;
// its opening goes before the first piece.
//
// The opening is chosen when the frame's first bytes must go out (its buffer full: the large one)
// or at the latest before its end (FrameOpen: large or small as the frame turned out). Either may
// hold a terminal state changed until the frame's end (an update mark begun, the cursor hidden),
// and the frame counts it from then on among the states it holds.
#include <cstddef>
#include <cstring>

#include "host/shared/escapes.h"
#include "host/presenter/presenter_output.h"
#include "host/shared/terminal_states.h"

constexpr std::size_t kFramePieceBytes = 64 * 1024;
// Room before the frame's bytes for its opening, decided only once the frame is known.
constexpr std::size_t kFrameHeadroomBytes = 16;
static_assert(sizeof esc::kSynchronizedBegin - 1 <= kFrameHeadroomBytes &&
              sizeof esc::kCursorHide - 1 <= kFrameHeadroomBytes);

// The two openings a frame may begin with (null for none), and the PresenterTermState bits each holds.
struct FrameOpenings {
    const char* large = nullptr;
    unsigned largeStates = 0;
    const char* small = nullptr;
    unsigned smallStates = 0;
};

// No member needs a value other than zero at start, so the buffer takes no room in the program file.
struct FrameBuffer {
    char bytes[kFrameHeadroomBytes + kFramePieceBytes] = {};
    std::size_t used = 0;          // bytes after the headroom
    std::size_t writtenBytes = 0;  // bytes of this frame already written as pieces
    PresenterOutput output;
    FrameOpenings openings;
    bool opened = false;
    const char* opening = nullptr;  // the one chosen, put before the first piece
    unsigned openedStates = 0;      // what the opening holds
    unsigned heldStates = 0;        // PresenterTermState bits the frame holds until its end
    bool building = false;          // from FrameBegin to FrameEnd's write: a piece written meanwhile is not the last
};

// No frame: none being built, nothing held.
void FrameClear(FrameBuffer& frame);
// Starts an empty frame, which holds heldStates from the start.
void FrameBegin(FrameBuffer& frame, const PresenterOutput& output, const FrameOpenings& openings, unsigned heldStates);
// Appends bytes that do not fit in what is left of the buffer: a piece goes out first.
void FrameAppendInPieces(FrameBuffer& frame, const char* bytes, std::size_t byteCount);

// Inline, as a frame appends a few bytes at a time, thousands of times.
inline void FrameAppend(FrameBuffer& frame, const char* bytes, std::size_t byteCount) {
    if (byteCount > kFramePieceBytes - frame.used) {
        FrameAppendInPieces(frame, bytes, byteCount);
        return;
    }
    std::memcpy(frame.bytes + kFrameHeadroomBytes + frame.used, bytes, byteCount);
    frame.used += byteCount;
}
inline void FrameAppend(FrameBuffer& frame, const char* text) { FrameAppend(frame, text, std::strlen(text)); }
inline void FrameAppend(FrameBuffer& frame, char byte) { FrameAppend(frame, &byte, 1); }
// A glyph's 1 to 3 bytes, NUL-padded to 4: copied as all 4 in one move, counted without strlen
// (a frame appends one a cell).
inline void FrameAppendGlyph(FrameBuffer& frame, const char (&text)[4]) {
    const std::size_t length = std::size_t{text[0] != 0} + std::size_t{text[1] != 0} + std::size_t{text[2] != 0};
    if (sizeof text > kFramePieceBytes - frame.used) {
        FrameAppend(frame, text, length);
        return;
    }
    std::memcpy(frame.bytes + kFrameHeadroomBytes + frame.used, text, sizeof text);
    frame.used += length;
}
void FrameAppendNumber(FrameBuffer& frame, int value);
// The frame holds these states changed from here until its end.
void FrameHold(FrameBuffer& frame, unsigned states);
// Bytes of the frame so far, pieces already written included, its opening left out.
std::size_t FrameSize(const FrameBuffer& frame);
// Chooses the frame's opening now, if that is not done yet.
void FrameOpen(FrameBuffer& frame, bool large);
// Writes what is left of the frame.
void FrameEnd(FrameBuffer& frame);
