#pragma once
// The terminal presenter's frames as the console's output, for Windows Terminal: escape sequences
// in UTF-8, 24-bit colour, the palette in the colours themselves.
struct WinSession;

void WinVtStart(WinSession& session);
void WinVtPresent(WinSession& session);
void WinVtPlacePrompt(WinSession& session);
