#pragma once
// An asciicast v2 recording of what the real presenter sends a terminal: a JSON header line, then one
// line [seconds, "o", bytes] per frame, the seconds taken from the platform clock. asciinema plays it
// in a terminal as the program would have drawn there.
#include <cstdint>
#include <string>

// Starts the presenter on the adapter as it is now, its frames going into the recording, for a
// 24-bit terminal of the given size.
void CastStart(int terminalRows, int terminalColumns);
// Presents what changed as one frame at this platform time; a frame with nothing in it adds nothing.
void CastFrame(std::uint64_t atUs);
// The last frame, then what the program's terminal host writes as it ends: the terminal given back
// (cursor shown, attributes reset, ...) and the shell's prompt on a clean line.
void CastEnd(std::uint64_t atUs);
// The whole recording so far.
std::string CastText();

// A string as a JSON string literal, quotes included. Bytes from 80h are kept: the presenter sends
// UTF-8.
std::string JsonString(const std::string& bytes);
