// The helper tells each piece as it lands; the caller sleeps on a condition only when it has
// caught up. Every signal is blocked on the helper, so the program's handlers run on its own
// thread as before.
#include "platform/dos_read_ahead.h"

#include <limits.h>
#include <pthread.h>
#include <signal.h>

namespace {
constexpr std::size_t kHelperStackBytes = 64 * 1024;  // it calls read() and little else

struct ReadAhead {
    bool running = false;  // started and not yet stopped
    pthread_t thread{};
    DosFile* file = nullptr;
    char* bytes = nullptr;
    std::size_t room = 0;
    std::size_t pieceBytes = 0;
    pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
    pthread_cond_t landed = PTHREAD_COND_INITIALIZER;  // a piece came in, or the reading ended
    // Under the lock:
    DosReadAheadState state;
    bool stop = false;  // the caller wants no more
};
ReadAhead ahead;

void* ReadPieces(void*) {
    std::size_t count = 0;
    bool failed = false;
    for (;;) {
        pthread_mutex_lock(&ahead.lock);
        const bool stop = ahead.stop;
        pthread_mutex_unlock(&ahead.lock);
        if (stop || count == ahead.room) break;
        const std::size_t left = ahead.room - count;
        const long got =
            DosReadStoredBytes(ahead.file, ahead.bytes + count, left < ahead.pieceBytes ? left : ahead.pieceBytes);
        if (got <= 0) {
            failed = got < 0;
            break;
        }
        count += static_cast<std::size_t>(got);
        pthread_mutex_lock(&ahead.lock);
        ahead.state.count = count;
        pthread_cond_signal(&ahead.landed);
        pthread_mutex_unlock(&ahead.lock);
    }
    pthread_mutex_lock(&ahead.lock);
    ahead.state.ended = true;
    ahead.state.failed = failed;
    pthread_cond_signal(&ahead.landed);
    pthread_mutex_unlock(&ahead.lock);
    return nullptr;
}
}  // namespace

bool DosReadAheadStart(DosFile* file, char* bytes, std::size_t room, std::size_t pieceBytes) {
    if (ahead.running || file == nullptr || bytes == nullptr || pieceBytes == 0) return false;
    ahead.file = file;
    ahead.bytes = bytes;
    ahead.room = room;
    ahead.pieceBytes = pieceBytes;
    ahead.state = DosReadAheadState{};
    ahead.stop = false;
    pthread_attr_t attributes;
    if (pthread_attr_init(&attributes) != 0) return false;
#if defined(PTHREAD_STACK_MIN)
    // Some systems ask more of every thread (PTHREAD_STACK_MIN is 128 KB on 64-bit ARM).
    const auto leastStackBytes = static_cast<std::size_t>(PTHREAD_STACK_MIN);
#else
    const std::size_t leastStackBytes = 0;  // Windows' threads (winpthreads) name no least
#endif
    pthread_attr_setstacksize(&attributes, kHelperStackBytes < leastStackBytes ? leastStackBytes : kHelperStackBytes);
#if defined(_WIN32)
    // No signals to keep off it: the console's control handler runs on a thread of its own.
    ahead.running = pthread_create(&ahead.thread, &attributes, ReadPieces, nullptr) == 0;
#else
    sigset_t all;
    sigset_t before;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &before);
    ahead.running = pthread_create(&ahead.thread, &attributes, ReadPieces, nullptr) == 0;
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
#endif
    pthread_attr_destroy(&attributes);
    return ahead.running;
}

DosReadAheadState DosReadAheadWait(std::size_t have) {
    pthread_mutex_lock(&ahead.lock);
    while (ahead.running && ahead.state.count <= have && !ahead.state.ended) {
        pthread_cond_wait(&ahead.landed, &ahead.lock);
    }
    const DosReadAheadState state = ahead.state;
    pthread_mutex_unlock(&ahead.lock);
    return state;
}

DosReadAheadState DosReadAheadStop() {
    if (ahead.running) {
        pthread_mutex_lock(&ahead.lock);
        ahead.stop = true;
        pthread_mutex_unlock(&ahead.lock);
        pthread_join(ahead.thread, nullptr);
        ahead.running = false;
    }
    return ahead.state;
}
