#pragma once
// A text file opened the DOS way, for a reader that takes it in DOS text mode itself: the bytes
// come as they are stored, straight into the reader's memory, and the reader drops every carriage
// return (13) and ends the file at the first byte 26 (Ctrl-Z). The viewer's loader is that reader:
// it splits the lines where they were read.
#include <cstddef>

struct DosFile {
    int descriptor = -1;
    bool atEnd = false;         // the end of the file was read: nothing more is
    bool readFailed = false;    // a read reported an error: the file gives nothing more
    int readError = 0;          // ... and why: its errno
    std::size_t fileBytes = 0;  // the regular file's size when opened, else 0
};

// Opens path for reading. mode "r" (or "rt") reads DOS text, the only mode there is; any other
// mode gives none. None also when the file cannot be opened, when it is anything but a regular
// file (a directory, a FIFO, a device, a socket), or when memory for its record runs out. The open
// never waits (a FIFO with no writer is refused at once). On none, errno tells why: the system's
// reason, EISDIR for a directory, EINVAL for any other file that is not a regular one.
DosFile* DosOpen(const char* path, const char* mode);

// A file over a descriptor the caller opened for reading (a pipe, for instance). The record
// owns the descriptor from here on and closes it in DosClose, also when it gives none (memory
// for the record ran out).
DosFile* DosOpenDescriptor(int descriptor);

// Reads up to room bytes of the file as they stand, carriage returns and Ctrl-Z included, into
// bytes: the count read, 0 at the end of the file, -1 on a read error (every later read of the
// file fails too).
long DosReadStoredBytes(DosFile* file, void* bytes, std::size_t room);

// The size of the file where it is a regular file, as it was when opened; 0 where it is not known
// (a pipe) and for an empty file. The file may have grown or shrunk since.
std::size_t DosFileSize(const DosFile* file);

// Closes the descriptor and releases the record. 0, or -1 when the close reported an error.
int DosClose(DosFile* file);
