// The intro program: the release's show, run once from the command line.
#include "apps/terminal_host.h"
#include "apps/command_line.h"
#include "intro/show.h"

namespace {
constexpr CommandLineText kCommandLine = {
    "quor-intro",
    "Play the QUOR release's intro once in this terminal: the screen fades out and\n"
    "back in, a bright line sweeps down a text-art logo and a second logo fades in;\n"
    "a key brings the colours back and writes the credits, and the logo and the\n"
    "credits stay on the screen.",
    "Exit status: 0 after the show; 1 when the terminal cannot show it (TERM unset\n"
    "or dumb) or memory runs out; 2 for any other argument.",
};
}  // namespace

int main(int argc, char** argv) {
    if (const auto answered = AnswerCommandLine(argc, argv, kCommandLine)) return *answered;
    PlatStartProgram();
    RunIntro();
    return 0;
}
