#include "web/web_keys.h"

#include <cstdint>
#include <cstring>

#include "host/shared/cp437.h"
#include "platform/host_seam.h"

namespace {
struct NamedKey {
    const char* name = "";
    int code = 0;
};
constexpr NamedKey kNamedKeys[] = {
    {"ArrowUp", kHostExtendedKey + 72},
    {"ArrowDown", kHostExtendedKey + 80},
    {"ArrowLeft", kHostExtendedKey + 75},
    {"ArrowRight", kHostExtendedKey + 77},
    {"PageUp", kHostExtendedKey + 73},
    {"PageDown", kHostExtendedKey + 81},
    {"Home", kHostExtendedKey + 71},
    {"End", kHostExtendedKey + 79},
    {"Insert", kHostExtendedKey + 82},
    {"Delete", kHostExtendedKey + 83},
    {"F1", kHostExtendedKey + 59},
    {"F2", kHostExtendedKey + 60},
    {"F3", kHostExtendedKey + 61},
    {"F4", kHostExtendedKey + 62},
    {"F5", kHostExtendedKey + 63},
    {"F6", kHostExtendedKey + 64},
    {"F7", kHostExtendedKey + 65},
    {"F8", kHostExtendedKey + 66},
    {"F9", kHostExtendedKey + 67},
    {"F10", kHostExtendedKey + 68},
    {"Escape", 27},
    {"Enter", 13},
    {"Backspace", 8},
    {"Tab", 9},
};

// The code point of a key value that is one character in UTF-8, else 0.
std::uint32_t SingleCharacter(const char* text) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(text);
    const std::size_t length = std::strlen(text);
    if (length == 1 && bytes[0] < 0x80) return bytes[0];
    if (length == 2 && (bytes[0] & 0xE0) == 0xC0 && (bytes[1] & 0xC0) == 0x80) {
        return static_cast<std::uint32_t>((bytes[0] & 0x1F) << 6 | (bytes[1] & 0x3F));
    }
    if (length == 3 && (bytes[0] & 0xF0) == 0xE0 && (bytes[1] & 0xC0) == 0x80 && (bytes[2] & 0xC0) == 0x80) {
        return static_cast<std::uint32_t>((bytes[0] & 0x0F) << 12 | (bytes[1] & 0x3F) << 6 | (bytes[2] & 0x3F));
    }
    return 0;
}
}  // namespace

int WebKeyCode(const char* domKey) {
    if (domKey == nullptr) return -1;
    for (const NamedKey& key : kNamedKeys) {
        if (std::strcmp(domKey, key.name) == 0) return key.code;
    }
    const std::uint32_t character = SingleCharacter(domKey);
    if (character >= 0x20 && character < 0x7F) return static_cast<int>(character);
    return character >= 0x80 ? Cp437FromCodePoint(character) : -1;
}
