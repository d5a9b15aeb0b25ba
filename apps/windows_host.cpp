// The host of a program run by a user in a Windows console: the performance counter's clock, keys
// from the console's input records, frames to its cells. Joins the console host into the Host record.
#include "apps/windows_host.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "apps/command_line.h"
#include "host/windows/console.h"
#include "platform/adapter.h"
#include "platform/console.h"
#include "platform/host_seam.h"

namespace {

std::uint64_t NowUs(void*) { return WinNowUs(); }
void SleepUntilUs(void*, std::uint64_t deadlineUs) { WinSleepUntilUs(deadlineUs); }
HostKey ReadKey(void*, std::uint64_t deadlineUs) { return WinReadKey(deadlineUs); }
void Present(void*) { WinPresent(); }
int ShownRows(void*) { return WinShownRows(); }

void (*farewell)() = nullptr;
void SayFarewell() {
    if (farewell != nullptr) farewell();
}

}  // namespace

void WinStartProgram(const WinProgram& program) {
    VgaReset();
    // The exit handlers run last registered first: the farewell after the console is given back.
    farewell = program.farewell;
    std::atexit(SayFarewell);
    WinStartOptions options;
    options.wheel = program.wheel;
    options.keysFromConsole = program.keysFromConsole;
    WinStartCursor cursor;
    if (!WinStart(options, cursor)) {
        SayOnStandardError("standard output is not a console; do not redirect it");
        std::exit(1);
    }
    // The emulated cursor starts where the console's is, kept inside the emulated screen.
    if (cursor.row >= 0) {
        const AdapterState& adapter = VgaState();
        VideoRegisters regs;
        regs.ax = 0x0200;  // set the cursor of page 0 (BH) to row DH, column DL
        regs.dx = MakeWord(static_cast<std::uint8_t>(std::clamp(cursor.row, 0, adapter.rows - 1)),
                           static_cast<std::uint8_t>(std::clamp(cursor.column, 0, adapter.columns - 1)));
        VgaInt10(regs);
    }
    ConInit();
    WinStartFrames();

    Host host;
    host.nowUs = NowUs;
    host.sleepUntilUs = SleepUntilUs;
    host.readKey = ReadKey;
    host.present = Present;
    host.shownRows = ShownRows;
    PlatSetHost(host);
}
