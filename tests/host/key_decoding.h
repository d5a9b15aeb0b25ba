#pragma once
// What the key decoder's tests share: the keys of bytes decoded from one read, from reads of one
// byte each, and from reads no larger than the decoder's room, and the bytes as readable text.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "host/input/keyboard.h"
#include "platform/host_seam.h"

// gtest prints a key as the helpers below write it.
inline void PrintTo(const HostKey& key, std::ostream* out) {
    static const char* const kKinds[] = {"none", "Chr", "Ext", "endOfInput", "hangUp"};
    *out << kKinds[static_cast<int>(key.kind)] << '(' << static_cast<int>(key.code);
    if (key.modifiers != 0) *out << ", modifiers " << static_cast<int>(key.modifiers);
    *out << ')';
}

// Keys as the program sees them: a character, or an extended key with its scan code. The
// modifiers the host notes beside them are left out (the key tests check them on their own).
constexpr HostKey Chr(std::uint8_t code) { return HostCharacter(code); }
constexpr HostKey Ext(std::uint8_t scanCode) { return HostExtended(scanCode); }
using Keys = std::vector<HostKey>;

inline void Feed(KeyDecoder& decoder, const std::string& bytes) {
    KeyDecoderFeed(decoder, reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

// The keys the decoder gives from what it holds, settling what it ends inside with settle (as the
// reader does once nothing more comes), added to keys.
inline void TakeKeys(KeyDecoder& decoder, bool settle, Keys& keys, bool withModifiers = false) {
    for (;;) {
        KeyStep step = KeyDecoderNext(decoder);
        if (step.kind == KeyStepKind::pending && settle) step = KeyDecoderSettle(decoder);
        if (step.kind != KeyStepKind::key) return;
        if (!withModifiers) step.key.modifiers = 0;
        keys.push_back(step.key);
    }
}

// Every key the decoder gives, then those it gives once settled.
inline Keys DecodeAll(KeyDecoder& decoder, bool withModifiers = false) {
    Keys keys;
    TakeKeys(decoder, false, keys, withModifiers);
    TakeKeys(decoder, true, keys, withModifiers);
    return keys;
}

inline Keys DecodeWhole(KeyDecoder& decoder, const std::string& bytes, bool withModifiers = false) {
    Feed(decoder, bytes);
    return DecodeAll(decoder, withModifiers);
}

// A byte a read, the keys taken out after each.
inline Keys DecodeSplit(KeyDecoder& decoder, const std::string& bytes) {
    Keys keys;
    for (char symbol : bytes) {
        Feed(decoder, std::string(1, symbol));
        TakeKeys(decoder, false, keys);
    }
    TakeKeys(decoder, true, keys);
    return keys;
}

// Feeds the bytes as a reader does, no more than there is room for, taking the keys out between.
inline Keys DecodeThroughRoom(KeyDecoder& decoder, const std::string& bytes) {
    Keys keys;
    std::size_t at = 0;
    while (at < bytes.size()) {
        const std::size_t piece = std::min(bytes.size() - at, KeyDecoderRoom(decoder));
        Feed(decoder, bytes.substr(at, piece));
        at += piece;
        TakeKeys(decoder, false, keys);
    }
    TakeKeys(decoder, true, keys);
    return keys;
}

// The keys of the bytes from one read and from reads of one byte each, against the keys expected:
// a key split across reads gives the same keys as one read in whole.
inline void ExpectKeysWholeAndSplit(const std::string& bytes, const Keys& expected) {
    KeyDecoder whole;
    EXPECT_EQ(DecodeWhole(whole, bytes), expected) << "in one read";
    KeyDecoder split;
    EXPECT_EQ(DecodeSplit(split, bytes), expected) << "a byte a read";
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
