// The host of a program run by a user: the real monotonic clock, keys from the terminal, frames to
// the terminal. Joins the terminal, the key decoder and the presenter into the Host record.
#include "apps/terminal_host.h"

#include "apps/command_line.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "host/shared/escapes.h"
#include "host/presenter/presenter.h"
#include "host/terminal/terminal.h"
#include "platform/adapter.h"
#include "platform/console.h"
#include "platform/hang_up.h"
#include "platform/host_seam.h"
#include "platform/pacing.h"
#include "platform/text_mode.h"

namespace {

std::uint64_t NowUs(void*) { return TermNowUs(); }

void SleepUntilUs(void*, std::uint64_t deadlineUs) { TermSleepUntilUs(deadlineUs); }

bool leaving = false;  // the exit handlers run: the last frame and the restore

// What the terminal layer has to tell, taken into the presenter: a hang-up ends the program at
// once, whatever it was doing (the intro's show reads no key until its end), also where SIGHUP is
// ignored; answers that came since the start (the viewer does not wait for them); a continue from a
// stop (the terminal was the shell's meanwhile, so all of it is painted again); a resize.
void TakeNews() {
    if (!leaving && TermHungUp()) PlatHangUp();
    const unsigned news = TermTakeAnswersSoFar();
    if ((news & kTermNewsSynchronized) != 0) PresenterSetSynchronizedUpdate(true);
    if ((news & kTermNewsProfile) != 0) {
        const TermProfile& profile = TermInfo().profile;
        PresenterSetTerminalPath(profile.trueColour, profile.deleteLineMoves, profile.erasesInBackground);
        PresenterSetLineDrawing(TermDrawsLineDrawing(profile));
        if (TermInfo().linuxConsole) PresenterSetLinuxConsole();
    }
    if (TermTakeContinue()) PresenterInvalidate();
    int rows = 0;
    int columns = 0;
    if (TermTakeResize(rows, columns)) PresenterResize(rows, columns);
}

// A repaint the key wait owes (to a resize, a continue, a terminal that reads again after a stall)
// goes out at the first retrace after the last frame: a storm of resizes, a window's corner dragged,
// is painted once a frame, at its last size, and a terminal catching up gets no more than that.
struct Repaint {
    std::uint64_t lastFrameUs = 0;
    bool owed = false;
    std::uint64_t dueUs = 0;
};
Repaint repaint;

// Gives whether the frame went: not while the terminal has not yet taken the rest of the last
// one. This one then waits for it, and is made against what the terminal holds by then.
bool PresentFrame() {
    TakeNews();
    if (!TermCatchUp()) return false;
    // A frame given up part way left the terminal's picture unknown: the next one paints it all.
    if (TermTakeFrameCut()) PresenterInvalidate();
    PresenterPresent();
    if (TermTakeFrameCut()) PresenterInvalidate();
    repaint.lastFrameUs = TermNowUs();
    repaint.owed = false;
    return true;
}

void Present(void*) { PresentFrame(); }

int ShownRows(void*) { return TermInfo().rows; }

// The terminal's rows as the program was last told of them (kHostResized).
int toldRows = 0;

HostKey ReadKey(void*, std::uint64_t deadlineUs) {
    for (;;) {
        bool repaintTimed = repaint.owed;
        if (repaint.owed && TermNowUs() >= repaint.dueUs) {
            // A program told of new rows paints its screen anew, and its wait presents it.
            if (TermInfo().rows != toldRows) {
                toldRows = TermInfo().rows;
                return kHostResized;
            }
            // Painted now; where the terminal still holds back the last frame, the wait is for it.
            PresentFrame();
            repaintTimed = false;
        }
        // Told whatever frame took the resize: a repaint between two keys may have taken it.
        if (!repaint.owed && TermInfo().rows != toldRows) {
            toldRows = TermInfo().rows;
            return kHostResized;
        }
        const KeyRead read = TermReadKey(repaintTimed ? std::min(deadlineUs, repaint.dueUs) : deadlineUs);
        if (read.woken) {
            // Taken now, so that the wait does not wake on it again before the repaint is due.
            TakeNews();
            TermCatchUp();
            if (!repaint.owed) {
                repaint.owed = true;
                repaint.dueUs = (repaint.lastFrameUs / kFramePeriodUs + 1) * kFramePeriodUs;
            }
            continue;
        }
        // The repaint's time came, not the caller's deadline.
        if (read.key.kind == HostKeyKind::none && repaintTimed && TermNowUs() < deadlineUs) continue;
        return read.key;
    }
}

void WriteFrame(void*, const char* bytes, std::size_t byteCount) {
    TermWriteFrame(bytes, byteCount, PresenterFrameStates(), PresenterLeftStates());
}

// A cell the shell's prompt may be written over: a blank on black that the program wrote, or one
// it never wrote that followed the terminal's cursor at start (where a shell leaves nothing).
bool BlankCell(const AdapterState& adapter, const std::uint8_t* memory, int row, int column) {
    const std::size_t cell = static_cast<std::size_t>(row * adapter.columns + column);
    if (!adapter.cellWritten[cell]) {
        const TerminalInfo& info = TermInfo();
        return info.cursorKnown && (row > info.cursorRow || (row == info.cursorRow && column >= info.cursorColumn));
    }
    const std::uint8_t glyph = memory[cell * 2];
    const std::uint8_t attribute = memory[cell * 2 + 1];
    const DacColour background = VgaTextColour(TextBackground(attribute));
    return IsBlankGlyph(glyph) && background.red == 0 && background.green == 0 && background.blue == 0;
}

// What puts the shell's prompt on a line of its own without scrolling what the program left: a CR
// where the cursor's row shows nothing, else CR LF.
const char* PromptBreak() {
    const AdapterState& adapter = VgaState();
    const TerminalInfo& info = TermInfo();
    const int row = std::min(static_cast<int>(adapter.cursorRow), info.rows - 1);  // as the presenter places it
    if (row >= adapter.rows) return esc::kNewLine;
    const int columns = std::min(static_cast<int>(adapter.columns), info.columns);
    const std::uint8_t* memory = VgaTextMemory();
    for (int column = 0; column < columns; ++column) {
        if (!BlankCell(adapter, memory, row, column)) return esc::kNewLine;
    }
    return esc::kCarriageReturn;
}

// What the program wrote after its last wait reaches the terminal, then the terminal is restored
// with these closing bytes after the restore (the terminal layer calls this at exit). The shell's prompt
// then stands on cells in the terminal's default colours, as after any other program: its row from
// the cursor on and the rows below are erased after an attribute reset (what the program left
// there was blanks in its own colours, on which a light terminal's cursor would not show). The
// rows below are erased from the next row's start, with the cursor saved around it: tmux keeps a
// screen erased from its top left corner in its history.
void AppendPromptClearing(TermClosingBytes& closing) {
    for (const char* piece : {esc::kAttributesReset, esc::kEraseLineRight, esc::kCursorSave, esc::kCursorDown,
                              esc::kCarriageReturn, esc::kEraseBelow, esc::kCursorRestore}) {
        AppendText(closing, piece);
    }
}

void PresentLastFrame(TermClosingBytes& closing) {
    leaving = true;
    Present(nullptr);
    AppendText(closing, PromptBreak());
    AppendPromptClearing(closing);
}

// A signal's way out makes no last frame: the prompt goes where the terminal's cursor stands, and
// its row from there on and the rows below are cleared as at the normal end.
TermClosingBytes SignalClosing() {
    TermClosingBytes closing;
    AppendPromptClearing(closing);
    return closing;
}

// The program's name as the user ran it, before a message: "viewer: " (as the command line read it
// from argv[0], so on every system).
const char* ProgramNamePrefix() {
    static char prefix[64] = {};
    const char* name = InvokedName();
    if (name != nullptr && name[0] != '\0') std::snprintf(prefix, sizeof prefix, "%s: ", name);
    return prefix;
}

// Output into a file or a pipe would be escape sequences no one sees, and a key wait no screen
// asks for.
void RefuseOutputThatIsNoTerminal() {
    if (isatty(STDOUT_FILENO) == 1) return;
    std::fprintf(stderr, "%sstandard output is not a terminal; do not redirect it\n", ProgramNamePrefix());
    std::exit(1);
}

// A terminal that cannot place its cursor would show the escape sequences as text.
void RefuseTerminalWithoutCursorAddressing() {
    const TermEnvironment environment = TermEnvironmentNow();
    if (TermPlacesCursor(environment)) return;
    const char* term = environment.term != nullptr && environment.term[0] != '\0' ? environment.term : nullptr;
    if (term != nullptr) {
        std::fprintf(stderr, "%sthis terminal (TERM=%s) cannot place the cursor; run it in a terminal such as xterm\n",
                     ProgramNamePrefix(), term);
    } else {
        std::fprintf(stderr,
                     "%sTERM is not set, so the terminal is not known; set it (e.g. TERM=xterm) and run again\n",
                     ProgramNamePrefix());
    }
    std::exit(1);
}

void (*farewell)() = nullptr;

void SayFarewell() {
    if (farewell != nullptr) farewell();
}

}  // namespace

