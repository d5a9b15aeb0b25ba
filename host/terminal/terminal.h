#pragma once
// The user's terminal: its mode, size and answers at start, output written whole or given up (never
// blocking an ending signal), keys read in poll() (never a spin), and the terminal put back as found
// on every way out.
//
// Setup and restore are mirror images, both in terminal.cpp, over the rows of the restore table
// (terminal_restore_table.h), the one list of what the programs change on the terminal:
//   start:   descriptors 0-2 made sure of -> restore bytes built -> the exit's restore registered ->
//            the rows the layer sets (raw mode, the mode as found saved) -> handlers (every ending
//            signal, the stop signals and continue) -> queries -> restore bytes built again with
//            the cursor style and colours the terminal answered
//   restore: handlers back -> through the one core (TermUndoHeld) exactly the rows the terminal may
//            hold put back: the frames' states in one write (scroll region, attributes, cursor style
//            as answered, the terminal's colours as answered, cursor shown, synchronized update),
//            then the mode as found, with the unread input dropped so no half-read key sequence
//            reaches the shell.
// The exit, an ending signal's handler and a stop signal's all undo through that core; a stop then
// stops, and on continue the rows the layer sets are set again and the frames repaint all.
// Where input or output is no terminal (a pipe in tests), bytes are still read and written, but
// the mode is left alone and nothing is asked that would wait for an answer.
#include <cstddef>
#include <cstdint>

#include "host/terminal/terminal_charset.h"
#include "host/terminal/terminal_clock.h"
#include "host/terminal/terminal_environment.h"
#include "host/terminal/terminal_profile.h"
#include "host/terminal/terminal_info.h"
#include "host/terminal/terminal_descriptor.h"
#include "host/terminal/terminal_input.h"
#include "host/terminal/terminal_write.h"

// Opens /dev/null onto whichever of descriptors 0-2 is missing, so nothing opened later lands
// there; gives the missing ones as bits (1 << descriptor).
unsigned TermFillMissingDescriptors();

// Sets the terminal up for the program and makes the restore ready for every way out. With
// waitForAnswers the start waits a short while for the answers to the start-up questions (the
// terminal's colours, the cursor, synchronized updates); without, the program starts at once and
// the answers are taken as they come (TermTakeAnswersSoFar).
TerminalInfo TermStart(int inputFd, int outputFd, bool waitForAnswers = true);
// Called before TermStart by a program that scrolls with the mouse wheel: while it runs, the
// terminal reports the mouse (modes 1000 and 1006), and a turn of the wheel comes as kWheelLines
// of the Up or Down key; every other report is swallowed. Nothing where either end is no terminal.
void TermScrollWithWheel();
// The normal restore (also run at exit), with closing written after it in the same write.
// Harmless when the terminal was never started, or twice.
void TermRestore(const TermClosingBytes& closing = {});
// What the program shows last on its normal way out: called at exit while the terminal is still
// set up, it may write a last frame, and writes into closing the bytes that go out after the
// restore in the same write.
using TermLastWords = void (*)(TermClosingBytes& closing);
void TermSetLastWords(TermLastWords lastWords);
// The bytes a signal's restore (an ending signal, a stop) writes after it in the same write, where
// no last frame can be made: fixed ones, set once before the first frame.
void TermSetSignalClosing(const TermClosingBytes& closing);
// The bytes the restore writes for the frames' states given (TermState bits) on a terminal that
// answered nothing, its cursor style set back to its own default, into to (room bytes): what a
// recording of the frames ends with, as the terminal is given back. The count written; 0 where
// they do not fit.
std::size_t TermRestoreBytesFor(unsigned states, char* to, std::size_t room);
// What TermStart found, with the size as the last TermTakeResize read it.
const TerminalInfo& TermInfo();
// Writes bytes that change no terminal state; true when all went out.
bool TermWrite(const char* bytes, std::size_t byteCount);
// Writes a frame that holds heldStates until its last byte and leaves leftStates (TermState
// bits): the restore puts back what the terminal may hold at any moment. What a terminal that
// stopped reading did not take is kept for TermCatchUp. False when the frame was given up part way
// (the terminal gone, the program stopped meanwhile, or no room to keep the rest).
bool TermWriteFrame(const char* bytes, std::size_t byteCount, unsigned heldStates, unsigned leftStates);
// True once after a frame was given up: the terminal's picture is no longer known.
bool TermTakeFrameCut();
// Sends what the terminal has not yet taken of the last frame, as much as it takes now, without
// waiting; true once nothing is owed (the next frame may go). While something is owed, a key wait
// wakes as soon as the terminal takes bytes again.
bool TermCatchUp();
// True once after the program was continued from a stop, with raw mode set again: repaint all.
bool TermTakeContinue();
// The next key as Host::readKey gives it, or woken with no key: the terminal was resized (or
// continued after a stop), or takes bytes again while the rest of a frame is owed; the caller
// repaints, then asks again.
KeyRead TermReadKey(std::uint64_t deadlineUs);
// True once after each resize, with the new size.
bool TermTakeResize(int& rows, int& columns);
// Takes the answers that have come by now, without waiting; gives TermNews bits: synchronized
// updates just became known, or the answers just named the terminal (TermInfo() has its profile,
// synchronized updates, and the cursor at start once its report came).
unsigned TermTakeAnswersSoFar();
// True once the terminal went away: a write failed with EIO, or the input reports the hang-up
// (looked at without waiting). Also where SIGHUP is ignored or there is no controlling terminal, and
// where the output is a pipe whose reader is gone and SIGPIPE is ignored (with SIGPIPE handled, its
// handler ends the program first, as any stage of a pipeline ends).
bool TermHungUp();

// What the terminal layer keeps beside the handlers' record: the input's and the output's records,
// handed on to their files by calls, and what the start found.
struct TermSession {
    TermInput input;
    TermOutput output;
    TerminalInfo info;       // what TermStart found, with the size as TermTakeResize last read it
    TermOwnDescriptors own;  // ours on the terminal (terminal_descriptor.h), closed by the restore
    bool started = false;
    unsigned missingDescriptors = 0;  // descriptors 0-2 found closed (bits 1 << descriptor)
    bool atExitRegistered = false;
    TermLastWords lastWords = nullptr;
    bool wheelWanted = false;  // TermScrollWithWheel was called
};
