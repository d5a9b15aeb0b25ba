// Frames in an 8-bit character set: each glyph one byte, the set's own or a stand-in, the DEC
// line-drawing set designated around the lines where the terminal draws it, and no C1 byte.
#include <gtest/gtest.h>

#include <string>

#include "host/presenter/presenter.h"
#include "platform/adapter_testing.h"
#include "tests/host/presenter_fixture.h"

namespace {

class EightBitFrames : public ::testing::Test {
protected:
    void Start(bool lineDrawing) {
        VgaReset();
        PresenterSetup setup;
        setup.output = {this, &EightBitFrames::Write};
        setup.charset = CharsetNamed("ISO-8859-1").charset;
        setup.lineDrawing = lineDrawing;
        PresenterStart(setup);
    }
    std::string Present() {
        frame.clear();
        PresenterPresent();
        return frame;
    }
    static void Write(void* user, const char* bytes, std::size_t byteCount) {
        static_cast<EightBitFrames*>(user)->frame.append(bytes, byteCount);
    }
    std::string frame;
};

bool HasC1(const std::string& bytes) {
    for (const char byte : bytes) {
        const auto value = static_cast<unsigned char>(byte);
        if (value >= 0x80 && value <= 0x9F) return true;
    }
    return false;
}

// The row: e acute, a double-lined top, two letters that the line-drawing set would turn into lines.
const std::string kRow =
    "\x82\xC9\xCD\xBB"
    "ab";

TEST_F(EightBitFrames, LinesGoInTheLineDrawingSetWhereTheTerminalDrawsIt) {
    Start(true);
    PutText(0, 0, kRow, 0x07);
    const std::string bytes = Present();
    EXPECT_NE(bytes.find("\xE9\x1b(0lqk\x1b(Bab"), std::string::npos);
    EXPECT_FALSE(HasC1(bytes));
    EXPECT_NE(PresenterLeftStates() & kTermStateLineDrawing, 0u);

    // The terminal's picture lost: G0 is not known either, so the letters get ASCII named again.
    PresenterInvalidate();
    const std::string again = Present();
    EXPECT_NE(again.find("\xE9\x1b(0lqk\x1b(Bab"), std::string::npos);
}

TEST_F(EightBitFrames, StandInsElsewhere) {
    Start(false);
    PutText(0, 0, kRow, 0x07);
    for (int byte = 0; byte < 256; ++byte) Put(1 + byte / 64, byte % 64, static_cast<std::uint8_t>(byte), 0x1F);
    const std::string bytes = Present();
    EXPECT_NE(bytes.find("\xE9+=+ab"), std::string::npos);
    EXPECT_EQ(bytes.find("\x1b("), std::string::npos);
    EXPECT_FALSE(HasC1(bytes));
    EXPECT_EQ(PresenterLeftStates() & kTermStateLineDrawing, 0u);
}

// Known to draw the line-drawing set only once its answers came: painted again with it.
TEST_F(EightBitFrames, LineDrawingKnownLateRepaints) {
    Start(false);
    PutText(0, 0, kRow, 0x07);
    EXPECT_NE(Present().find("\xE9+=+ab"), std::string::npos);
    PresenterSetLineDrawing(true);
    EXPECT_NE(Present().find("\xE9\x1b(0lqk\x1b(Bab"), std::string::npos);
}

}  // namespace
