#pragma once
// What the key decoder's tests share: the keys of bytes decoded from one read, from reads of one
// byte each, and from reads no larger than the decoder's room, and the bytes as readable text.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "host/input/keyboard.h"
#include "platform/host_seam.h"

constexpr int Ext(int scan) { return kHostExtendedKey + scan; }

inline void Feed(KeyDecoder& decoder, const std::string& bytes) {
    KeyDecoderFeed(decoder, reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

// Every key the decoder gives, then those it gives once flushed.
inline std::vector<int> DecodeAll(KeyDecoder& decoder) {
    std::vector<int> keys;
    for (int key = KeyDecoderNext(decoder, false); key >= 0; key = KeyDecoderNext(decoder, false)) keys.push_back(key);
    for (int key = KeyDecoderNext(decoder, true); key >= 0; key = KeyDecoderNext(decoder, true)) keys.push_back(key);
    return keys;
}

inline std::vector<int> DecodeWhole(KeyDecoder& decoder, const std::string& bytes) {
    Feed(decoder, bytes);
    return DecodeAll(decoder);
}

// A byte a read, the keys taken out after each.
inline std::vector<int> DecodeSplit(KeyDecoder& decoder, const std::string& bytes) {
    std::vector<int> keys;
    for (char symbol : bytes) {
        Feed(decoder, std::string(1, symbol));
        for (int key = KeyDecoderNext(decoder, false); key >= 0; key = KeyDecoderNext(decoder, false))
            keys.push_back(key);
    }
    for (int key = KeyDecoderNext(decoder, true); key >= 0; key = KeyDecoderNext(decoder, true)) keys.push_back(key);
    return keys;
}

// Feeds the bytes as a reader does, no more than there is room for, taking the keys out between.
inline std::vector<int> DecodeThroughRoom(KeyDecoder& decoder, const std::string& bytes) {
    std::vector<int> keys;
    std::size_t at = 0;
    while (at < bytes.size()) {
        const std::size_t piece = std::min(bytes.size() - at, KeyDecoderRoom(decoder));
        Feed(decoder, bytes.substr(at, piece));
        at += piece;
        for (int key = KeyDecoderNext(decoder, false); key >= 0; key = KeyDecoderNext(decoder, false))
            keys.push_back(key);
    }
    for (int key = KeyDecoderNext(decoder, true); key >= 0; key = KeyDecoderNext(decoder, true)) keys.push_back(key);
    return keys;
}

// As the decoder is after the start-up questions: one of each report owed, three colours.
inline KeyDecoder AskedDecoder() {
    KeyDecoder decoder;
    decoder.owed = {1, 1, 3, 1};
    return decoder;
}

inline std::string Printable(const std::string& bytes) {
    std::string out;
    for (char symbol : bytes) {
        const auto byte = static_cast<unsigned char>(symbol);
        if (byte == 0x1B) {
            out += "ESC";
        } else if (byte < 0x20 || byte >= 0x7F) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "<%02X>", byte);
            out += hex;
        } else {
            out += static_cast<char>(byte);
        }
    }
    return out;
}
