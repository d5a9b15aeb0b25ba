#pragma once
// A few escape sequences built in a fixed array for one write: the start-up questions, the restore
// bytes, the closing bytes, a colour's OSC. Every append is checked against the array: one that does
// not fit is refused whole, and so is every one after it, so that what the builder holds is always
// the pieces appended before the first refused, each whole (a sequence cut in its middle would be
// read by the terminal as something else). Nothing here allocates, and each operation is
// async-signal-safe.
#include <charconv>
#include <cstddef>
#include <cstring>

template <std::size_t kCapacity>
struct ByteBuilder {
    char bytes[kCapacity] = {};
    std::size_t count = 0;
    bool refused = false;  // an append did not fit: nothing more is taken
};

// Appends count bytes; false, with nothing appended, where they do not all fit or an append was
// refused before.
template <std::size_t kCapacity>
bool AppendBytes(ByteBuilder<kCapacity>& builder, const char* bytes, std::size_t count) {
    if (builder.refused || count > kCapacity - builder.count) {
        builder.refused = true;
        return false;
    }
    std::memcpy(builder.bytes + builder.count, bytes, count);
    builder.count += count;
    return true;
}

template <std::size_t kCapacity>
bool AppendText(ByteBuilder<kCapacity>& builder, const char* text) {
    return AppendBytes(builder, text, std::strlen(text));
}

// The number in decimal, with a minus sign where it is negative.
template <std::size_t kCapacity>
bool AppendNumber(ByteBuilder<kCapacity>& builder, int value) {
    char digits[12];
    const auto result = std::to_chars(digits, digits + sizeof digits, value);
    return AppendBytes(builder, digits, static_cast<std::size_t>(result.ptr - digits));
}

// What another builder holds.
template <std::size_t kCapacity, std::size_t kOtherCapacity>
bool AppendBuilt(ByteBuilder<kCapacity>& builder, const ByteBuilder<kOtherCapacity>& other) {
    return AppendBytes(builder, other.bytes, other.count);
}
