// The picture tool: runs the intro or the viewer on the virtual clock with scripted keys and writes
// SVG pictures of the emulated screen at given moments, PNG pictures of it pixel for pixel as the
// web page's VGA draws it, and an asciicast v2 recording of the run.
//
//   pictures intro|viewer [--key SECONDS:KEY]... [--svg SECONDS|end:FILE]... [--png SECONDS|end:FILE]...
//            [--png-blink on|off] [--cast FILE]
//
// A PNG shows blinking text and the cursor as the frame's moment has them, or in their visible (on)
// or dark (off) half throughout with --png-blink.
//
// KEY is one character or one of up, down, left, right, pgup, pgdn, home, end, esc, enter. SECONDS
// is platform time from the program's start. The viewer reads QUOR.NFO from the current folder.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "platform/host_seam.h"
#include "platform/scan_codes.h"
#include "tools/record_run.h"
#include "tools/screen_png.h"

namespace {
struct NamedKey {
    const char* name = "";
    HostKey key;
};
constexpr NamedKey kNamedKeys[] = {
    {"up", HostExtended(scan::kUp)},       {"down", HostExtended(scan::kDown)},
    {"left", HostExtended(scan::kLeft)},   {"right", HostExtended(scan::kRight)},
    {"pgup", HostExtended(scan::kPageUp)}, {"pgdn", HostExtended(scan::kPageDown)},
    {"home", HostExtended(scan::kHome)},   {"end", HostExtended(scan::kEnd)},
    {"esc", HostCharacter(0x1B)},          {"enter", HostCharacter('\r')},
};

struct Picture {
    bool png = false;
    bool atEnd = false;
    std::uint64_t atUs = 0;
    std::string path;
};

bool runFinished = false;  // false while the program runs: an exit then is the program's own

void ReportUnfinished() {
    if (!runFinished) std::fprintf(stderr, "pictures: the program ended the process; nothing was written\n");
}

[[noreturn]] void Usage(const std::string& problem) {
    std::fprintf(stderr,
                 "pictures: %s\nusage: pictures intro|viewer [--key SECONDS:KEY]... "
                 "[--svg SECONDS|end:FILE]... [--png SECONDS|end:FILE]... [--png-blink on|off] [--cast FILE]\n",
                 problem.c_str());
    std::exit(2);
}

// "SECONDS:REST" -> microseconds and REST.
bool SplitTime(const std::string& argument, std::uint64_t& atUs, std::string& rest) {
    const std::size_t colon = argument.find(':');
    if (colon == std::string::npos || colon == 0) return false;
    char* end = nullptr;
    const std::string number = argument.substr(0, colon);
    const double seconds = std::strtod(number.c_str(), &end);
    if (end != number.c_str() + number.size() || !(seconds >= 0) || seconds > 1e6) return false;
    atUs = static_cast<std::uint64_t>(seconds * 1e6 + 0.5);
    rest = argument.substr(colon + 1);
    return true;
}

HostKey KeyNamed(const std::string& name) {
    if (name.size() == 1) return HostCharacter(static_cast<std::uint8_t>(name[0]));
    for (const NamedKey& key : kNamedKeys) {
        if (name == key.name) return key.key;
    }
    return kHostNoKey;
}

enum class BlinkPhase { timed, on, off };

// The PNG of a shot, at the blink phase of the frame it shows or at the one asked for.
std::string ScreenPng([[maybe_unused]] const ScreenShot& shot, [[maybe_unused]] BlinkPhase blink) {
#ifdef QUOR_PICTURE_PNG
    VgaPicture picture;
    const bool visible = blink == BlinkPhase::timed ? VgaBlinkVisible(shot.atUs) : blink == BlinkPhase::on;
    VgaDraw(VgaScreenOfShot(shot), VgaFontFor(shot.characterHeight), visible, picture);
    return PngOf(picture);
#else
    return {};
#endif
}

bool WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream file(path, std::ios::binary);
    file << bytes;
    file.close();
    if (!file) std::fprintf(stderr, "pictures: cannot write %s\n", path.c_str());
    return static_cast<bool>(file);
}
}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) Usage("which program?");
    const std::string programName = argv[1];
    if (programName != "intro" && programName != "viewer") Usage("no program " + programName);
    std::vector<ScriptedKey> keys;
    std::vector<Picture> pictures;
    std::string castPath;
    BlinkPhase blink = BlinkPhase::timed;
    for (int i = 2; i < argc; ++i) {
        const std::string option = argv[i];
        if (i + 1 >= argc) Usage(option + " needs a value");
        const std::string value = argv[++i];
        std::uint64_t atUs = 0;
        std::string rest;
        if (option == "--key") {
            if (!SplitTime(value, atUs, rest) || !HostIsKey(KeyNamed(rest))) Usage("no key " + value);
            if (!keys.empty() && atUs < keys.back().atUs) Usage("keys out of order at " + value);
            keys.push_back(ScriptedKey{atUs, KeyNamed(rest)});
        } else if (option == "--svg" || option == "--png") {
            const bool png = option == "--png";
#ifndef QUOR_PICTURE_PNG
            if (png) Usage("this build has no console fonts, so it draws no PNG");
#endif
            if (value.rfind("end:", 0) == 0) {
                pictures.push_back(Picture{png, true, 0, value.substr(4)});
            } else if (SplitTime(value, atUs, rest) && !rest.empty()) {
                pictures.push_back(Picture{png, false, atUs, rest});
            } else {
                Usage("no moment in " + value);
            }
        } else if (option == "--png-blink") {
            if (value != "on" && value != "off") Usage("--png-blink is on or off, not " + value);
            blink = value == "on" ? BlinkPhase::on : BlinkPhase::off;
        } else if (option == "--cast") {
            castPath = value;
        } else {
            Usage("no option " + option);
        }
    }

    std::vector<std::uint64_t> shotTimesUs;
    for (const Picture& picture : pictures) shotTimesUs.push_back(picture.atUs);
    std::atexit(ReportUnfinished);
    const RunRecord record =
        RecordRun(programName == "intro" ? ProgramName::intro : ProgramName::viewer, keys, shotTimesUs);
    runFinished = true;

    bool written = true;
    for (std::size_t i = 0; i < pictures.size(); ++i) {
        const ScreenShot& shot = pictures[i].atEnd ? record.last : record.shots[i];
        written = WriteFile(pictures[i].path, pictures[i].png ? ScreenPng(shot, blink) : ScreenSvg(shot)) && written;
    }
    if (!castPath.empty()) written = WriteFile(castPath, record.cast) && written;
    return written ? 0 : 1;
}
