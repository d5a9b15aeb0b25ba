#include "tools/cast.h"

#include <algorithm>
#include <cstdio>

#include "host/presenter/presenter.h"
#include "host/shared/escapes.h"
#include "host/terminal/terminal.h"
#include "platform/adapter.h"

namespace {
struct CastState {
    std::string header;
    std::string events;   // one line per frame
    std::string pending;  // what the presenter wrote for the frame being made
    int rows = 25;        // the terminal's
};
CastState cast;

void Collect(void*, const char* bytes, std::size_t byteCount) { cast.pending.append(bytes, byteCount); }

// The cursor's row, as the presenter placed it, shows something: the prompt then goes on the next.
bool CursorRowShowsText(int terminalRows) {
    const AdapterState& adapter = VgaState();
    const int row = std::min(static_cast<int>(adapter.cursorRow), terminalRows - 1);
    if (row >= adapter.rows) return false;
    const std::uint8_t* memory = VgaTextMemory();
    for (int column = 0; column < adapter.columns; ++column) {
        const std::size_t cell = static_cast<std::size_t>(row * adapter.columns + column) * 2;
        if (memory[cell] != ' ' && memory[cell] != 0) return true;
    }
    return false;
}
}  // namespace

std::string JsonString(const std::string& bytes) {
    std::string json = "\"";
    for (const char byte : bytes) {
        const auto code = static_cast<unsigned char>(byte);
        if (byte == '"' || byte == '\\') {
            json += '\\';
            json += byte;
        } else if (code < 0x20 || code == 0x7F) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", code);
            json += escaped;
        } else {
            json += byte;
        }
    }
    return json + "\"";
}

void CastStart(int terminalRows, int terminalColumns) {
    cast = CastState{};
    cast.rows = terminalRows;
    cast.header = "{\"version\": 2, \"width\": " + std::to_string(terminalColumns) +
                  ", \"height\": " + std::to_string(terminalRows) +
                  ", \"env\": {\"TERM\": \"xterm-256color\", \"COLORTERM\": \"truecolor\"}}\n";
    PresenterSetup setup;
    setup.output = PresenterOutput{nullptr, Collect};
    setup.trueColour = true;
    setup.cursorStyleKnown = true;  // as in a terminal that answers its cursor style
    setup.terminalRows = terminalRows;
    setup.terminalColumns = terminalColumns;
    PresenterStart(setup);
}

void CastFrame(std::uint64_t atUs) {
    PresenterPresent();
    if (cast.pending.empty()) return;
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.6f", static_cast<double>(atUs) / 1e6);
    // Appended piece by piece: GCC 12 at -O3 reports a chain of string + in one expression as an
    // overlapping copy (-Wrestrict), a false alarm that stops a build with warnings as errors.
    cast.events += '[';
    cast.events += seconds;
    cast.events += ", \"o\", ";
    cast.events += JsonString(cast.pending);
    cast.events += "]\n";
    cast.pending.clear();
}

void CastEnd(std::uint64_t atUs) {
    CastFrame(atUs);
    char restore[256];
    cast.pending.append(restore, TermRestoreBytesFor(PresenterLeftStates(), restore, sizeof restore));
    // As the terminal host closes: the prompt on a line of its own, that line and those below clear.
    cast.pending += CursorRowShowsText(cast.rows) ? esc::kNewLine : esc::kCarriageReturn;
    for (const char* piece : {esc::kAttributesReset, esc::kEraseLineRight, esc::kCursorSave, esc::kCursorDown,
                              esc::kCarriageReturn, esc::kEraseBelow, esc::kCursorRestore}) {
        cast.pending += piece;
    }
    CastFrame(atUs);
}

std::string CastText() { return cast.header + cast.events; }
