#pragma once
// Mouse reports for the wheel, where the program scrolls with it (TermScrollWithWheel): turned on at
// the start and again on continuing after a stop, off on every way out, a row of the restore table.
// Where either end is no terminal nothing is sent: no one would read the reports.
struct TermHandlerState;

void TermTurnOnMouseReports(TermHandlerState& handlerState);
// Async-signal-safe.
void TermTurnOffMouseReports(TermHandlerState& handlerState);
