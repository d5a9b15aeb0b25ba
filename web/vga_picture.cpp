/*
 * Takes a snapshot of the text screen and paints it as RGBA pixels. VgaScreenNow copies cells,
 * colours and cursor out of the adapter; VgaDraw then works from that copy, a font and the blink
 * phase alone, so one snapshot can be drawn again at another phase after the adapter has moved on.
 * VgaBlinkVisible gives the phase for a time, and VgaCursorLinesOf the cursor's scan lines, worked
 * out once per picture.
 */
#include "web/vga_picture.h"

#include <algorithm>

#include "platform/adapter.h"
#include "platform/pacing.h"

namespace {
constexpr std::uint8_t kFirstLineGraphic = 0xC0;
constexpr std::uint8_t kLastLineGraphic = 0xDF;
constexpr int kCgaCellHeight = 8;

// The caller must have sized rgba for the picture and keep x and y inside it; nothing is checked
// here.
void Put(VgaPicture& picture, int x, int y, const Rgb& colour) {
    std::uint8_t* pixel = &picture.rgba[(static_cast<std::size_t>(y) * static_cast<std::size_t>(picture.width) +
                                         static_cast<std::size_t>(x)) *
                                        4];
    pixel[0] = colour.red;
    pixel[1] = colour.green;
    pixel[2] = colour.blue;
    pixel[3] = 255;
}
}  // namespace

VgaCursorLines VgaCursorLinesOf(std::uint16_t cursorShape, int characterHeight) {
    if ((cursorShape & 0x6000) != 0) return {};
    int first = CursorFirstLine(cursorShape);
    int last = CursorLastLine(cursorShape);
    if (characterHeight > kCgaCellHeight && first < kCgaCellHeight && last < kCgaCellHeight && first <= last) {
        if (first >= kCgaCellHeight / 2) {
            first += characterHeight - kCgaCellHeight - 1;
            last += characterHeight - kCgaCellHeight - 1;
        } else {
            first = first * characterHeight / kCgaCellHeight;
            last = (last + 1) * characterHeight / kCgaCellHeight - 1;
        }
    }
    if (first > last || first >= characterHeight) return {};
    // A cursor that starts inside the cell but runs past it is cut at the cell's last line.
    return {true, first, std::min(last, characterHeight - 1)};
}

// Whole frames are counted, then groups of 16: frames 0-15 are visible, 16-31 hidden, and so on.
bool VgaBlinkVisible(std::uint64_t platformUs) { return (platformUs / kFramePeriodUs / kVgaBlinkFrames) % 2 == 0; }

VgaScreen VgaScreenNow() {
    const AdapterState& adapter = VgaState();
    VgaScreen screen;
    // The limits keep the cells within the snapshot's array and the height within a glyph's 16
    // lines. Cells are packed by the limited column count, the same one VgaDraw indexes with.
    screen.columns = std::min<int>(adapter.columns, kVgaMaxColumns);
    screen.rows = std::min<int>(adapter.rows, kVgaMaxRows);
    screen.characterHeight = std::clamp<int>(adapter.characterHeight, 1, kVgaMaxGlyphHeight);
    const std::uint16_t segment = VgaTextSegment();
    for (int cell = 0; cell < screen.rows * screen.columns; ++cell) {
        screen.cells[cell] = VgaLoadWord(segment, static_cast<std::int64_t>(cell) * 2);
    }
    for (std::uint8_t colour = 0; colour < 16; ++colour) screen.colours[colour] = RgbOfDac(VgaTextColour(colour));
    // Copied without limits: a position past the rows or columns means no cursor, which VgaDraw
    // tests.
    screen.cursorRow = adapter.cursorRow;
    screen.cursorColumn = adapter.cursorColumn;
    screen.cursorShape = adapter.cursorShape;
    return screen;
}

void VgaDraw(const VgaScreen& screen, const VgaFont& font, bool blinkVisible, VgaPicture& picture) {
    const int height = screen.characterHeight;
    picture.width = screen.columns * kVgaCellWidth;
    picture.height = screen.rows * height;
    // Old contents need no clearing, as the loops below write every pixel.
    picture.rgba.resize(static_cast<std::size_t>(picture.width) * static_cast<std::size_t>(picture.height) * 4);
    const VgaCursorLines cursor = VgaCursorLinesOf(screen.cursorShape, height);
    const bool cursorVisible =
        cursor.shown && blinkVisible && screen.cursorRow < screen.rows && screen.cursorColumn < screen.columns;

    for (int row = 0; row < screen.rows; ++row) {
        for (int column = 0; column < screen.columns; ++column) {
            const std::uint16_t cell = screen.cells[row * screen.columns + column];
            const std::uint8_t character = static_cast<std::uint8_t>(cell & 0xFF);
            const std::uint8_t attribute = static_cast<std::uint8_t>(cell >> 8);
            const Rgb& background = screen.colours[TextBackground(attribute)];
            // In the hidden half a blinking character is drawn in its own background colour, so
            // its cell looks empty.
            const bool foregroundShown = !TextBlinks(attribute) || blinkVisible;
            const Rgb& foreground = foregroundShown ? screen.colours[TextForeground(attribute)] : background;
            const bool lineGraphic = character >= kFirstLineGraphic && character <= kLastLineGraphic;
            const bool cursorHere = cursorVisible && row == screen.cursorRow && column == screen.cursorColumn;
            for (int line = 0; line < height; ++line) {
                // Cell lines past the font's height show background, as with an 8-line font in a
                // taller cell.
                const std::uint8_t bits = line < font.height ? font.glyphs[character][line] : 0;
                const bool cursorLine = cursorHere && line >= cursor.first && line <= cursor.last;
                const int y = row * height + line;
                for (int dot = 0; dot < kVgaCellWidth; ++dot) {
                    // Dot 8 has no bit of its own: it reuses column 7 for line graphics, so
                    // horizontal strokes join the next cell, and is -1, unlit, otherwise.
                    const int bit = dot < kVgaGlyphWidth ? dot : lineGraphic ? kVgaGlyphWidth - 1 : -1;
                    // A cursor line lights all nine dots, whatever the glyph has there.
                    const bool lit = cursorLine || (bit >= 0 && ((bits >> (7 - bit)) & 1) != 0);
                    const Rgb& colour = !lit         ? background
                                        : cursorLine ? screen.colours[TextForeground(attribute)]
                                                     : foreground;
                    Put(picture, column * kVgaCellWidth + dot, y, colour);
                }
            }
        }
    }
}
