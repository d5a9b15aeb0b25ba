#pragma once
// A text file opened the DOS way: a buffered stream that reads the file in DOS text mode.
//
//  - Every carriage return (13) is dropped wherever it stands; a line ends at its line feed (10).
//  - A byte 26 (Ctrl-Z) ends the file: nothing from it on is ever read.
//  - Every other byte, NUL included, comes through unchanged.
//
// The file is read in large blocks; the translation is done once per block, so a line read costs
// a search for its line feed and one copy.
#include <cstddef>

struct DosFile {
    int descriptor = -1;
    bool atEnd = false;          // end of file or Ctrl-Z reached: nothing more is read
    bool readFailed = false;     // a read reported an error: the stream gives nothing more
    unsigned char* block = nullptr;  // bytes read and translated, not yet handed out
    std::size_t blockBytes = 0;      // capacity of block
    std::size_t nextByte = 0;        // first byte of block not yet handed out
    std::size_t endByte = 0;         // one past the last translated byte in block
};

// Opens path for reading. mode "r" (or "rt") reads DOS text, the only mode there is; any other
// mode gives none. None also when the file cannot be opened, when it is a directory, or when
// memory for the stream runs out.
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

// Closes the descriptor and releases the stream. 0, or -1 when the close reported an error.
int DosClose(DosFile* file);
