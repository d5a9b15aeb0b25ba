#include "viewer/app.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include "platform/console.h"
#include "platform/heap.h"
#include "platform/scan_codes.h"
#include "viewer/screen.h"

namespace {
ViewerState viewer;
constexpr ViewerLayout kLayout;

constexpr int kConsoleColumns = 80;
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

// Code page 437: F9h is a bullet, C4h a horizontal line. The file's name stands in brackets between
// two rules, centred on column 36 (columns 27 to 44 for QUOR.NFO).
constexpr StatusPiece kQuitPiece = {0, "Q \xF9 Quit", 0x02};
constexpr StatusPiece kKeysPiece = {59, "Arrow Keyz to scroll", 0x02};
constexpr const char* kLeftRule = "\xC4\xC4\xC4\xC4[";
constexpr const char* kRightRule = "]\xC4\xC4\xC4\xC4";
constexpr int kRuleLength = 5;
constexpr int kNameCentre = 36;
constexpr std::uint16_t kRuleAttribute = 0x08;
constexpr std::uint16_t kNameAttribute = 0x0B;

// The most characters of the name an error report shows, after its longest text.
constexpr int kReportNameRoom = 60;

// The file's name as the screen shows it in room characters: every byte that is not printable
// ASCII as '?' (a name may hold anything), and a longer name as "..." and its end.
void FitName(const char* name, int room, char* to) {
    const std::size_t length = std::strlen(name);
    const auto most = static_cast<std::size_t>(room);
    std::size_t from = 0;
    std::size_t at = 0;
    if (length > most) {
        std::memcpy(to, "...", 3);
        at = 3;
        from = length - (most - 3);
    }
    for (std::size_t i = from; i < length; ++i) {
        const auto byte = static_cast<unsigned char>(name[i]);
        to[at++] = byte >= 0x20 && byte < 0x7F ? static_cast<char>(byte) : '?';
    }
    to[at] = '\0';
}

struct KeyBinding {
    int scanCode = 0;
    ScrollCommand command = ScrollCommand::Redraw;
};

// Extended keys (0, then the scan code); every other scan code is ignored.
constexpr KeyBinding kKeyMap[] = {
    {scan::kHome, ScrollCommand::Home},         {scan::kUp, ScrollCommand::LineUp},
    {scan::kPageUp, ScrollCommand::PageUp},     {scan::kLeft, ScrollCommand::ColumnLeft},
    {scan::kRight, ScrollCommand::ColumnRight}, {scan::kEnd, ScrollCommand::End},
    {scan::kDown, ScrollCommand::LineDown},     {scan::kPageDown, ScrollCommand::PageDown},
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
    char name[kReportNameRoom + 1];
    FitName(viewer.name, kConsoleColumns - 1 - static_cast<int>(std::strlen(report.text)), name);
    ConSetTextColor(report.textColour);
    ConGotoXY(1, 24);
    ConWrite(report.text);
    ConSetTextColor(report.nameColour);
    ConWrite("%s\n", name);
    ConReadKey();
}

void DrawPiece(const StatusPiece& piece) {
    ScrSetAttribute(piece.attribute);
    ScrPutString(0, piece.column, piece.text);
}

// The view's rows: those of the view rectangle the user is shown, at least one. On a screen that
// reaches the user whole, the view rectangle itself.
std::int16_t ViewHeight() {
    const int shown = ConShownRows() - kLayout.viewRect.top;
    return static_cast<std::int16_t>(std::clamp(shown, 1, static_cast<int>(kLayout.viewRect.height)));
}

// The terminal's rows changed: the view takes what is shown now, so that End, Page Down and Page
// Up move by what the user sees, and the file's last line can always be brought onto the last row.
// A view that showed the file's last line keeps it on its last row; one that grows near the end
// shows more of the lines above rather than blank rows.
void FitViewToShownRows() {
    ScrollView* view = viewer.view;
    const std::int16_t height = ViewHeight();
    if (view == nullptr || height == view->rect.height) return;
    if (view->lastLine != nullptr && view->bottomLine == view->lastLine) view->topLine = view->lastLine;
    view->rect.height = height;
    int below = 0;  // lines from the top line to the end, up to a view's worth
    for (const TextLine* line = view->topLine; line != nullptr && below < height; line = line->next) ++below;
    while (below < height && view->topLine != nullptr && view->topLine->prev != nullptr) {
        view->topLine = view->topLine->prev;
        ++below;
    }
    const std::uint16_t attribute = ScrSetAttribute(kLayout.bandAttribute);
    ScrClearRect(kLayout.bandRect);  // rows the view no longer covers are blank again
    ScrSetAttribute(attribute);
    ApplyScrollCommand(view, ScrollCommand::Redraw);
}

void DrawStatusBar() {
    char name[kStatusNameRoom + 1];
    FitName(viewer.name, kStatusNameRoom, name);
    const int nameLength = static_cast<int>(std::strlen(name));
    const auto column = static_cast<std::int16_t>(kNameCentre - (nameLength + 2 * kRuleLength) / 2);
    const auto nameColumn = static_cast<std::int16_t>(column + kRuleLength);
    DrawPiece(kQuitPiece);
    DrawPiece({column, kLeftRule, kRuleAttribute});
    DrawPiece({nameColumn, name, kNameAttribute});
    DrawPiece({static_cast<std::int16_t>(nameColumn + nameLength), kRightRule, kRuleAttribute});
    DrawPiece(kKeysPiece);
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
    Rect rect = kLayout.viewRect;
    rect.height = ViewHeight();
    ScrollView* view = CreateScrollView(rect, first, last);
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
    ConSetShownRowsHandler(FitViewToShownRows);

    for (;;) {
        const int code = ConReadKey();
        // Only a first code quits: the 81 after a 0 is Page Down. The end of input quits as Q does.
        if (code == 'Q' || code == 'q' || ConInputEnded()) break;
        if (code != 0) continue;
        const int scanCode = ConReadKey();
        for (const KeyBinding& binding : kKeyMap) {
            if (binding.scanCode == scanCode) ApplyScrollCommand(view, binding.command);
        }
    }
    ConSetShownRowsHandler(nullptr);
}

void ViewerUseFile(const char* path) {
    viewer.path = path;
    viewer.descriptor = -1;
    viewer.name = path;
}

void ViewerUseStream(int descriptor, const char* name) {
    viewer.descriptor = descriptor;
    viewer.name = name;
}

void RunViewer() {
    errno = 0;
    DosFile* file = viewer.descriptor >= 0 ? DosOpenDescriptor(viewer.descriptor) : DosOpen(viewer.path, "r");
    if (file == nullptr) {
        viewer.failure = errno != 0 ? errno : ENOMEM;
        Report(kCannotOpen);
        return;
    }
    if (LoadDocument(file, kTabSize) == 0) {
        viewer.infoFile = file;  // left open until the program ends
        viewer.failure = ENOMEM;
        Report(kReadFailed);
        return;
    }
    // A read error ends the document where it came, and is told once the program has ended.
    if (file->readFailed) viewer.failure = file->readError != 0 ? file->readError : EIO;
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
