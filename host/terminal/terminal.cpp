// Start and restore of the terminal, as mirror images (see terminal.h): the descriptors, the size,
// the rows of the restore table the layer sets itself, the handlers, the questions; and the way out
// through the restore table's one core. The layer's records are kept here and handed on by calls.
#include "host/terminal/terminal.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "host/terminal/linux_console_font.h"
#include "host/terminal/terminal_charset.h"
#include "host/terminal/terminal_handler_state.h"
#include "host/terminal/terminal_restore.h"
#include "host/terminal/terminal_signals.h"

namespace {

// The normal restore gives the terminal this long to take the restore bytes.
constexpr int kRestoreStallMs = 300;

TermSession session;

void ReadSize(TerminalInfo& info) {
    winsize size{};
    if (info.outputIsTerminal && ioctl(session.output.outputFd, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 &&
        size.ws_col > 0) {
        info.rows = size.ws_row;
        info.columns = size.ws_col;
    }
}

// The rows of the restore table the layer changes itself (the input's mode, the mouse reports, the
// console's font), set at the start and again on continuing after a stop, in the mirror order of
// their undo: the mode is raw before the terminal is asked for reports, so none arrives to a
// terminal still reading lines. In the background, setting the mode raises SIGTTOU: the
// program stops until the shell gives it the terminal, rather than changing the mode under the
// shell; the ending signals wait meanwhile.
void SetUpRows() {
    const sigset_t ending = TermEndingSignals();
    sigset_t previous;
    sigprocmask(SIG_BLOCK, &ending, &previous);
    const std::span<const TermRestoreRow> rows = TermRestoreRows();
    for (auto row = rows.rbegin(); row != rows.rend(); ++row) {
        if (row->set != nullptr) row->set(handlerRecord);
    }
    sigprocmask(SIG_SETMASK, &previous, nullptr);
}

// The normal way out, the end of main or exit() wherever it is called: the program's last words,
// then the restore.
void RestoreAtExit() {
    TermClosingBytes closing;
    if (session.started && session.lastWords != nullptr) session.lastWords(closing);
    TermRestore(closing);
}

}  // namespace

unsigned TermFillMissingDescriptors() {
    unsigned missing = 0;
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        // The lowest free descriptor is the one missing: 0 to fd - 1 are open by now.
        const int opened = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        if (opened >= 0 && opened != fd) {
            dup2(opened, fd);
            close(opened);
        }
        missing |= 1u << fd;
    }
    session.missingDescriptors |= missing;
    return missing;
}

TerminalInfo TermStart(int inputFd, int outputFd, bool waitForAnswers) {
    TermFillMissingDescriptors();
    TermHandlerState& handlers = handlerRecord;
    session.input = TermInput{};
    // Field by field: a new record would zero the owed bytes' 160 KB, forty pages the start would
    // touch for nothing (owedCount tells what of them is held).
    session.output.outputFd = -1;
    session.output.frameCut = false;
    session.output.owedCount = 0;
    session.output.owedLeftStates = 0;
    session.output.owedStops = 0;
    handlers.leftStates = 0;
    handlers.cutStates = 0;
    handlers.writingStates = 0;
    handlers.continuePending = 0;
    handlers.outputGone = 0;
    handlers.answersDrained = 0;
    handlers.inputEnded = 0;
    handlers.decoder = nullptr;
    // Before the first change, the restore for every state is there (the terminal's own style and
    // colours are not known yet, and are not changed until they are).
    TermBuildRestoreBytes(handlers, TerminalInfo{});
    TerminalInfo info;
    info.inputIsTerminal = isatty(inputFd) == 1;
    info.outputIsTerminal = isatty(outputFd) == 1;
    info.inputWasClosed = inputFd >= 0 && inputFd <= 2 && (session.missingDescriptors & (1u << inputFd)) != 0;
    info.outputWasClosed = outputFd >= 0 && outputFd <= 2 && (session.missingDescriptors & (1u << outputFd)) != 0;
    const TermEnvironment environment = TermEnvironmentNow();
    info.charset = TermCharsetNow();
    info.linuxConsole = info.outputIsTerminal && TermIsLocalConsole(outputFd);
    if (info.linuxConsole) info.consolePaletteKnown = TermReadConsolePalette(outputFd, info.consolePalette);
    handlers.consoleFont.wanted = info.linuxConsole && TermHasConsoleFont();
    handlers.consoleFont.fd = outputFd;
    // Until the answers tell more: the path TERM and the environment give, the console's own tty
    // known as such.
    info.profile = TermProfileOf(nullptr, environment, info.linuxConsole);
    session.own = TermOpenOwnDescriptors(inputFd, info.inputIsTerminal, outputFd, info.outputIsTerminal);
    TermUseWriteDescriptor(session.output, handlers, outputFd, session.own.write);
    ReadSize(info);
    TermUseReadDescriptor(session.input, handlers, inputFd, session.own.read);
    session.input.charset = info.charset;
    session.input.keys.decoder.input.charset = &session.input.charset;
    session.input.virtualConsole = info.linuxConsole;
    handlers.wheelReports = session.wheelWanted && info.inputIsTerminal && info.outputIsTerminal;
    session.input.keys.decoder.wheelScrolls = handlers.wheelReports;
    handlers.inputFd = inputFd;
    handlers.outputIsTerminal = info.outputIsTerminal;
    handlers.descriptorsSet = true;
    if (!session.atExitRegistered) {
        session.atExitRegistered = true;
        std::atexit(RestoreAtExit);
    }

    // The handlers come after the rows are set, with the ending signals held between the two, so
    // that a handler always finds what it puts back recorded.
    const sigset_t ending = TermEndingSignals();
    sigset_t previous;
    sigprocmask(SIG_BLOCK, &ending, &previous);
    SetUpRows();
    const bool ownFont = (static_cast<unsigned>(handlers.layerStates) & kTermStateConsoleFont) != 0;
    if (info.linuxConsole && !ownFont) TermConsoleGlyphsMissing(outputFd, info.glyphMissing);
    handlers.live = 1;
    session.started = true;
    TermInstallHandlers(handlers);
    sigprocmask(SIG_SETMASK, &previous, nullptr);
    session.info = info;
    if (info.inputIsTerminal && info.outputIsTerminal) {
        TermInputAsk(session.input, handlers, info, waitForAnswers ? kQueryWaitUs : 0);
        // The console reached otherwise (over ssh), known by its answers in the start-up wait: its
        // palette is not read, so ESC ] R puts it back.
        if (info.profile.linuxConsole) info.linuxConsole = true;
        // Before the first frame can change the terminal's colours, the restore knows them; no
        // handler reads the table while it is rebuilt.
        const sigset_t handled = TermHandledSignals();
        sigprocmask(SIG_BLOCK, &handled, &previous);
        session.info = info;
        TermBuildRestoreBytes(handlers, info);
        sigprocmask(SIG_SETMASK, &previous, nullptr);
    }
    session.info = info;
    return info;
}

