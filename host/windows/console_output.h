#pragma once
// The emulated screen to the console, under the session's lock: by its cell API, or as the terminal
// presenter's frames where the console is Windows Terminal (console_vt.h).
struct WinSession;

void WinStartOutput(WinSession& session);
void WinPresentLocked(WinSession& session);
// Puts the console's cursor where the prompt goes once the program has ended (console_frame.h's
// WinPromptRow, column 1) and blanks that row and the window's rows below it in the console's
// default attributes, as the shell's prompt expects them.
void WinPlacePrompt(WinSession& session);
