#pragma once
// Every state of the user's terminal the programs can change, one row each: what changes it and
// what puts it back. The start sets the rows the terminal layer changes itself, the frames change
// the others, and every way out (the normal end and an error exit, the end of input, a hang-up, an
// ending signal, a stop) puts back those the terminal may hold through one core
// (TermUndoHeld, terminal_restore.h). This table is the one list of what is undone.
//
// Not rows, because the terminal keeps nothing of them: the descriptors of our own (opened
// non-blocking on a file description of their own, so the shell's flags are never changed, and
// closed again), the signal actions (ours until the way out, then those found), and the cells the
// normal way out writes after the restore (the prompt's rows erased in the terminal's default
// colours). Mouse reporting is a row where the viewer turns it on for the wheel; the intro never
// does (reports an earlier program left on are skipped as input).
#include <span>

#include "host/shared/terminal_states.h"

struct TerminalInfo;
struct TermHandlerState;
struct TermRestoreBytes;

struct TermRestoreRow {
    TermState state;
    const char* name;
    // What changes it: the layer itself at the start and again on continuing after a stop (set),
    // or the frames, of which setSequence is one that does. Null where the other one does.
    void (*set)(TermHandlerState& handlerState);
    const char* setSequence;
    // What puts it back: bytes appended to the restore (built before the frames can change it, from
    // what the terminal answered), or an undo done at once. Null where the other one does.
    void (*appendUndo)(TermRestoreBytes& restore, const TerminalInfo& info);
    void (*undo)(TermHandlerState& handlerState);  // async-signal-safe
};

// The rows, in the order their undo goes out.
std::span<const TermRestoreRow> TermRestoreRows();
