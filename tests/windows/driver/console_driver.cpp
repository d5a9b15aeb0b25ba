// Runs intro.exe and viewer.exe in the console it runs in, as a user at the keyboard would, and
// checks what they show and leave: keys typed as the console's input records, the cells, the cursor
// and the console's modes read back. Usage: console_driver FOLDER RESULTS, FOLDER holding the two
// programs, QUOR.NFO and play.cmd; one line per check goes to the file RESULTS ("windows NAME: passed" or
// "windows NAME: failed (why)"), since the console itself is the programs' screen. Exit code 0 when
// every check passed.
#include <cstdio>
#include <string>
#include <vector>

#include "driver/driver_console.h"
#include "host/shared/cp437.h"

namespace {

constexpr int kStartMs = 15000;  // a program's first screen, wine's start included
constexpr int kShowMs = 40000;   // the intro's show up to its key wait
constexpr int kStepMs = 10000;
constexpr long long kControlExit = 0xC000013A;  // STATUS_CONTROL_C_EXIT: ended by Ctrl-Break

DriverConsole console;
std::wstring folder;
std::FILE* results = nullptr;
int failures = 0;

int skips = 0;

void Report(const char* name, const std::string& failure) {
    if (failure.rfind("skipped", 0) == 0) {
        std::fprintf(results, "windows %s: %s\n", name, failure.c_str());
        ++skips;
    } else if (failure.empty()) {
        std::fprintf(results, "windows %s: passed\n", name);
    } else {
        std::fprintf(results, "windows %s: failed (%s)\n", name, failure.c_str());
        ++failures;
    }
    std::fflush(results);
}

bool RowHas(int row, const std::wstring& text) { return RowText(console, row).find(text) != std::wstring::npos; }

std::string FileBytes(const std::wstring& path) {
    std::FILE* file = _wfopen(path.c_str(), L"rb");
    std::string bytes;
    if (file != nullptr) {
        char block[4096];
        for (std::size_t got; (got = std::fread(block, 1, sizeof block, file)) > 0;) bytes.append(block, got);
        std::fclose(file);
    }
    return bytes;
}

// The info file's lines as the viewer shows them: DOS text (CR dropped, Ctrl-Z ends it), each byte
// its code page 437 glyph; lines with a tab or longer than a row are left empty (not compared).
std::vector<std::wstring> InfoLines(const std::wstring& path) {
    std::vector<std::wstring> lines(1);
    bool comparable = true;
    for (const char c : FileBytes(path)) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte == 26) break;
        if (byte == '\r') continue;
        if (byte == '\n') {
            if (!comparable || lines.back().size() > 80) lines.back().clear();
            while (!lines.back().empty() && lines.back().back() == L' ') lines.back().pop_back();
            lines.emplace_back();
            comparable = true;
            continue;
        }
        if (byte == '\t') comparable = false;
        lines.back() += static_cast<wchar_t>(Cp437CodePoint(byte));
    }
    return lines;
}

constexpr int kViewTop = 2;  // the view: rows 2 to 24, under the status bar and a blank row
constexpr int kViewBottom = 24;

// The view's rows against the info file's lines from firstLine on; empty where they agree.
std::string ViewShows(const std::vector<std::wstring>& lines, std::size_t firstLine) {
    for (int row = kViewTop; row <= kViewBottom; ++row) {
        const std::size_t line = firstLine + static_cast<std::size_t>(row - kViewTop);
        if (line >= lines.size() || lines[line].empty()) continue;
        if (RowText(console, row) != lines[line])
            return "row " + std::to_string(row) + " is not line " + std::to_string(line + 1);
    }
    return "";
}

std::string ExitedWith(Program& program, long long expected, int timeoutMs) {
    const long long code = WaitForExit(program, timeoutMs);
    if (code == expected) return "";
    return code < 0 ? "still running" : "exit code " + std::to_string(code);
}

std::string GivenBack(const ConsoleState& before) {
    const std::string differences = Differences(before, StateOf(console));
    return differences.empty() ? "" : "not as found: " + differences;
}

void TypeQ() { TypeKey(console, 'Q', 0x10, L'q'); }
void TypeX() { TypeKey(console, 'X', 0x2D, L'x'); }

