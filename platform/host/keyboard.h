#pragma once
// Terminal input bytes -> PC key codes.
//
// A terminal sends a key as a byte (letters, Enter 0Dh, Ctrl-C 03h, Backspace 7Fh or 08h), as UTF-8
// (accented letters), or as an escape sequence: CSI (ESC [) with parameters, intermediates and a final
// byte, or SS3 (ESC O) and a final byte. The decoder parses that grammar, so every form a terminal
// family uses for a key (xterm's CSI 1;5A modifiers, the VT220 ~ forms, rxvt's $ and ^ endings, the
// Linux console's ESC [ [ A) lands on the same key, and every sequence it does not know (answers to
// queries, focus reports, keys the PC has no code for) is swallowed whole.
//
// Keys come out as Host::readKey gives them: 0-255, or kHostExtendedKey + the PC scan code.
#include <cstddef>
#include <cstdint>

constexpr int kKeyNone = -1;      // nothing to decode: the buffer is empty
constexpr int kKeyNeedMore = -3;  // the buffer ends inside a sequence: wait for more, or flush

// How long a lone ESC waits for the rest of a sequence before it counts as the Esc key.
constexpr std::uint64_t kEscapeWaitUs = 15000;

constexpr std::size_t kKeyDecoderBytes = 512;
constexpr int kSequenceParams = 8;

// One CSI or SS3 sequence as parsed.
struct InputSequence {
    char introducer = 0;  // '[' for CSI, 'O' for SS3
    char leader = 0;      // private marker '<', '=', '>' or '?', or 0
    int params[kSequenceParams] = {};  // -1 where a parameter was left out
    int paramCount = 0;
    char intermediate = 0;  // the last intermediate byte (20h-2Fh), or 0
    char final = 0;
};

struct KeyDecoder {
    std::uint8_t bytes[kKeyDecoderBytes] = {};  // read from the terminal, not decoded yet
    std::size_t count = 0;
};

// Room left in the buffer: a reader reads no more than this, leaving the rest in the kernel.
std::size_t KeyDecoderRoom(const KeyDecoder& decoder);
void KeyDecoderFeed(KeyDecoder& decoder, const std::uint8_t* bytes, std::size_t count);
// The next key from the buffered bytes, kKeyNone, or kKeyNeedMore. With flush (nothing more came in
// time) a sequence left incomplete is settled: a lone ESC is the Esc key, anything longer is dropped.
int KeyDecoderNext(KeyDecoder& decoder, bool flush);
// Takes out of the buffer the first complete CSI sequence with this final byte, wherever it stands
// among typed keys, and gives it in reply. For the terminal's answers to start-up queries.
bool KeyDecoderTakeReply(KeyDecoder& decoder, char final, InputSequence& reply);
