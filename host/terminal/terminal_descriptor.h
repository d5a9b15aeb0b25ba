#pragma once
// Descriptors of our own on the terminal the standard ones are open on: file descriptions of their
// own, so that their flags (non-blocking) are never the shell's.
//
// The descriptors a program holds: the standard three, our own on the terminal (one for input and
// output where both are the same terminal, one each where they are two, none where neither is a
// terminal), the wake pipe's two only where the system has no ppoll() (terminal_signals.h), and the
// viewer's file. On one terminal with ppoll(): five. Ours are the optional ones: the standard
// descriptors serve where they cannot be had, so one is kept only where it leaves a descriptor free
// for the program's file.

// Ours on the terminals of the input and the output (-1: none; read == write where they share one).
struct TermOwnDescriptors {
    int read = -1;
    int write = -1;
};

// Opens ours, non-blocking and closed on exec, for whichever of inputFd and outputFd is a terminal.
TermOwnDescriptors TermOpenOwnDescriptors(int inputFd, bool inputIsTerminal, int outputFd, bool outputIsTerminal);
void TermCloseOwnDescriptors(TermOwnDescriptors& own);
