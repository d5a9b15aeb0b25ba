// The program's name in its messages on Windows, where the path comes with backslashes and ".exe".
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "apps/command_line.h"

namespace {

// Passes an unknown option and returns the start of what ReadCommandLine wrote to its error
// stream, caught in a temporary file.
std::string Said(const char* argv0) {
    const CommandLineText text{"viewer", "[FILE]", 1, "about", "exit"};
    const char* argv[] = {argv0, "-x"};
    std::FILE* err = std::tmpfile();
    if (err == nullptr) return "";
    const CommandLine line = ReadCommandLine(2, argv, text, stdout, err);
    EXPECT_EQ(line.exitCode, 2);
    // Reading must start over from the beginning, as writing left the position at the end.
    std::rewind(err);
    char said[256] = {};
    const std::size_t got = std::fread(said, 1, sizeof said - 1, err);
    std::fclose(err);
    return std::string(said, got);
}

// rfind from position 0 matches only at the start, so 0 means the message begins so.
TEST(CommandLineOnWindows, TheNameIsTheCommandWithoutItsFolderNorExe) {
    EXPECT_EQ(Said("C:\\release\\viewer.exe").rfind("viewer: invalid option -- 'x'", 0), 0u);
    EXPECT_EQ(Said("Z:/release/VIEWER.EXE").rfind("VIEWER: invalid option", 0), 0u);
    EXPECT_EQ(Said("viewer").rfind("viewer: invalid option", 0), 0u);
}

}  // namespace
