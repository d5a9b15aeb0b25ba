#pragma once
// A text file opened the DOS way: a buffered stream that reads the file in DOS text mode.
//
//  - Every carriage return (13) is dropped wherever it stands; a line ends at its line feed (10).
//  - A byte 26 (Ctrl-Z) ends the file: nothing from it on is ever read.
//  - Every other byte, NUL included, comes through unchanged.
//
// The file is read in large blocks. A Ctrl-Z is looked for once per block; carriage returns are
// dropped as the lines are handed out, so a line that lies in one block with at most a CR before
// its line feed costs one short search and one copy.
#include <cstddef>

struct DosFile {
    int descriptor = -1;
    bool atEnd = false;              // end of file or Ctrl-Z reached: nothing more is read
    bool readFailed = false;         // a read reported an error: the stream gives nothing more
    int readError = 0;               // ... and why: its errno
    unsigned char* block = nullptr;  // bytes as read, CRs still in, not yet handed out
    std::size_t blockBytes = 0;      // capacity of block
    std::size_t nextByte = 0;        // first byte of block not yet handed out
    std::size_t endByte = 0;         // one past the last byte read into block, or its Ctrl-Z
    std::size_t fileBytes = 0;       // the regular file's size when opened, else 0
};

// Opens path for reading. mode "r" (or "rt") reads DOS text, the only mode there is; any other
// mode gives none. None also when the file cannot be opened, when it is anything but a regular
// file (a directory, a FIFO, a device, a socket), or when memory for the stream runs out. The open
// never waits (a FIFO with no writer is refused at once). On none, errno tells why: the system's
// reason, EISDIR for a directory, EINVAL for any other file that is not a regular one.
DosFile* DosOpen(const char* path, const char* mode);

// A stream over a descriptor the caller opened for reading (a pipe, for instance). The stream
// owns the descriptor from here on and closes it in DosClose, also when it gives none (memory
// for the stream ran out).
DosFile* DosOpenDescriptor(int descriptor);

// As fgets on DOS text: reads up to and including the first line feed, at most size - 1
// characters after the carriage returns are dropped, and ends them with a NUL. Gives buffer, or
// none at the end of the file with nothing read, and none on a read error (the characters of the
// line being read are then lost, and every later call gives none). A size below 2 reads nothing
// and gives none (a size of 1 still stores the NUL).
char* DosReadLine(char* buffer, int size, DosFile* file);

// Reads up to room bytes of the file as they stand, carriage returns and Ctrl-Z included, into
// bytes: the count read, 0 at the end of the file, -1 on a read error (every later read of the
// stream fails too). What DosReadLine left of the stream's block comes first. For a reader that
// looks at every byte anyway, splits the lines itself into memory of its own, and ends the file at
// the first Ctrl-Z.
long DosReadStoredBytes(DosFile* file, void* bytes, std::size_t room);

// The size of the file where it is a regular file, as it was when opened; 0 where it is not known
// (a pipe) and for an empty file. The file may have grown or shrunk since.
std::size_t DosFileSize(const DosFile* file);

// Closes the descriptor and releases the stream. 0, or -1 when the close reported an error.
int DosClose(DosFile* file);
