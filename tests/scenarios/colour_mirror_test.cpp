// The show's first fade on the terminal's own colours: the real programs in a pseudo-terminal whose
// terminal answers the colour questions (OSC 10, 11 and 4), as xterm does. The emulator under it
// answers the other questions but not these, so the test answers them, before its device
// attributes, and reads back every colour the program sets.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <cstring>
#include <regex>
#include <string>
#include <vector>

#include "support/terminal_answers.h"
#include "support/terminal_run.h"

namespace {

constexpr int kWaitMs = 10000;
constexpr int kColourSlots = 18;  // default foreground, default background, colours 0-15

// What this terminal answers: slot 0 for OSC 10, 1 for OSC 11, 2 + n for OSC 4;n. A light theme
// in xterm's four-digit form, one colour in the two-digit form some terminals give.
const std::string kAnswered[kColourSlots] = {
    "rgb:0000/0000/0000", "rgb:ffff/ffff/dddd", "rgb:0000/0000/0000", "rgb:cdcd/0000/0000", "rgb:0000/cdcd/0000",
    "rgb:cdcd/cdcd/0000", "rgb:0000/0000/eeee", "rgb:cdcd/0000/cdcd", "rgb:0000/cdcd/cdcd", "rgb:e5e5/e5e5/e5e5",
    "rgb:7f7f/7f7f/7f7f", "rgb:ffff/0000/0000", "rgb:00/ff/00",       "rgb:ffff/ffff/0000", "rgb:5c5c/5c5c/ffff",
    "rgb:ffff/0000/ffff", "rgb:0000/ffff/ffff", "rgb:ffff/ffff/ffff",
};

std::string SlotPrefix(int slot) {
    if (slot == 0) return "10";
    if (slot == 1) return "11";
    return "4;" + std::to_string(slot - 2);
}

// One OSC that set a colour, where it stands in the output.
struct ColourSet {
    int slot = -1;
    std::string value;
    std::size_t at = 0;
    std::size_t end = 0;
};

std::vector<ColourSet> ColourSets(const std::string& output) {
    static const std::regex kSet("\x1b\\](10|11|4;([0-9]+));([^\x1b\x07?][^\x1b\x07]*)(\x1b\\\\|\x07)");
    std::vector<ColourSet> sets;
    for (auto it = std::sregex_iterator(output.begin(), output.end(), kSet); it != std::sregex_iterator(); ++it) {
        const std::smatch& match = *it;
        ColourSet set;
        set.slot = match[1] == "10" ? 0 : match[1] == "11" ? 1 : 2 + std::stoi(match[2]);
        set.value = match[3];
        set.at = static_cast<std::size_t>(match.position(0));
        set.end = set.at + static_cast<std::size_t>(match.length(0));
        sets.push_back(set);
    }
    return sets;
}

// The sets as groups of all 18 in order, each written as one run of bytes; fails the test on
// anything else.
struct ColourGroup {
    std::vector<std::string> values;
    std::size_t at = 0;
    std::size_t end = 0;
};

std::vector<ColourGroup> ColourGroups(const std::string& output) {
    const std::vector<ColourSet> sets = ColourSets(output);
    std::vector<ColourGroup> groups;
    EXPECT_EQ(sets.size() % kColourSlots, 0u);
    for (std::size_t first = 0; first + kColourSlots <= sets.size(); first += kColourSlots) {
        ColourGroup group;
        group.at = sets[first].at;
        for (int slot = 0; slot < kColourSlots; ++slot) {
            const ColourSet& set = sets[first + static_cast<std::size_t>(slot)];
            EXPECT_EQ(set.slot, slot);
            if (slot > 0) {
                EXPECT_EQ(set.at, group.end) << "the sets of one step written apart";
            }
            group.values.push_back(set.value);
            group.end = set.end;
        }
        groups.push_back(group);
    }
    return groups;
}

// rgb:R/G/B as fractions of full scale.
std::vector<double> Components(const std::string& value) {
    std::vector<double> components;
    std::size_t at = 4;
    for (int part = 0; part < 3; ++part) {
        const std::size_t end = value.find('/', at);
        const std::string digits = value.substr(at, end == std::string::npos ? std::string::npos : end - at);
        components.push_back(static_cast<double>(std::stoul(digits, nullptr, 16)) /
                             static_cast<double>((1ul << (4 * digits.size())) - 1));
        at = end + 1;
    }
    return components;
}

bool IsAnswered(const ColourGroup& group) {
    for (int slot = 0; slot < kColourSlots; ++slot) {
        if (group.values[static_cast<std::size_t>(slot)] != kAnswered[slot]) return false;
    }
    return true;
}

class ColourMirror : public ::testing::Test {
protected:
    void SetUp() override { run.folder = MakeTempFolder(); }
    void TearDown() override {
        StopTerminal(run);
        RemoveTree(run.folder);
    }

