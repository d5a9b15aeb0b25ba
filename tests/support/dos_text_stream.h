#pragma once
// The info file as a DOS program read it, through a buffered stream in DOS text mode: fgets on a
// file opened "r". What the viewer's loader, which takes the file's bytes as stored and splits them
// itself, is held to in the tests.
//
//  - Every carriage return (13) is dropped wherever it stands; a line ends at its line feed (10).
//  - A byte 26 (Ctrl-Z) ends the file: nothing from it on is ever read.
//  - Every other byte, NUL included, comes through unchanged.
//
// The file is read in blocks of kDosTextBlockBytes, so that a test can put a line, a run of
// carriage returns or the Ctrl-Z across a block's end.
#include <cstddef>
#include <vector>

#include "platform/dos_file.h"

constexpr std::size_t kDosTextBlockBytes = 256 * 1024;

struct DosTextStream {
    explicit DosTextStream(DosFile* opened) : file(opened) {}
    DosFile* file = nullptr;
    std::vector<unsigned char> block = std::vector<unsigned char>(kDosTextBlockBytes);
    std::size_t nextByte = 0;  // first byte of the block not yet handed out
    std::size_t endByte = 0;   // one past the last byte read into the block, or its Ctrl-Z
    bool atEnd = false;        // the end of the file or a Ctrl-Z reached
    bool readFailed = false;   // a read reported an error: the stream gives nothing more
};

// As fgets on DOS text: reads up to and including the first line feed, at most size - 1
// characters after the carriage returns are dropped, and ends them with a NUL. Gives buffer, or
// none at the end of the file with nothing read, and none on a read error (the characters of the
// line being read are then lost, and every later call gives none). A size below 2 reads nothing
// and gives none (a size of 1 still stores the NUL).
char* DosTextReadLine(char* buffer, int size, DosTextStream& stream);
