// The key wait's poll(), woken by a resize or a continue.
//
// With ppoll(), the signals that raise the flag are held from the look at it until ppoll() lets them
// in, so none comes in between unseen, and no descriptor is needed to wake the wait; ppoll() also
// waits to the microsecond, so an escape's wait ends on time. Without it, the handlers write into a
// pipe that is polled too.
#include "host/terminal/terminal_wait.h"

#include <fcntl.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <climits>

#include "host/terminal/terminal_handler_state.h"
#include "host/terminal/terminal_signals.h"

#if defined(QUOR_HAVE_PPOLL)
int TermWaitForInput(TermHandlerState& handlerState, pollfd* fds, nfds_t fdCount, const std::uint64_t* waitUs) {
    timespec timeout{};
    if (waitUs != nullptr) {
        timeout.tv_sec = static_cast<time_t>(std::min<std::uint64_t>(*waitUs / 1000000, INT32_MAX));
        timeout.tv_nsec = static_cast<long>(*waitUs % 1000000 * 1000);
    }
    const sigset_t waking = TermWakingSignals();
    sigset_t open;
    sigprocmask(SIG_BLOCK, &waking, &open);
    const int ready =
        handlerState.resizePending ? 0 : ppoll(fds, fdCount, waitUs != nullptr ? &timeout : nullptr, &open);
    const bool woken = handlerState.resizePending;
    sigprocmask(SIG_SETMASK, &open, nullptr);
    return woken ? kTermWaitWoken : ready;
}
#else
namespace {

// Without ppoll(), a wait looks at the flags at least this often where there is no wake pipe.
constexpr std::uint64_t kUnwokenLookUs = 250000;

// The pipe the resize and continue handlers wake the key wait through, where the system has no
// ppoll(): non-blocking at both ends, closed on exec. It is optional, so it is opened by the first
// wait that waits, after what the program opens first (the viewer's file): under a low limit of
// open files the file has its descriptor, and the wait does without the pipe.
void OpenWakePipe(TermHandlerState& state) {
    state.wakePipeTried = true;
    int ends[2];
    if (pipe(ends) != 0) return;
    for (const int fd : ends) {
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
        fcntl(fd, F_SETFD, FD_CLOEXEC);
    }
    state.wakePipe[0] = ends[0];
    state.wakePipe[1] = ends[1];
    state.wakePipeOpen = true;  // last, as the handlers look at it
}

}  // namespace

// Without ppoll(), the handlers wake it through the wake pipe (one more entry of fds, for
// which the caller leaves room); without the pipe, a resize is found at the next look.
int TermWaitForInput(TermHandlerState& handlerState, pollfd* fds, nfds_t fdCount, const std::uint64_t* waitUs) {
    if (handlerState.resizePending) return kTermWaitWoken;
    if (!handlerState.wakePipeTried && (waitUs == nullptr || *waitUs > 0)) OpenWakePipe(handlerState);
    std::uint64_t limitUs = waitUs != nullptr ? *waitUs : UINT64_MAX;
    const int wakeFd = handlerState.wakePipeOpen ? handlerState.wakePipe[0] : -1;
    if (wakeFd < 0) limitUs = std::min(limitUs, kUnwokenLookUs);
    fds[fdCount] = {wakeFd, POLLIN, 0};
    // Whole milliseconds, rounded up, so a wait never ends before its deadline.
    const int timeoutMs =
        limitUs == UINT64_MAX ? -1 : static_cast<int>(std::min<std::uint64_t>((limitUs + 999) / 1000, INT32_MAX));
    const int ready = poll(fds, fdCount + 1, timeoutMs);
    if (ready > 0 && (fds[fdCount].revents & POLLIN) != 0) {
        char drain[64];
        while (read(wakeFd, drain, sizeof drain) > 0) {
        }
    }
    return handlerState.resizePending ? kTermWaitWoken : ready;
}
#endif
