/*
 * Turns console input records, or the bytes of a redirected input, into keys handed out one at a
 * time. For a console, WinInputKey waits on the input handle, TakeRecords sorts the records that
 * came, and the keys pass through a ring until popped; a size record repaints the screen instead.
 * For a redirected input, a helper thread fills a second ring, which ReadPipedKey empties under a
 * lock. WinStartInput must run before the first WinInputKey, since it sets up that lock and starts
 * the thread.
 */
#include "host/windows/console_input.h"

#include "host/windows/console_clock.h"
#include "host/windows/console_keys.h"
#include "host/windows/console_output.h"
#include "host/windows/console_session.h"
#include "platform/host_seam.h"

namespace {

// Keys taken from the records and not yet given, in order (a record may carry a repeat count).
constexpr int kQueuedKeys = 256;
constexpr int kPipedBytes = 4096;

struct KeyQueue {
    HostKey keys[kQueuedKeys] = {};
    int first = 0;
    int count = 0;
};
// Needs no lock: it is filled and emptied only inside WinInputKey, which reads new records only
// once it is empty.
KeyQueue queue;

void Push(HostKey key) {
    if (queue.count == kQueuedKeys) return;  // a key held down past 256 repeats
    queue.keys[(queue.first + queue.count) % kQueuedKeys] = key;
    ++queue.count;
}

// The queue must hold a key, as nothing here tests for an empty one; WinInputKey checks count
// first.
HostKey Pop() {
    const HostKey key = queue.keys[queue.first];
    queue.first = (queue.first + 1) % kQueuedKeys;
    --queue.count;
    return key;
}

// The standard input redirected: a file or a pipe, read by a helper thread.
struct Piped {
    CRITICAL_SECTION lock;
    CONDITION_VARIABLE changed;  // bytes came, or the end; or room was made
    unsigned char bytes[kPipedBytes] = {};
    int first = 0;
    int count = 0;
    bool ended = false;
};
Piped piped;

DWORD WINAPI ReadPiped(void* input) {
    for (;;) {
        unsigned char block[256];
        DWORD got = 0;
        // Read outside the lock: a pipe may stay silent for long, and ReadPipedKey must still get
        // the lock to give up at its deadline.
        const bool read = ReadFile(static_cast<HANDLE>(input), block, sizeof block, &got, nullptr) != 0;
        EnterCriticalSection(&piped.lock);
        for (DWORD i = 0; i < got; ++i) {
            // A full ring holds the thread here until ReadPipedKey takes a byte; the wait releases
            // the lock meanwhile, so no byte is dropped.
            while (piped.count == kPipedBytes) {
                SleepConditionVariableCS(&piped.changed, &piped.lock, INFINITE);
            }
            piped.bytes[(piped.first + piped.count) % kPipedBytes] = block[i];
            ++piped.count;
        }
        // A failed read and one of zero bytes both count as the end, set only after the last bytes
        // are in the ring.
        piped.ended = !read || got == 0;
        WakeAllConditionVariable(&piped.changed);
        LeaveCriticalSection(&piped.lock);
        if (piped.ended) return 0;
    }
}

// Rounded up, so that 0 means the deadline has passed: 1500 us left gives 2 ms, 1 us gives 1 ms. A
// very long wait stops one short of INFINITE, which would never time out.
DWORD MillisecondsUntil(std::uint64_t deadlineUs) {
    if (deadlineUs == kHostForever) return INFINITE;
    const std::uint64_t now = WinClockUs();
    if (now >= deadlineUs) return 0;
    const std::uint64_t ms = (deadlineUs - now + 999) / 1000;
    return ms >= INFINITE ? INFINITE - 1 : static_cast<DWORD>(ms);
}

HostKey ReadPipedKey(std::uint64_t deadlineUs) {
    EnterCriticalSection(&piped.lock);
    while (piped.count == 0 && !piped.ended) {
        const DWORD wait = MillisecondsUntil(deadlineUs);
        if (wait == 0 || !SleepConditionVariableCS(&piped.changed, &piped.lock, wait)) {
            // A timeout counts only if nothing came while the lock was being retaken and the
            // deadline is truly past; otherwise the loop looks again.
            if (piped.count > 0 || piped.ended || MillisecondsUntil(deadlineUs) != 0) continue;
            LeaveCriticalSection(&piped.lock);
            return kHostNoKey;
        }
    }
    // Bytes still in the ring go out before the end does; after that, every call gives the end at
    // once.
    HostKey key = kHostEndOfInput;
    if (piped.count > 0) {
        key = HostCharacter(piped.bytes[piped.first]);  // each byte a key, as typed
        piped.first = (piped.first + 1) % kPipedBytes;
        --piped.count;
        WakeAllConditionVariable(&piped.changed);
    }
    LeaveCriticalSection(&piped.lock);
    return key;
}

bool IsModifierOnly(WORD virtualKey) {
    switch (virtualKey) {
        case VK_SHIFT:
        case VK_CONTROL:
        case VK_MENU:
        case VK_CAPITAL:
        case VK_NUMLOCK:
        case VK_SCROLL:
        case VK_LWIN:
        case VK_RWIN:
        case VK_LSHIFT:
        case VK_RSHIFT:
        case VK_LCONTROL:
        case VK_RCONTROL:
        case VK_LMENU:
        case VK_RMENU: return true;
        default: return false;
    }
}

void TakeKeyRecord(const KEY_EVENT_RECORD& record) {
    WinKeyEvent event;
    event.down = record.bKeyDown != 0;
    event.scanCode = static_cast<std::uint8_t>(record.wVirtualScanCode);
    event.character = record.uChar.UnicodeChar;
    event.modifierOnly = IsModifierOnly(record.wVirtualKeyCode);
    const DWORD state = record.dwControlKeyState;
    event.shift = (state & SHIFT_PRESSED) != 0;
    event.ctrl = (state & (LEFT_CTRL_PRESSED | RIGHT_CTRL_PRESSED)) != 0;
    event.alt = (state & (LEFT_ALT_PRESSED | RIGHT_ALT_PRESSED)) != 0;
    // Releases and lone modifiers go through the mapping too, since the release of Alt can carry a
    // composed character.
    const HostKey key = WinKeyOf(event);
    if (!HostIsKey(key)) return;
    const int repeats = record.wRepeatCount > 0 ? record.wRepeatCount : 1;
    for (int i = 0; i < repeats; ++i) Push(key);
}

void TakeMouseRecord(WinSession& session, const MOUSE_EVENT_RECORD& record) {
    if (!session.wheel || (record.dwEventFlags & MOUSE_WHEELED) == 0) return;  // clicks and moves are no key
    // The high word is signed: 0xFF88 is -120, one notch towards the user, which gives three Down
    // keys. Smaller turns stay in wheelRest for the next record.
    const auto delta = static_cast<short>(HIWORD(record.dwButtonState));
    HostKey key;
    const int count = WinWheelKeys(delta, &session.wheelRest, &key);
    for (int i = 0; i < count; ++i) Push(key);
}

// The window changed size: painted again at once, as the program may wait long for its next key.
void Repaint(WinSession& session) {
    EnterCriticalSection(&session.lock);
    // Tested under the lock, so that nothing is drawn once the console has been given back.
    if (!session.restored) WinPresentLocked(session);
    LeaveCriticalSection(&session.lock);
}

// Reads what records are waiting; false when the console is gone.
bool TakeRecords(WinSession& session) {
    DWORD waiting = 0;
    if (!GetNumberOfConsoleInputEvents(session.input, &waiting)) return false;
    // ReadConsoleInputW would block on an empty buffer and overrun the deadline, so an empty one
    // returns first.
    if (waiting == 0) return true;
    INPUT_RECORD records[64];
    DWORD got = 0;
    // At most 64 records a call; the rest stay in the console's buffer, which keeps its handle
    // signalled for the next wait.
    if (!ReadConsoleInputW(session.input, records, waiting < 64 ? waiting : 64, &got)) return false;
    for (DWORD i = 0; i < got; ++i) {
        const INPUT_RECORD& record = records[i];
        if (record.EventType == KEY_EVENT) TakeKeyRecord(record.Event.KeyEvent);
        if (record.EventType == MOUSE_EVENT) TakeMouseRecord(session, record.Event.MouseEvent);
        if (record.EventType == WINDOW_BUFFER_SIZE_EVENT) Repaint(session);
        // Focus and menu events are no key.
    }
    return true;
}

}  // namespace

