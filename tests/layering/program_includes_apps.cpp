// A module built as the programs' modules are, which reaches for the composition root above them.
// The layer test passes only when the build stops at its header.
#include "intro/show.h"
#include "viewer/app.h"

#include "apps/terminal_host.h"
