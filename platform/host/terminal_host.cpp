// The host of a program run by a user: the real monotonic clock, keys from the terminal, frames to
// the terminal. Joins the terminal, the key decoder and the presenter into the Host record.
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

#include "platform/adapter.h"
#include "platform/console.h"
#include "platform/host.h"
#include "platform/host/presenter.h"
#include "platform/host/terminal.h"
#include "platform/platform.h"

namespace {

std::uint64_t NowUs(void*) { return TermNowUs(); }

void SleepUntilUs(void*, std::uint64_t deadlineUs) { TermSleepUntilUs(deadlineUs); }

void Present(void*) {
    int rows = 0;
    int columns = 0;
    if (TermTakeResize(rows, columns)) PresenterResize(rows, columns);
    PresenterPresent();
}

int ReadKey(void* user, std::uint64_t deadlineUs) {
    for (;;) {
        const int key = TermReadKey(deadlineUs);
        if (key != kTermResized) return key;
        Present(user);  // repaint at the new size, then keep waiting
    }
}

void WriteFrame(void*, const char* bytes, std::size_t byteCount) { TermWrite(bytes, byteCount); }

// What the program wrote after its last wait reaches the terminal before the terminal is restored
// (exit handlers run in reverse order: this one before the terminal's restore). The terminal's
// cursor stands where the program left the emulated one; as the DOS prompt did, the shell's prompt
// then starts on a line of its own instead of over the program's last line.
void PresentLastFrame() {
    Present(nullptr);
    if (VgaState().cursorColumn != 0) TermWrite("\r\n", 2);
}

}  // namespace

void PlatStartProgram() {
    VgaReset();
    const TerminalInfo info = TermStart(STDIN_FILENO, STDOUT_FILENO);

    // The emulated cursor starts where the terminal's is, kept inside the emulated screen.
    AdapterState& adapter = VgaState();
    if (info.cursorKnown) {
        adapter.cursorRow = static_cast<std::uint8_t>(std::clamp(info.cursorRow, 0, adapter.rows - 1));
        adapter.cursorColumn = static_cast<std::uint8_t>(std::clamp(info.cursorColumn, 0, adapter.columns - 1));
    }
    ConInit();

    PresenterSetup setup;
    setup.output = {nullptr, WriteFrame};
    setup.trueColour = info.trueColour;
    setup.synchronizedUpdate = info.synchronizedUpdate;
    setup.terminalRows = info.rows;
    setup.terminalColumns = info.columns;
    setup.cursorRow = info.cursorKnown ? info.cursorRow : -1;  // unknown: the first frame places it
    setup.cursorColumn = info.cursorKnown ? info.cursorColumn : -1;
    PresenterStart(setup);
    std::atexit(PresentLastFrame);

    Host host;
    host.nowUs = NowUs;
    host.sleepUntilUs = SleepUntilUs;
    host.readKey = ReadKey;
    host.present = Present;
    PlatSetHost(host);
}
