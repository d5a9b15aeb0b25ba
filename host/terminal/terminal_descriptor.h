#pragma once
// A descriptor of our own on the terminal a descriptor is open on: a file description of its own,
// so that its flags (non-blocking) are never the shell's.

// Opens the terminal fd is open on again with accessMode (O_RDONLY or O_WRONLY), non-blocking and
// closed on exec; -1 where fd is no terminal or that terminal cannot be opened as the same device.
int TermOpenOwnDescriptor(int fd, int accessMode);