    // answeredSlots: how many of the 18 the terminal answers (0: none, as libvterm itself).
    void Start(const std::string& program, int answeredSlots = kColourSlots) {
        PtyOptions options;
        options.program = program;
        std::fill(std::begin(answeredUpTo), std::end(answeredUpTo), 0);
        run.pty = PtySession{};
        run.answer = [this, answeredSlots](std::string_view, std::string emulatorAnswers) {
            // Answers in the order asked, so the colours come before the device attributes.
            std::string answers;
            for (int slot = 0; slot < answeredSlots; ++slot) {
                const std::string query = "\x1b]" + SlotPrefix(slot) + ";?\x1b\\";
                const std::size_t at = run.pty.output.find(query, answeredUpTo[slot]);
                if (at == std::string::npos) continue;
                answeredUpTo[slot] = at + query.size();
                // xterm answers with the query's own terminator; one BEL here, as older terminals send.
                answers += "\x1b]" + SlotPrefix(slot) + ";" + kAnswered[slot] + (slot == 3 ? "\x07" : "\x1b\\");
            }
            return answers + AsXterm(emulatorAnswers);  // the colours are asked of a terminal known to take them
        };
        ASSERT_TRUE(StartInTerminal(run, options));
    }

    // Reads until the program has set the colours `count` times (or the time runs out).
    bool WaitForGroups(std::size_t count) {
        return PtyReadUntil(
            run.pty, [&] { return ColourSets(run.pty.output).size() >= count * kColourSlots; }, kWaitMs);
    }

