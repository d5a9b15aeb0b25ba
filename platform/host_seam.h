#pragma once
// The narrow seam between the emulated PC and the machine it runs on. The programs never see it:
// the adapter and the console reach the host only through the record below, so the whole platform
// runs either in a real terminal or headless on a virtual clock with scripted keys.
#include <cstdint>

// What a key read gives.
enum class HostKeyKind : std::uint8_t {
    none,        // the deadline passed without a key
    character,   // a key with a character: code is its byte (code page 437, or a control such as 0Dh)
    extended,    // a key without one (arrows, Home, F1, Alt-Q): code is its PC scan code
    endOfInput,  // the input is at its end (a file, a closed pipe): counts as a key
    hangUp,      // the terminal went away: the program ends
    resized,     // the rows the host shows changed (shownRows): no key, read on
};

// The modifiers held with a key, as bits, where the host knows them. The code is already the PC's
// for the key with them held (Ctrl-Left is scan code 115, Ctrl-A the character 01h): they are
// there for the host's own use, and the programs never see them.
constexpr std::uint8_t kHostShift = 1;
constexpr std::uint8_t kHostCtrl = 2;
constexpr std::uint8_t kHostAlt = 4;

// A key from the host. Made by the operations below, read by the console alone (ConReadKey), which
// gives an extended key to the program as 00h and then its scan code.
struct HostKey {
    HostKeyKind kind = HostKeyKind::none;
    std::uint8_t code = 0;
    std::uint8_t modifiers = 0;

    friend bool operator==(const HostKey&, const HostKey&) = default;
};

constexpr HostKey HostCharacter(std::uint8_t code, std::uint8_t modifiers = 0) {
    return HostKey{HostKeyKind::character, code, modifiers};
}
constexpr HostKey HostExtended(std::uint8_t scanCode, std::uint8_t modifiers = 0) {
    return HostKey{HostKeyKind::extended, scanCode, modifiers};
}
constexpr HostKey kHostNoKey{};
constexpr HostKey kHostEndOfInput{HostKeyKind::endOfInput};
constexpr HostKey kHostHangUp{HostKeyKind::hangUp};
constexpr HostKey kHostResized{HostKeyKind::resized};

// A key the program is handed: a character or an extended key.
constexpr bool HostIsKey(const HostKey& key) {
    return key.kind == HostKeyKind::character || key.kind == HostKeyKind::extended;
}

constexpr std::uint64_t kHostForever = UINT64_MAX;

struct Host {
    void* user = nullptr;
    // Monotonic time in microseconds.
    std::uint64_t (*nowUs)(void* user) = nullptr;
    // Returns once nowUs() has reached deadlineUs.
    void (*sleepUntilUs)(void* user, std::uint64_t deadlineUs) = nullptr;
    // The next key, kHostNoKey once deadlineUs has passed (kHostForever waits without limit),
    // kHostEndOfInput, or kHostHangUp.
    HostKey (*readKey)(void* user, std::uint64_t deadlineUs) = nullptr;
    // Shows the adapter's current state (cells, colours, cursor); may be a no-op.
    void (*present)(void* user) = nullptr;
    // How many rows of the screen, from the top, reach the user (a terminal shorter than the
    // screen shows its top rows); none, or a result of 0, where all of them do.
    int (*shownRows)(void* user) = nullptr;
};

// Installs the host the platform uses from now on.
void PlatSetHost(const Host& host);
const Host& PlatHost();
