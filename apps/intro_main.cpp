// The intro program: the release's show, run once from the command line.
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "apps/terminal_host.h"
#include "apps/command_line.h"
#include "intro/fader.h"
#include "intro/show.h"

namespace {
constexpr CommandLineText kCommandLine = {
    "quor-intro",
    "",
    0,
    "Play the QUOR release's intro once in this terminal: the screen fades out and\n"
    "back in, a bright line sweeps down a text-art logo and a second logo fades in;\n"
    "a key brings the colours back and writes the credits, and the logo and the\n"
    "credits stay on the screen.",
    "Exit status: 0 after the show; 1 when the terminal cannot show it (TERM unset\n"
    "or dumb, or standard output not a terminal) or memory runs out, told on\n"
    "standard error once the terminal is given back; 2 for a wrong argument.",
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
    PlatSetFarewell(SayWhy);
    PlatStartProgram();
    RunIntro();
    return 0;
}
