// The fixed-capacity builder of escape sequences, and the largest things built with it.
#include "host/shared/byte_builder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/shared/terminal_states.h"
#include "host/terminal/terminal_handler_state.h"
#include "host/terminal/terminal_info.h"
#include "host/terminal/terminal_restore.h"

namespace {

template <std::size_t kCapacity>
std::string Built(const ByteBuilder<kCapacity>& builder) {
    return std::string(builder.bytes, builder.count);
}

// An append that does not fit is refused whole, and so is every one after it, also one that would
// fit: what is built is always whole pieces, up to the first refused.
TEST(ByteBuilder, RefusesWhatDoesNotFitAndAllAfterIt) {
    struct Case {
        const char* what;
        std::vector<const char*> pieces;
        std::string built;
        bool refused;
    };
    const Case cases[] = {
        {"nothing", {}, "", false},
        {"to the last byte", {"\x1b[", "12", "3H"}, "\x1b[123H", false},
        {"one byte too many", {"\x1b[", "12", "34H"}, "\x1b[12", true},
        {"a short piece after a refused one", {"\x1b[12", "\x1b[?25h", "m"}, "\x1b[12", true},
        {"an empty piece fits in a full builder", {"\x1b[123H", ""}, "\x1b[123H", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ByteBuilder<6> builder;
        for (const char* piece : c.pieces) AppendText(builder, piece);
        EXPECT_EQ(Built(builder), c.built);
        EXPECT_EQ(builder.refused, c.refused);
    }
}

TEST(ByteBuilder, NumbersInDecimal) {
    ByteBuilder<32> builder;
    for (int value : {0, 7, 15, 255, -1, 2147483647}) {
        EXPECT_TRUE(AppendNumber(builder, value));
        AppendText(builder, ";");
    }
    EXPECT_EQ(Built(builder), "0;7;15;255;-1;2147483647;");
    ByteBuilder<3> small;
    EXPECT_FALSE(AppendNumber(small, 1000)) << "no number is cut to its first digits";
    EXPECT_EQ(small.count, 0u);
}

// The restore of every state the frames may leave, with the terminal's colours answered at their
// longest, its cursor style and, on the Linux console, its palette as read: all of it fits.
TEST(ByteBuilder, TheLongestRestoreFits) {
    TerminalInfo info;
    info.cursorStyle = 6;
    info.colours.known = true;
    for (AnsweredColour& colour : info.colours.colours) {
        ASSERT_TRUE(ParseAnsweredColour("rgb:ffff/ffff/ffff", colour));
    }
    info.linuxConsole = true;
    info.consolePaletteKnown = true;
    for (std::size_t at = 0; at < kConsolePaletteBytes; ++at)
        info.consolePalette[at] = static_cast<std::uint8_t>(at * 5);
    const TermRestoreBytes restore = TermRestoreBytesOf(kFrameStates, info);
    EXPECT_FALSE(restore.refused);
    const std::string built = Built(restore);
    EXPECT_NE(built.find("\x1b]4;15;rgb:ffff/ffff/ffff\x1b\\"), std::string::npos);
    EXPECT_NE(built.find("\x1b]P000050a"), std::string::npos) << "entry 0 as read";
    EXPECT_NE(built.find("\x1b]Pfe1e6eb"), std::string::npos) << "entry 15 as read";
}

}  // namespace
