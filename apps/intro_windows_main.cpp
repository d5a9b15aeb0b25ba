// The intro program for Windows: the release's show, run once in the console.
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "apps/command_line.h"
#include "apps/windows_host.h"
#include "intro/fader.h"
#include "intro/show.h"

namespace {
constexpr CommandLineText kCommandLine = {
    "intro",
    "",
    0,
    "Play the QUOR release's intro once in this console window: the screen fades\n"
    "out and back in, a bright line sweeps down a text-art logo and a second logo\n"
    "fades in; a key brings the colours back and writes the credits, and the logo\n"
    "and the credits stay on the screen.",
    "Exit status: 0 after the show; 1 when standard output is not a console or\n"
    "memory runs out, told on standard error once the console is given back; 2 for\n"
    "a wrong argument.",
};

// Why the show could not play, after the report on the screen.
void SayWhy() {
    if (!Fader().tableRefused) return;
    SayOnStandardError(std::strerror(ENOMEM));
}
}  // namespace

int main(int argc, char** argv) {
    const CommandLine line = ReadCommandLine(argc, argv, kCommandLine);
    if (line.exitCode) return *line.exitCode;
    WinProgram program;
    program.farewell = SayWhy;
    WinStartProgram(program);
    RunIntro();
    return 0;
}