void PlatSetFarewell(void (*sayLast)()) { farewell = sayLast; }

void PlatStartProgram(bool firstFrameNeedsAnswers, int keyboardFd) {
    TermFillMissingDescriptors();  // before anything is opened, so nothing lands on 0-2
    RefuseOutputThatIsNoTerminal();
    RefuseTerminalWithoutCursorAddressing();
    // Registered before the terminal's own exit handler, so it runs after the restore.
    static bool farewellRegistered = false;
    if (!farewellRegistered) farewellRegistered = std::atexit(SayFarewell) == 0;
    VgaReset();
    const TerminalInfo info = TermStart(keyboardFd, STDOUT_FILENO, firstFrameNeedsAnswers);

    // The emulated cursor starts where the terminal's is, kept inside the emulated screen.
    if (info.cursorKnown) {
        const AdapterState& adapter = VgaState();
        VideoRegisters regs;
        regs.ax = 0x0200;  // set the cursor of page 0 (BH) to row DH, column DL
        regs.dx = MakeWord(static_cast<std::uint8_t>(std::clamp(info.cursorRow, 0, adapter.rows - 1)),
                           static_cast<std::uint8_t>(std::clamp(info.cursorColumn, 0, adapter.columns - 1)));
        VgaInt10(regs);
    }
    ConInit();

    PresenterSetup setup;
    setup.output = {nullptr, WriteFrame};
    setup.clock = {nullptr, NowUs};
    setup.trueColour = info.profile.trueColour;
    setup.synchronizedUpdate = info.synchronizedUpdate;
    setup.terminalRows = info.rows;
    setup.terminalColumns = info.columns;
    setup.cursorRow = info.cursorKnown ? info.cursorRow : -1;  // unknown: the first frame places it
    setup.cursorColumn = info.cursorKnown ? info.cursorColumn : -1;
    setup.terminalColours = info.colours;
    setup.deleteLineMoves = info.profile.deleteLineMoves;
    setup.eraseClears = info.profile.erasesInBackground;
    setup.cursorStyleKnown = info.cursorStyle >= 0;
    setup.charset = info.charset;
    setup.lineDrawing = TermDrawsLineDrawing(info.profile);
    setup.linuxConsole = info.linuxConsole;
    std::copy(std::begin(info.glyphMissing), std::end(info.glyphMissing), std::begin(setup.glyphMissing));
    PresenterStart(setup);
    TermSetLastWords(PresentLastFrame);
    TermSetSignalClosing(SignalClosing());

    Host host;
    host.nowUs = NowUs;
    host.sleepUntilUs = SleepUntilUs;
    host.readKey = ReadKey;
    host.present = Present;
    host.shownRows = ShownRows;
    toldRows = info.rows;
    PlatSetHost(host);
}

void PlatScrollWithWheel() { TermScrollWithWheel(); }