void CheckViewer() {
    const std::vector<std::wstring> lines = InfoLines(folder + L"\\QUOR.NFO");
    ClearConsole(console);
    const ConsoleState before = StateOf(console);
    Program viewer = StartProgram(L"viewer.exe", folder);
    const bool shown = WaitUntil([] { return RowHas(0, L"Quit") && RowHas(0, L"QUOR.NFO"); }, kStartMs);
    std::string failure = !viewer.started ? "did not start" : !shown ? "no status bar" : ViewShows(lines, 0);
    Report("viewer first screen", failure);

    TurnWheel(console, -120);  // one notch towards the user: three lines down
    WaitUntil([&] { return ViewShows(lines, 3).empty(); }, kStepMs);
    Report("viewer wheel", ViewShows(lines, 3));

    TypeKey(console, VK_END, 0x4F, 0);
    std::size_t last = lines.size();
    while (last > 0 && lines[last - 1].empty()) --last;
    const std::wstring lastLine = last > 0 ? lines[last - 1] : L"";
    const bool atEnd = WaitUntil([&] { return RowText(console, kViewBottom) == lastLine; }, kStepMs);
    Report("viewer end", atEnd ? "" : "the last line is not on the view's last row");

    TypeQ();
    failure = ExitedWith(viewer, 1, kStepMs);
    for (int row = 0; failure.empty() && row < 25; ++row) {
        if (!RowText(console, row).empty()) failure = "row " + std::to_string(row) + " not blank after Q";
    }
    Report("viewer q", failure);
    Report("viewer console given back", GivenBack(before));
}

void CheckViewerWithoutFile() {
    ClearConsole(console);
    wchar_t temporary[MAX_PATH];
    GetTempPathW(MAX_PATH, temporary);
    std::wstring empty = std::wstring(temporary) + L"quor-driver-empty";
    CreateDirectoryW(empty.c_str(), nullptr);
    const std::wstring viewerPath = folder + L"\\viewer.exe";
    CopyFileW(viewerPath.c_str(), (empty + L"\\viewer.exe").c_str(), FALSE);
    Program viewer = StartProgram(L"viewer.exe", empty);
    // The report, on row 24, waits for a key.
    const bool reported = WaitUntil([] { return RowHas(23, L"Cannot open") && RowHas(23, L"QUOR.NFO"); }, kStartMs);
    TypeX();
    std::string failure = ExitedWith(viewer, 1, kStepMs);
    if (!reported) failure = "no report on row 24";
    Report("viewer without QUOR.NFO", failure);
    DeleteFileW((empty + L"\\viewer.exe").c_str());
    RemoveDirectoryW(empty.c_str());
}

// The bytes written whole into the pipe; false once the viewer's end of it is gone.
bool Produce(HANDLE writer, const std::string& bytes) {
    DWORD written = 0;
    const DWORD size = static_cast<DWORD>(bytes.size());
    return WriteFile(writer, bytes.data(), size, &written, nullptr) && written == size;
}

bool Blank() {
    for (int row = 0; row < 25; ++row) {
        if (!RowText(console, row).empty()) return false;
    }
    return true;
}

// viewer - with standard input a pipe that the driver writes and holds open.
struct PipedViewer {
    Program program;
    HANDLE writer = nullptr;
};

// Starts it and writes a first part, waiting until the viewer has read it (nothing is left unread in
// the pipe). Gives why it could not, or an empty string.
std::string StartPipedViewer(PipedViewer& viewer, const std::string& firstPart) {
    SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
    HANDLE reader = nullptr;
    if (!CreatePipe(&reader, &viewer.writer, &inherited, 0)) return "no pipe (" + std::to_string(GetLastError()) + ")";
    SetHandleInformation(viewer.writer, HANDLE_FLAG_INHERIT, 0);  // the end of input is the driver's to give
    Redirect redirect;
    redirect.input = reader;
    viewer.program = StartProgram(L"viewer.exe", folder, false, redirect, L"-");
    std::string failure = !viewer.program.started              ? "did not start"
                          : !Produce(viewer.writer, firstPart) ? "could not write"
                                                               : "";
    const auto drained = [&] {
        DWORD unread = 1;
        return PeekNamedPipe(reader, nullptr, 0, nullptr, &unread, nullptr) && unread == 0;
    };
    if (failure.empty() && !WaitUntil(drained, kStartMs)) failure = "the first part not read";
    CloseHandle(reader);  // the viewer's own copy stays
    return failure;
}

