// The intro program: the release's show, run once from the command line.
#include "host/terminal_host.h"
#include "intro/show.h"

int main() {
    PlatStartProgram();
    RunIntro();
    return 0;
}
