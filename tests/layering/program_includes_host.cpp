// A module built as the programs' modules are, which reaches for the terminal. The layer test builds
// it and passes only when the build stops at the host's header: the emulated PC and the program's
// own headers are found, the host's are not.
#include "intro/show.h"
#include "platform/console.h"
#include "viewer/app.h"

#include "host/terminal/terminal.h"
