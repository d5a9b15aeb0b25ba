#pragma once
// The key input as the terminal layer meets it: the reader that takes the terminal's bytes, settles
// when a sequence is whole, and gives the PC's keys, with the start-up answers it tells apart from
// them on the way.
#include "host/input/key_reader.h"
