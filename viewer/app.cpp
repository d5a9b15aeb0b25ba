#include "viewer/app.h"

#include <cstdint>

#include "platform/console.h"
#include "platform/heap.h"
#include "viewer/screen.h"

namespace {
ViewerState viewer;
constexpr ViewerLayout kLayout;

constexpr const char* kInfoFileName = "QUOR.NFO";
constexpr int kTabSize = 5;
constexpr std::uint16_t kVideoMode = 3;
constexpr std::int16_t kScreenRows = 25;
constexpr std::uint16_t kExitAttribute = 0x07;
constexpr int kExitCode = 1;

struct StatusPiece {
    std::int16_t column = 0;
    const char* text = "";
    std::uint16_t attribute = 0;
};

// Code page 437: F9h is a bullet, C4h a horizontal line.
constexpr StatusPiece kStatusBar[] = {
    {0, "Q \xF9 Quit", 0x02},        {27, "\xC4\xC4\xC4\xC4[", 0x08},    {32, kInfoFileName, 0x0B},
    {40, "]\xC4\xC4\xC4\xC4", 0x08}, {59, "Arrow Keyz to scroll", 0x02},
};

struct KeyBinding {
    int scanCode = 0;
    ScrollCommand command = ScrollCommand::Redraw;
};

// Extended keys (0, then the scan code); every other scan code is ignored.
constexpr KeyBinding kKeyMap[] = {
    {71, ScrollCommand::Home},       {72, ScrollCommand::LineUp},      {73, ScrollCommand::PageUp},
    {75, ScrollCommand::ColumnLeft}, {77, ScrollCommand::ColumnRight}, {79, ScrollCommand::End},
    {80, ScrollCommand::LineDown},   {81, ScrollCommand::PageDown},
};

// The text in one colour, then the file's name and a new line in another.
struct ErrorReport {
    int textColour = 0;
    const char* text = "";
    int nameColour = 0;
};

constexpr ErrorReport kCannotOpen{3, "ERROR: Cannot open ", 11};
constexpr ErrorReport kReadFailed{4, "ERROR: Read failed on file ", 12};

// On the screen as the program found it, then a key wait.
void Report(const ErrorReport& report) {
    ConSetTextColor(report.textColour);
    ConGotoXY(1, 24);
    ConWrite(report.text);
    ConSetTextColor(report.nameColour);
    ConWrite("%s\n", kInfoFileName);
    ConReadKey();
}

void DrawStatusBar() {
    for (const StatusPiece& piece : kStatusBar) {
        ScrSetAttribute(piece.attribute);
        ScrPutString(0, piece.column, piece.text);
    }
}
}  // namespace

const ViewerState& AppState() { return viewer; }

const ViewerLayout& AppLayout() { return kLayout; }

void ViewerReset() {
    MemSetFailureHook(nullptr, nullptr);
    MemFree(viewer.view);
    if (viewer.infoFile != nullptr) DosClose(viewer.infoFile);
    viewer = ViewerState{};
    FreeDocument();
    ScrReset();
}

ScrollView* OpenDocumentScreen(TextLine* first, TextLine* last) {
    ScrollView* view = CreateScrollView(kLayout.viewRect, first, last);
    if (view == nullptr) return nullptr;
    DrawStatusBar();
    ScrSetAttribute(kLayout.bandAttribute);
    ScrClearRect(kLayout.bandRect);
    ScrSetAttribute(kLayout.textAttribute);  // every cell the view draws or blanks from here on
    ApplyScrollCommand(view, ScrollCommand::Redraw);
    return view;
}

void BrowseDocument() {
    ScrollView* view = OpenDocumentScreen(documentHead, documentTail);
    if (view == nullptr) return;
    viewer.view = view;

    for (;;) {
        const int code = ConReadKey();
        // Only a first code quits: the 81 after a 0 is Page Down. The end of input quits as Q does.
        if (code == 'Q' || code == 'q' || ConInputEnded()) return;
        if (code != 0) continue;
        const int scanCode = ConReadKey();
        for (const KeyBinding& binding : kKeyMap) {
            if (binding.scanCode == scanCode) ApplyScrollCommand(view, binding.command);
        }
    }
}

void RunViewer() {
    DosFile* file = DosOpen(kInfoFileName, "r");
    if (file == nullptr) {
        Report(kCannotOpen);
        return;
    }
    if (LoadDocument(file, kTabSize) == 0) {
        viewer.infoFile = file;  // left open until the program ends
        Report(kReadFailed);
        return;
    }
    DosClose(file);

    ScrSetMode(kVideoMode, kScreenRows);
    ScrHideCursor();
    BrowseDocument();
    ScrSetAttribute(kExitAttribute);
    ScrClearScreen();
    ScrSetCursor(0, 0);
}

int ViewerMain() {
    RunViewer();
    return kExitCode;
}
