// The viewer program: shows QUOR.NFO from the current directory; the exit code is always 1.
#include "host/terminal_host.h"
#include "viewer/app.h"

int main() {
    PlatStartProgram();
    return ViewerMain();
}
