// The intro program: the release's show, run once from the command line.
#include "intro/show.h"
#include "platform/platform.h"

int main() {
    PlatStartProgram();
    RunIntro();
    return 0;
}
