#pragma once
// The user's terminal: its mode, size and answers at start, output written whole, keys read in
// poll() (never a spin), and the terminal put back as found on every way out.
//
// Setup and restore are mirror images, both in terminal.cpp:
//   start:   save the mode -> raw mode -> restore handlers (atexit, signals) -> queries
//   restore: handlers back -> attributes reset, synchronized update left -> the mode as found,
//            with TCSAFLUSH so no half-read key sequence reaches the shell.
// A signal or crash also shows the cursor again, then ends the program by the signal's default action.
// Where input or output is no terminal (a pipe in tests), bytes are still read and written, but
// the mode is left alone and nothing is asked that would wait for an answer.
#include <cstddef>
#include <cstdint>

// What TermReadKey gives besides what Host::readKey gives: the terminal was resized.
constexpr int kTermResized = -4;

// How long the start-up queries wait for answers from a terminal that gives none.
constexpr std::uint64_t kQueryWaitUs = 150000;

struct TerminalInfo {
    bool inputIsTerminal = false;
    bool outputIsTerminal = false;
    int rows = 25;                     // the terminal's size; 25 by 80 where it cannot be asked
    int columns = 80;
    bool trueColour = false;           // COLORTERM announces 24-bit colour
    bool synchronizedUpdate = false;   // DEC mode 2026 reported as known
    bool cursorKnown = false;          // the terminal answered the cursor position query
    int cursorRow = 0;                 // from 0
    int cursorColumn = 0;
};

// Sets the terminal up for the program and registers the restore for every way out.
TerminalInfo TermStart(int inputFd, int outputFd);
// The normal restore (also run at exit). Harmless when the terminal was never started, or twice.
void TermRestore();
// Writes the bytes whole, with the termination signals held off meanwhile.
void TermWrite(const char* bytes, std::size_t byteCount);
// The next key as Host::readKey gives it, or kTermResized (the caller repaints, then asks again).
int TermReadKey(std::uint64_t deadlineUs);
// True once after each resize, with the new size.
bool TermTakeResize(int& rows, int& columns);

// CLOCK_MONOTONIC in microseconds, and a sleep until a time on it.
std::uint64_t TermNowUs();
void TermSleepUntilUs(std::uint64_t deadlineUs);