void WinStartInput(WinSession& session) {
    if (session.inputIsConsole) return;
    InitializeCriticalSection(&piped.lock);
    InitializeConditionVariable(&piped.changed);
    HANDLE thread = CreateThread(nullptr, 64 * 1024, ReadPiped, session.input, 0, nullptr);
    if (thread == nullptr) {
        // Set without the lock, as no other thread exists to share it.
        piped.ended = true;  // nothing can be read: the input is at its end
        return;
    }
    // Closing the handle does not stop the thread, which runs on until the input ends.
    CloseHandle(thread);
}

// Gives a change of rows first, then queued keys, then waits. A new width alone is repainted but
// not reported. Records that yield no key send it round again with only the time that is left.
HostKey WinInputKey(WinSession& session, std::uint64_t deadlineUs) {
    if (!session.inputIsConsole) return ReadPipedKey(deadlineUs);
    for (;;) {
        // Told whatever took the window's new size: a frame between two keys may have taken it.
        if (session.window.rows != session.toldRows) {
            session.toldRows = session.window.rows;
            return kHostResized;
        }
        if (queue.count > 0) return Pop();
        const DWORD wait = MillisecondsUntil(deadlineUs);
        const DWORD result = WaitForSingleObject(session.input, wait);
        if (result == WAIT_FAILED) return kHostHangUp;
        if (result == WAIT_OBJECT_0 && !TakeRecords(session)) return kHostHangUp;
        if (queue.count > 0 || session.window.rows != session.toldRows) continue;
        // A wait may end slightly early by WinClockUs, so the deadline is checked against that
        // clock before giving up.
        if (result == WAIT_TIMEOUT && MillisecondsUntil(deadlineUs) == 0) return kHostNoKey;
    }
}
