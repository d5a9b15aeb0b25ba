#pragma once
// A built program run in a pseudo-terminal whose output goes into a real terminal emulator, which
// answers the program's queries as the user's terminal would.
#include <functional>
#include <memory>
#include <string>

#include "support/pty_session.h"
#include "support/vterm_screen.h"

// The path of a program of this build ("intro", "viewer").
std::string BuiltProgram(const std::string& name);
// A fresh empty folder, removed with its files by RemoveTree.
std::string MakeTempFolder();
void RemoveTree(const std::string& folder);
void WriteFile(const std::string& path, const std::string& bytes);

struct TerminalRun {
    PtySession pty;
    std::unique_ptr<VtermScreen> screen;
    std::string folder;  // the program's current folder (a temporary one unless given)
    // A terminal that answers otherwise than the emulator: given each piece of output, once the
    // emulator has read it, and the emulator's own answers to it; returns what the terminal sends.
    std::function<std::string(std::string_view output, std::string emulatorAnswers)> answer{};
};

// Starts the program in a terminal of options.columns x options.rows; options.program is the name
// of a built program or a path. The emulator's answers (or run.answer's) go back to the program.
bool StartInTerminal(TerminalRun& run, PtyOptions options);
// Waits until the screen satisfies the check; false on a timeout.
bool WaitForScreen(TerminalRun& run, const std::function<bool(const VtermScreen&)>& check, int timeoutMs);
bool WaitForExit(TerminalRun& run, int timeoutMs);
void SendKeys(TerminalRun& run, const std::string& bytes);
void ResizeTerminal(TerminalRun& run, int columns, int rows);
// Ends the program if it still runs and closes the terminal; the folder stays.
void StopTerminal(TerminalRun& run);
// True when the terminal is back in the mode it had before the program started.
bool ModeRestored(const TerminalRun& run);