// Whether the viewer's copy of its standard input is in the temporary folder, under the name it
// gives it (its process id in it).
bool CopyThere(const PipedViewer& viewer) {
    wchar_t temporary[MAX_PATH];
    GetTempPathW(MAX_PATH, temporary);
    const std::wstring pattern =
        std::wstring(temporary) + L"quor-viewer-" + std::to_wstring(viewer.program.process.dwProcessId) + L"-*.tmp";
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW(pattern.c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return false;
    FindClose(search);
    return true;
}

// The console as found and the screen blank, with the viewer still running.
std::string Untouched(const PipedViewer& viewer, const ConsoleState& before) {
    std::string failure = GivenBack(before);
    if (failure.empty() && !Blank()) failure = "the screen changed";
    if (failure.empty() && WaitForSingleObject(viewer.program.process.hProcess, 0) == WAIT_OBJECT_0)
        failure = "ended before its input";
    return failure;
}

// viewer - behind a producer that is slow: the viewer reads standard input whole into a file of its
// own before it touches the console, so the console is as found while input still comes, and the
// file shows once the producer ends.
void CheckViewerStandardInput() {
    const std::wstring path = folder + L"\\QUOR.NFO";
    const std::string bytes = FileBytes(path);
    const std::vector<std::wstring> lines = InfoLines(path);
    ClearConsole(console);
    const ConsoleState before = StateOf(console);
    PipedViewer viewer;
    const std::size_t part = bytes.size() / 4;
    std::string failure = StartPipedViewer(viewer, bytes.substr(0, part));
    Sleep(500);  // and a while later still as found, the pipe still open
    if (failure.empty()) failure = Untouched(viewer, before);
    if (failure.empty() && !CopyThere(viewer)) failure = "no copy of its input in the temporary folder";
    Report("viewer - while input comes", failure);

    // The rest, and the end of input: the file under the status bar, Q quits, all is given back.
    failure = Produce(viewer.writer, bytes.substr(part)) ? "" : "could not write the rest";
    CloseHandle(viewer.writer);
    const bool shown = WaitUntil([] { return RowHas(0, L"Quit") && RowHas(0, L"(standard input)"); }, kStartMs);
    if (failure.empty()) failure = shown ? ViewShows(lines, 0) : "no status bar";
    TypeQ();
    if (failure.empty()) failure = ExitedWith(viewer.program, 1, kStepMs);
    WaitForExit(viewer.program, kStepMs);
    if (failure.empty()) failure = GivenBack(before);
    if (failure.empty() && CopyThere(viewer)) failure = "its copy of the input left behind";
    Report("viewer - at the end of input", failure);
}

// Ctrl-C typed while the producer still writes ends the viewer as it ends any command, through the
// system's handler (wine's ends a process with exit code 0 for it), and leaves the console as found.
void CheckViewerStandardInputCtrlC() {
    ClearConsole(console);
    const ConsoleState before = StateOf(console);
    PipedViewer viewer;
    std::string failure = StartPipedViewer(viewer, "a first line\r\n");
    if (failure.empty()) failure = Untouched(viewer, before);
    if (failure.empty()) {
        TypeKey(console, 'C', 0x2E, 3, LEFT_CTRL_PRESSED);
        const long long code = WaitForExit(viewer.program, kStepMs);
        if (code != kControlExit && code != 0)
            failure = code < 0 ? "still running" : "exit code " + std::to_string(code);
    }
    WaitForExit(viewer.program, kStepMs);
    CloseHandle(viewer.writer);
    if (failure.empty()) failure = GivenBack(before);
    if (failure.empty() && !Blank()) failure = "the screen changed";
    if (failure.empty() && CopyThere(viewer)) failure = "its copy of the input left behind";
    Report("viewer - ctrl-c while input comes", failure);
}

bool CreditsShown() { return RowHas(13, L"coded by Z"); }
// The wide logo in dark grey, faded in: its rows from 2 on.
bool LogoShown() { return RowText(console, 2).size() > 40 && (CellAttribute(console, 2, 4) & 0x0F) == 8; }

void CheckIntro() {
    ClearConsole(console);
    const ConsoleState before = StateOf(console);
    Program intro = StartProgram(L"intro.exe", folder);
    const bool logo = WaitUntil(LogoShown, kShowMs);
    Sleep(1500);
    std::string failure = !intro.started ? "did not start" : !logo ? "no logo" : "";
    if (failure.empty() && CreditsShown()) failure = "credits before a key";
    if (failure.empty() && StateOf(console).cursor.bVisible) failure = "the cursor shows during the show";
    if (failure.empty() && WaitForSingleObject(intro.process.hProcess, 0) == WAIT_OBJECT_0)
        failure = "ended before a key";
    Report("intro key wait", failure);

    TypeX();
    const bool credits = WaitUntil(CreditsShown, kStepMs);
    failure = credits ? ExitedWith(intro, 0, kStepMs) : "no credits after the key";
    if (failure.empty() && !LogoShown()) failure = "the logo is not left on the screen";
    Report("intro credits", failure);
    Report("intro console given back", GivenBack(before));
}

void CheckIntroTypeAhead() {
    ClearConsole(console);
    Program intro = StartProgram(L"intro.exe", folder);
    Sleep(300);
    TypeX();  // during the show: kept until the key wait
    std::string failure = ExitedWith(intro, 0, kShowMs + kStepMs);
    if (failure.empty() && !CreditsShown()) failure = "no credits";
    Report("intro key typed ahead", failure);
}

void CheckIntroEndOfInput() {
    ClearConsole(console);
    Program intro = StartProgram(L"intro.exe", folder, false, Redirect{true, false});
    std::string failure = ExitedWith(intro, 0, kShowMs + kStepMs);
    if (failure.empty() && !CreditsShown()) failure = "no credits";
    Report("intro input at its end", failure);
}

bool Shows(const std::wstring& text) {
    for (int row = 0; row < 25; ++row) {
        if (RowHas(row, text)) return true;
    }
    return false;
}

// Standard output redirected: the programs refuse, as in a terminal, and change nothing.
void CheckIntroOutputRedirected() {
    ClearConsole(console);
    const ConsoleState before = StateOf(console);
    Program intro = StartProgram(L"intro.exe", folder, false, Redirect{false, true});
    std::string failure = ExitedWith(intro, 1, kStartMs);
    if (failure.empty() && !Shows(L"intro: standard output is not a console")) failure = "no message";
    if (failure.empty()) failure = GivenBack(before);
    Report("intro output redirected", failure);
}

// The download's play.cmd, as a user double-clicks it: the intro, Enter under its credits, the viewer.
void CheckPlayScript() {
    ClearConsole(console);
    const ConsoleState before = StateOf(console);
    Program play = StartCommand(L"cmd.exe /c play.cmd", folder);
    std::string failure = !play.started ? "did not start" : !WaitUntil(LogoShown, kShowMs) ? "no intro" : "";
    if (failure.empty()) {
        TypeKey(console, VK_RETURN, 0x1C, L'\r');
        if (!WaitUntil([] { return CreditsShown() && Shows(L"Press Enter"); }, kStepMs))
            failure = "no credits and line";
    }
    if (failure.empty()) {
        TypeKey(console, VK_RETURN, 0x1C, L'\r');
        if (!WaitUntil([] { return RowHas(0, L"Quit"); }, kStartMs)) failure = "no viewer after Enter";
    }
    if (failure.empty()) {
        TypeQ();
        failure = ExitedWith(play, 0, kStepMs);
    }
    WaitForExit(play, kStepMs);
    if (failure.empty()) failure = GivenBack(before);
    Report("play.cmd", failure);
}

// The path for Windows Terminal, taken where WT_SESSION is set: the terminal presenter's frames in
// escape sequences, with the output mode and code page they need, given back after Q. A console that
// does not take the sequences (wine's) shows them as text, the status bar's words among them.
void CheckViewerTerminalPath() {
    ClearConsole(console);
    const ConsoleState before = StateOf(console);
    SetEnvironmentVariableW(L"WT_SESSION", L"console-driver");
    Program viewer = StartProgram(L"viewer.exe", folder);
    SetEnvironmentVariableW(L"WT_SESSION", nullptr);
    std::string failure = !viewer.started ? "did not start" : "";
    if (failure.empty() && !WaitUntil([] { return Shows(L"Quit"); }, kStartMs)) failure = "no status bar";
    if (failure.empty() && StateOf(console).outputCodePage != CP_UTF8) failure = "frames not in UTF-8";
    TypeQ();
    if (failure.empty()) failure = ExitedWith(viewer, 1, kStepMs);
    WaitForExit(viewer, kStepMs);
    if (failure.empty()) failure = GivenBack(before);
    Report("viewer windows terminal path", failure);
}

// A crash in the sweep: a thread of the intro's own started at address 0. The console is given
// back by the crash's filter, as by every way out.
void CheckIntroCrash() {
    ClearConsole(console);
    const ConsoleState before = StateOf(console);
    Program intro = StartProgram(L"intro.exe", folder);
    Sleep(2500);  // in the sweep
    std::string failure = intro.started ? "" : "did not start";
    HANDLE thread = failure.empty()
                        ? CreateRemoteThread(intro.process.hProcess, nullptr, 0, nullptr, nullptr, 0, nullptr)
                        : nullptr;
    if (failure.empty() && thread == nullptr) failure = "no thread (" + std::to_string(GetLastError()) + ")";
    if (thread != nullptr) CloseHandle(thread);
    const long long code = WaitForExit(intro, kStepMs);
    if (failure.empty() && (code == 0 || code == -1)) failure = code < 0 ? "still running" : "ended as if normally";
    if (failure.empty()) failure = GivenBack(before);
    Report("intro crash", failure);
}

void CheckIntroCtrlBreak() {
    ClearConsole(console);
    const ConsoleState before = StateOf(console);
    Program intro = StartProgram(L"intro.exe", folder, true);
    Sleep(2500);  // in the sweep
    std::string failure;
    if (!GenerateConsoleCtrlEvent(CTRL_BREAK_EVENT, 0)) {  // to every program of this console; the driver ignores it
        // Wine's console (8.0) refuses to send it (ERROR_INVALID_HANDLE): nothing to check there.
        failure = "skipped: the console could not send a Ctrl-Break (error " + std::to_string(GetLastError()) + ")";
        TypeX();  // the intro ends by itself, the console given back
        WaitForExit(intro, kShowMs + kStepMs);
        Report("intro ctrl-break", failure);
        return;
    }
    if (failure.empty()) failure = ExitedWith(intro, kControlExit, kStepMs);
    WaitForExit(intro, kStepMs);
    if (failure.empty()) failure = GivenBack(before);
    Report("intro ctrl-break", failure);
}

// The Ctrl-C and Ctrl-Break sent to the programs leave the driver alone: a handler, not the ignoring
// of Ctrl-C, which the programs it starts would inherit.
BOOL WINAPI KeepDriver(DWORD) { return TRUE; }

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc != 3) {
        std::fputs("usage: console_driver FOLDER RESULTS\n", stderr);
        return 2;
    }
    folder = argv[1];
    results = _wfopen(argv[2], L"w");
    if (results == nullptr || !OpenConsole(console)) return 2;
    SetConsoleCtrlHandler(KeepDriver, TRUE);
    CheckViewer();
    CheckViewerWithoutFile();
    CheckViewerStandardInput();
    CheckViewerStandardInputCtrlC();
    CheckIntro();
    CheckIntroTypeAhead();
    CheckIntroEndOfInput();
    CheckIntroOutputRedirected();
    CheckPlayScript();
    CheckViewerTerminalPath();
    CheckIntroCrash();
    CheckIntroCtrlBreak();
    ClearConsole(console);
    std::fclose(results);
    return failures == 0 ? 0 : 1;
}
