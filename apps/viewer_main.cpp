// The viewer program: shows QUOR.NFO from the current directory; the exit code is always 1.
#include "apps/terminal_host.h"
#include "apps/command_line.h"
#include "viewer/app.h"

namespace {
constexpr CommandLineText kCommandLine = {
    "quor-viewer",
    "Show QUOR.NFO, the QUOR release's info file, from the current folder under a\n"
    "one-row status bar (quor-release shows the installed one from any folder).\n"
    "\n"
    "Keys: the arrow keys, Page Up, Page Down, Home and End scroll; Q or q quits\n"
    "and leaves a cleared screen.",
    "Exit status: 1 whatever happened, after Q as after the report that QUOR.NFO\n"
    "cannot be read, as the original DOS program ended: it tells nothing.\n"
    "2 for any other argument.",
};
}  // namespace

int main(int argc, char** argv) {
    if (const auto answered = AnswerCommandLine(argc, argv, kCommandLine)) return *answered;
    PlatStartProgram(false);  // the first screen needs nothing the terminal answers
    return ViewerMain();
}
