#pragma once
// The command line of a bench: [--summary], and for one that runs a built program [path of the
// program]. --summary asks for one line per figure, as the bench script gathers them: name value
// target met|not-met. Without a path the bench runs the program of its own build tree.
//
// Part of the test kit: no test framework here.
#include <string>

struct BenchArgs {
    bool summary = false;
    std::string program{};  // absolute path of the program to run
};

// programName is a program of this build ("intro", "viewer"), found as ../apps/<name> beside
// the bench's own executable when no path is given.
BenchArgs ParseBenchArgs(int argc, char** argv, const char* programName);

// For a bench that measures in its own process (no program): any argument but --summary prints
// the usage on stderr and ends the bench with 2.
BenchArgs ParseBenchArgs(int argc, char** argv);
