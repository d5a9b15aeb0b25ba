// The bytes of a frame: one buffer, reserved once, so that building a frame never allocates or
// throws. A frame that outgrows it (a clear of a very large terminal) goes out in pieces, in order;
// its opening (an update mark, or the cursor hidden) goes before the first piece.
#include <charconv>
#include <cstring>

#include "host/escapes.h"
#include "host/presenter_internal.h"

namespace {

constexpr std::size_t kPieceBytes = 64 * 1024;
// Room before the frame's bytes for its opening, decided only once the frame is known.
constexpr std::size_t kHeadroomBytes = 16;
static_assert(sizeof esc::kSynchronizedBegin - 1 <= kHeadroomBytes && sizeof esc::kCursorHide - 1 <= kHeadroomBytes);

struct FrameBuffer {
    char bytes[kHeadroomBytes + kPieceBytes] = {};
    std::size_t used = 0;         // bytes after the headroom
    std::size_t writtenBytes = 0;  // bytes of this frame already written as pieces
    bool opened = false;
    const char* opening = nullptr;  // "" from FrameBegin on, set when opened, put before the first piece;
                                    // none at start keeps the buffer out of the program file
};
FrameBuffer buffer;

void WritePiece() {
    std::size_t openingBytes = 0;
    if (buffer.writtenBytes == 0 && buffer.opening != nullptr) {
        openingBytes = std::strlen(buffer.opening);
        std::memcpy(buffer.bytes + kHeadroomBytes - openingBytes, buffer.opening, openingBytes);
    }
    const std::size_t byteCount = openingBytes + buffer.used;
    if (byteCount > 0 && presenter.output.write != nullptr) {
        presenter.output.write(presenter.output.user, buffer.bytes + kHeadroomBytes - openingBytes, byteCount);
    }
    buffer.writtenBytes += byteCount;
    buffer.used = 0;
}

}  // namespace

void FrameBegin() {
    buffer.used = 0;
    buffer.writtenBytes = 0;
    buffer.opened = false;
    buffer.opening = "";
}

void FrameAppend(const char* bytes, std::size_t byteCount) {
    while (byteCount > 0) {
        if (buffer.used == kPieceBytes) {
            FrameOpen(true);  // a frame this large is no small one
            WritePiece();
        }
        const std::size_t room = kPieceBytes - buffer.used;
        const std::size_t part = byteCount < room ? byteCount : room;
        std::memcpy(buffer.bytes + kHeadroomBytes + buffer.used, bytes, part);
        buffer.used += part;
        bytes += part;
        byteCount -= part;
    }
}

void FrameAppend(const char* text) { FrameAppend(text, std::strlen(text)); }

void FrameAppend(char byte) { FrameAppend(&byte, 1); }

void FrameAppendNumber(int value) {
    char digits[12];
    const auto result = std::to_chars(digits, digits + sizeof digits, value);
    FrameAppend(digits, static_cast<std::size_t>(result.ptr - digits));
}

std::size_t FrameSize() { return buffer.writtenBytes + buffer.used; }

void FrameOpen(bool large) {
    if (buffer.opened) return;
    buffer.opened = true;
    buffer.opening = OpenFrame(large);
}

void FrameEnd() {
    if (buffer.writtenBytes == 0 && buffer.used == 0) return;
    WritePiece();
}
