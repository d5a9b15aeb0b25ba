#include "web/web_keys.h"

#include <cstdint>
#include <cstring>

#include "host/shared/cp437.h"
#include "platform/scan_codes.h"

namespace {
struct NamedKey {
    const char* name = "";
    HostKey key;
};
constexpr NamedKey kNamedKeys[] = {
    {"ArrowUp", HostExtended(scan::kUp)},
    {"ArrowDown", HostExtended(scan::kDown)},
    {"ArrowLeft", HostExtended(scan::kLeft)},
    {"ArrowRight", HostExtended(scan::kRight)},
    {"PageUp", HostExtended(scan::kPageUp)},
    {"PageDown", HostExtended(scan::kPageDown)},
    {"Home", HostExtended(scan::kHome)},
    {"End", HostExtended(scan::kEnd)},
    {"Escape", HostCharacter(0x1B)},
    {"Enter", HostCharacter('\r')},
    {" ", HostCharacter(' ')},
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

bool AsciiLetter(std::uint32_t character) {
    return (character >= 'a' && character <= 'z') || (character >= 'A' && character <= 'Z');
}
}  // namespace

HostKey WebKey(const char* domKey) {
    if (domKey == nullptr) return kHostNoKey;
    for (const NamedKey& key : kNamedKeys) {
        if (std::strcmp(domKey, key.name) == 0) return key.key;
    }
    // A character beyond ASCII that code page 437 has (é, ü, ß, £, ...) is typed as the PC typed it;
    // digits and punctuation are left to the browser (Firefox's quick find is on / and ').
    const std::uint32_t character = SingleCharacter(domKey);
    if (AsciiLetter(character)) return HostCharacter(static_cast<std::uint8_t>(character));
    const int byte = character >= 0x80 ? Cp437FromCodePoint(character) : -1;
    return byte >= 0 ? HostCharacter(static_cast<std::uint8_t>(byte)) : kHostNoKey;
}