    TerminalRun run;
    std::size_t answeredUpTo[kColourSlots] = {};
};

// Each step of the fade-out's DAC darkens the terminal's colours once, all in one proportion, down
// to black as the DAC reaches it; the frame that clears the terminal paints it black and sets the
// colours back exactly as answered; nothing after that.
TEST_F(ColourMirror, TheFirstFadeOutDimsTheTerminalsColoursThenTheClearSetsThemBack) {
    Start("intro");
    // The fade-out, then the clear, then the sweep: its first glyphs are on the screen.
    ASSERT_TRUE(WaitForGroups(57));
    PtyPump(run.pty, 1500);
    std::vector<ColourGroup> groups = ColourGroups(run.pty.output);
    // One set for each of the 56 palettes the fade-out shows (palette 0, the DAC at start, sets the
    // colours as answered), then the one set back.
    ASSERT_EQ(groups.size(), 57u);
    const ColourGroup restore = groups.back();
    groups.pop_back();
    EXPECT_TRUE(IsAnswered(restore));

    std::vector<std::vector<double>> previous(kColourSlots);
    for (int slot = 0; slot < kColourSlots; ++slot)
        previous[static_cast<std::size_t>(slot)] = Components(kAnswered[slot]);
    double lastRatio = 1.0;
    for (std::size_t step = 0; step < groups.size(); ++step) {
        SCOPED_TRACE("step " + std::to_string(step + 1));
        // White (slot 17) in proportion to its answer gives the step's ratio; every colour follows it.
        const double ratio = Components(groups[step].values[17])[0];
        if (step == 0) {
            EXPECT_DOUBLE_EQ(ratio, 1.0);
        } else {
            EXPECT_LT(ratio, lastRatio);
        }
        lastRatio = ratio;
        for (int slot = 0; slot < kColourSlots; ++slot) {
            const auto index = static_cast<std::size_t>(slot);
            const std::vector<double> now = Components(groups[step].values[index]);
            const std::vector<double> answered = Components(kAnswered[slot]);
            for (std::size_t part = 0; part < 3; ++part) {
                EXPECT_LE(now[part], previous[index][part]);
                EXPECT_NEAR(now[part], answered[part] * ratio, 0.01);
            }
            previous[index] = now;
        }
    }
    EXPECT_LT(lastRatio, 0.02) << "the last step is as dark as the DAC: levels of 1 in 63";

    // The restore is in the frame of the clear, behind its black blanks, and nothing follows it.
    const std::string between = run.pty.output.substr(groups.back().end, restore.at - groups.back().end);
    EXPECT_NE(between.find("48;2;0;0;0m"), std::string::npos);
    // xterm erases in the current background: the clear is an erase of the whole screen.
    EXPECT_NE(between.find("\x1b[J"), std::string::npos);

    SendKeys(run, "x");  // waits for the show's key wait, about 7 s on
    ASSERT_TRUE(WaitForExit(run, 30000));
    EXPECT_EQ(PtyExitCode(run.pty), 0);
    EXPECT_EQ(ColourSets(run.pty.output).size(), 57u * kColourSlots);
}

// An ending signal in the middle of the fade sets the colours back as answered; a stop does too
// (here the program's process group is orphaned, so the kernel does not stop it: it goes on as
// after a continue), and the fade then goes on darkening from where it was.
TEST_F(ColourMirror, ASignalInTheFadeSetsTheColoursBack) {
    for (const int signalNumber : {SIGTERM, SIGTSTP}) {
        SCOPED_TRACE(strsignal(signalNumber));
        Start("intro");
        ASSERT_TRUE(WaitForGroups(20));
        PtySignal(run.pty, signalNumber);
        if (signalNumber == SIGTERM) {
            ASSERT_TRUE(WaitForExit(run, kWaitMs));
            EXPECT_EQ(PtyExitCode(run.pty), 128 + SIGTERM);
            const std::vector<ColourGroup> groups = ColourGroups(run.pty.output);
            ASSERT_GE(groups.size(), 21u);
            EXPECT_TRUE(IsAnswered(groups.back()));
            EXPECT_FALSE(IsAnswered(groups[groups.size() - 2]));
        } else {
            // Set back, darkened again where the fade stands, and set back at the clear.
            ASSERT_TRUE(PtyReadUntil(
                run.pty,
                [&] {
                    const std::vector<ColourGroup> groups = ColourGroups(run.pty.output);
                    return groups.size() > 21 && IsAnswered(groups.back());
                },
                kWaitMs));
            PtyPump(run.pty, 300);
            const std::vector<ColourGroup> groups = ColourGroups(run.pty.output);
            int restores = 0;
            std::size_t firstRestore = 0;
            // The first group is the fade's first palette, the DAC as at start: the answers too.
            for (std::size_t i = 1; i < groups.size(); ++i) {
                if (!IsAnswered(groups[i])) continue;
                if (restores++ == 0) firstRestore = i;
            }
            EXPECT_EQ(restores, 2);
            ASSERT_GT(firstRestore, 0u);
            ASSERT_LT(firstRestore + 1, groups.size());
            EXPECT_LE(Components(groups[firstRestore + 1].values[17])[0],
                      Components(groups[firstRestore - 1].values[17])[0]);
            EXPECT_TRUE(IsAnswered(groups.back()));
        }
        StopTerminal(run);
    }
}

// No colour is set where the terminal did not answer all of them, nor by a program whose first
// frame clears the terminal anyway.
TEST_F(ColourMirror, NoColourIsSetWithoutAnswersNorByTheViewer) {
    struct NoSetCase {
        const char* what;
        const char* program;
        int answeredSlots;
    };
    const NoSetCase cases[] = {
        {"no answers", "intro", 0},
        {"only the default colours answered", "intro", 2},
        {"the viewer", "viewer", kColourSlots},
    };
    for (const NoSetCase& noSetCase : cases) {
        SCOPED_TRACE(noSetCase.what);
        Start(noSetCase.program, noSetCase.answeredSlots);
        // Past the fade-out and its clear (the viewer: its screen, then q).
        PtyPump(run.pty, 2000);
        if (std::string(noSetCase.program) == "viewer") SendKeys(run, "q");
        PtyPump(run.pty, 300);
        // The viewer, which has no use for them, does not ask.
        const bool asked = run.pty.output.find("\x1b]4;15;?") != std::string::npos;
        EXPECT_EQ(asked, std::string(noSetCase.program) == "intro") << "the questions were asked";
        EXPECT_EQ(ColourSets(run.pty.output).size(), 0u);
        StopTerminal(run);
    }
}

}  // namespace
