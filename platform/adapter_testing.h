#pragma once
// For tests only: the adapter's state open to change, where a test must set up what no request
// can (a cell flagged unwritten, a cursor past the screen, a DAC value a program would not store).
#include "platform/adapter.h"

// Each call counts as a change. A caller that changes the state through a reference it keeps calls
// it again before the next frame.
AdapterState& VgaStateForTests();
