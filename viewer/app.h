#pragma once
// The viewer program: loads QUOR.NFO from the current directory, shows it under a one-row status
// bar in a scroll view driven by the keys, and leaves a blank screen when the user presses Q.
#include "platform/dos_file.h"
#include "viewer/scroll_view.h"

// What the viewer keeps until the program ends. Holding them here keeps them reachable: the
// program never frees them.
struct ViewerState {
    ScrollView* view = nullptr;   // the one view over the document
    DosFile* infoFile = nullptr;  // the info file, only when loading it failed: it is not closed then
};

// For tests, which release what a run leaves behind.
ViewerState& AppState();

// The whole run: open and load the file (or report why not and wait for a key), switch the
// screen to 80 by 25 text, browse, and leave the screen blank with the cursor at the top left.
void RunViewer();

// Draws the status bar and the document and turns keys into scroll commands until Q or q.
// Returns at once, drawing nothing, when the view cannot be had. Expects ScrSetMode done.
void BrowseDocument();

// The program's entry: runs the viewer and gives the exit code, 1 whatever happened.
int ViewerMain();