void TermSetLastWords(TermLastWords lastWords) { session.lastWords = lastWords; }

void TermSetSignalClosing(const TermClosingBytes& closing) {
    // No handler reads the bytes while they change.
    const sigset_t handled = TermHandledSignals();
    sigset_t previous;
    sigprocmask(SIG_BLOCK, &handled, &previous);
    handlerRecord.signalClosing = closing;
    sigprocmask(SIG_SETMASK, &previous, nullptr);
}

void TermRestore(const TermClosingBytes& closing) {
    if (!session.started) return;
    TermHandlerState& handlers = handlerRecord;
    TermInputDrainAnswers(session.input, handlers);
    // No handler runs meanwhile; the write below is bounded, so an ending signal waits a moment at most.
    const sigset_t handled = TermHandledSignals();
    sigset_t previous;
    sigprocmask(SIG_BLOCK, &handled, &previous);
    if (handlers.live) {
        handlers.live = 0;
        TermRemoveHandlers(handlers);
        TermUndoHeld(handlers, kRestoreStallMs, closing.bytes, closing.count);
        TermLeaveWriteDescriptor(session.output, handlers);
        TermLeaveReadDescriptor(session.input, handlers);
        TermCloseOwnDescriptors(session.own);
    }
    session.started = false;
    sigprocmask(SIG_SETMASK, &previous, nullptr);
}

std::size_t TermRestoreBytesFor(unsigned states, char* to, std::size_t room) {
    TerminalInfo nothingAnswered;
    nothingAnswered.cursorStyle = 0;  // DECSCUSR 0: whatever style the terminal has by default
    const TermRestoreBytes restore = TermRestoreBytesOf(states & kFrameStates, nothingAnswered);
    if (restore.count > room) return 0;
    std::memcpy(to, restore.bytes, restore.count);
    return restore.count;
}

const TerminalInfo& TermInfo() { return session.info; }

bool TermWrite(const char* bytes, std::size_t byteCount) {
    if (byteCount == 0) return true;
    return TermWriteBounded(handlerRecord, bytes, byteCount, kWriteStallMs, true);
}

bool TermWriteFrame(const char* bytes, std::size_t byteCount, unsigned heldStates, unsigned leftStates) {
    return TermWriteFrameTo(session.output, handlerRecord, bytes, byteCount, heldStates, leftStates);
}

bool TermTakeFrameCut() {
    if (!session.output.frameCut) return false;
    session.output.frameCut = false;
    return true;
}

bool TermTakeContinue() {
    if (!handlerRecord.continuePending) return false;
    handlerRecord.continuePending = 0;
    if (!session.started || !handlerRecord.live) return false;
    SetUpRows();
    return true;
}

void TermScrollWithWheel() { session.wheelWanted = true; }

bool TermCatchUp() { return TermOutputCatchUp(session.output, handlerRecord); }

KeyRead TermReadKey(std::uint64_t deadlineUs) {
    session.input.owedOutputFd = session.output.owedCount > 0 ? handlerRecord.writeFd : -1;
    return TermInputReadKey(session.input, handlerRecord, deadlineUs);
}

bool TermTakeResize(int& rows, int& columns) {
    if (!handlerRecord.resizePending) return false;
    handlerRecord.resizePending = 0;
    TerminalInfo info = session.info;
    ReadSize(info);
    session.info.rows = info.rows;
    session.info.columns = info.columns;
    rows = info.rows;
    columns = info.columns;
    return true;
}

unsigned TermTakeAnswersSoFar() {
    const unsigned news = TermInputTakeAnswers(session.input, handlerRecord, session.info);
    TerminalInfo& info = session.info;
    if ((news & kTermNewsProfile) != 0 && info.profile.linuxConsole && !info.linuxConsole) {
        // The console reached otherwise (over ssh), known by answers after the first frame: its
        // palette was not read, so ESC ] R puts it back, which the restore then knows before any
        // frame sets an entry. No handler reads the table while it is rebuilt.
        info.linuxConsole = true;
        const sigset_t handled = TermHandledSignals();
        sigset_t previous;
        sigprocmask(SIG_BLOCK, &handled, &previous);
        TermBuildRestoreBytes(handlerRecord, info);
        sigprocmask(SIG_SETMASK, &previous, nullptr);
    }
    return news;
}

bool TermHungUp() { return TermInputHungUp(session.input, handlerRecord); }
