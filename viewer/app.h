#pragma once
// The viewer program: loads QUOR.NFO from the current directory, shows it under a one-row status
// bar in a scroll view driven by the keys, and leaves a blank screen when the user presses Q.
#include <cstdint>

#include "platform/dos_file.h"
#include "viewer/document.h"
#include "viewer/scroll_view.h"

// Where and how the viewer draws on its 80 by 25 screen, for the tests and benchmarks that build
// the same screen.
struct ViewerLayout {
    Rect viewRect = {2, 0, 23, 78};      // the scroll view
    Rect bandRect = {1, 0, 24, 80};      // everything below the status bar
    std::uint16_t bandAttribute = 0x00;  // the band is blanked black before the view draws
    std::uint16_t textAttribute = 0x03;  // cyan on black: every cell the view draws or blanks
};

// The most characters of the file's name the status bar shows between its brackets.
constexpr int kStatusNameRoom = 34;

// What the viewer keeps until the program ends. Holding them here keeps them reachable: the
// program never frees them.
struct ViewerState {
    ScrollView* view = nullptr;     // the one view over the document
    DosFile* infoFile = nullptr;    // the info file, only when loading it failed: it is not closed then
    const char* path = "QUOR.NFO";  // the info file: QUOR.NFO from the current folder unless named
    int descriptor = -1;            // or a stream already open (standard input), read in its place
    const char* name = "QUOR.NFO";  // the name the status bar and the reports show, made safe there
    int failure = 0;                // why the file could not be opened or read (an errno value), or 0
};

const ViewerState& AppState();
const ViewerLayout& AppLayout();

// For tests and tools: gives back everything the viewer's modules hold (view, open file, document)
// and puts the screen driver and the heap's failure hook back as at program start. The emulated PC
// itself is reset by whoever starts the platform.
void ViewerReset();

// The screen BrowseDocument starts from: the status bar, the band below it blanked, and a view
// over the lines first to last (both none for an empty document) drawn in the view rectangle,
// with the text attribute left current. None, drawing nothing, when the view cannot be had.
// Expects ScrSetMode done.
ScrollView* OpenDocumentScreen(TextLine* first, TextLine* last);

// Before RunViewer: the file to show in place of QUOR.NFO, by its path, or as a stream open on
// descriptor (standard input) that the viewer reads and closes; name is what the screen calls it.
void ViewerUseFile(const char* path);
void ViewerUseStream(int descriptor, const char* name);

// The whole run: open and load the file (or report why not and wait for a key), switch the
// screen to 80 by 25 text, browse, and leave the screen blank with the cursor at the top left.
void RunViewer();

// Draws the status bar and the document and turns keys into scroll commands until Q or q.
// Returns at once, drawing nothing, when the view cannot be had. Expects ScrSetMode done.
void BrowseDocument();

// The program's entry: runs the viewer and gives the exit code, 1 whatever happened.
int ViewerMain();
