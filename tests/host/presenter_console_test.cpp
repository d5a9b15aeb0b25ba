// Frames for the Linux console: the 16 text colours as its 16 palette entries, set from the DAC
// (ESC ] P n rrggbb), the cells in its own 16-colour forms, dark grey as its own colour; a DAC
// change is a palette change alone.
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

#include "host/presenter/presenter.h"
#include "platform/adapter_testing.h"
#include "tests/host/presenter_fixture.h"

namespace {

class ConsoleFrames : public ::testing::Test {
protected:
    void SetUp() override { Start({}); }
    void Start(std::initializer_list<std::uint8_t> missing) {
        VgaReset();
        PresenterSetup setup;
        setup.output = {this, &ConsoleFrames::Write};
        setup.linuxConsole = true;
        for (const std::uint8_t byte : missing) setup.glyphMissing[byte] = true;
        PresenterStart(setup);
    }
    std::string Present() {
        frame.clear();
        PresenterPresent();
        return frame;
    }
    static void Write(void* user, const char* bytes, std::size_t byteCount) {
        static_cast<ConsoleFrames*>(user)->frame.append(bytes, byteCount);
    }
    std::string frame;
};

void SetDac(std::uint16_t first, std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
    std::uint8_t rgb[3] = {red, green, blue};
    VideoRegisters regs;
    regs.ax = 0x1012;
    regs.bx = first;
    regs.cx = 1;
    regs.esdx = rgb;
    VgaInt10(regs);
}

TEST_F(ConsoleFrames, ColoursAreTheConsolesEntries) {
    Put(0, 0, 'a', 0x08);  // dark grey on black
    Put(0, 1, 'b', 0x1E);  // yellow on blue
    Put(0, 2, 'c', 0x07);
    Put(0, 3, 'd', 0x8C);  // blinking light red
    const std::string first = Present();
    // The first frame sets all 16 entries as the DAC shows them: blue is entry 4, brown entry 3.
    EXPECT_NE(first.find("\x1b]P0000000"), std::string::npos);
    EXPECT_NE(first.find("\x1b]P40000aa"), std::string::npos);
    EXPECT_NE(first.find("\x1b]P3aa5500"), std::string::npos);
    EXPECT_NE(first.find("\x1b]P8555555"), std::string::npos);
    // Bright foregrounds with the intensity on, the others with it off: the console keeps it on
    // from one SGR to the next.
    EXPECT_NE(first.find("\x1b[0;1;30;40ma"), std::string::npos);
    EXPECT_NE(first.find("\x1b[1;33;44mb"), std::string::npos);
    EXPECT_NE(first.find("\x1b[22;37;40mc"), std::string::npos);
    EXPECT_NE(first.find("\x1b[5;1;31md"), std::string::npos);
    EXPECT_EQ(first.find("38;"), std::string::npos);
    EXPECT_EQ(first.find("48;"), std::string::npos);
    EXPECT_NE(PresenterLeftStates() & kTermStateConsolePalette, 0u);

    // A fade step: only the entries whose colour changed, and no cell.
    SetDac(56, 10, 10, 10);  // register 56 shows dark grey (text colour 8)
    const std::string step = Present();
    EXPECT_NE(step.find("\x1b]P8282828"), std::string::npos);
    EXPECT_EQ(step.find("\x1b]P"), step.rfind("\x1b]P"));  // the one entry
    EXPECT_EQ(step.find('m'), std::string::npos);          // no cell painted
}

// Where the console keeps a font that lacks glyphs, those go as their stand-ins, the others as
// their characters.
TEST_F(ConsoleFrames, GlyphsTheFontLacksGoAsStandIns) {
    Start({0xC9, 0x1E});
    PutText(0, 0, "\xC9\xCD\x1E\x82", 0x07);
    EXPECT_NE(Present().find("+\xE2\x95\x90^\xC3\xA9"), std::string::npos);  // + ═ ^ é
}

}  // namespace
