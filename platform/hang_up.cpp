#include "platform/hang_up.h"

#include <cstdlib>

void PlatHangUp() {
    // The terminal's restore runs from the exit handlers, as on every normal way out.
    std::exit(1);
}
