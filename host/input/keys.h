#pragma once
// The key input as the terminal layer meets it. A key's way in, one stage a file:
//   bytes  -> the buffer they wait in, cut into tokens by the grammar  (key_grammar.h)
//   token  -> an answer to a start-up question                         (startup_answers.h)
//          -> or a key, as the PC gives it                              (pc_keys.h)
//   the decoder that takes one token after the other                   (keyboard.h)
//   the reader, with the one wait for the rest of a token begun        (key_reader.h)
#include "host/input/key_reader.h"
#include "host/input/pc_keys.h"
