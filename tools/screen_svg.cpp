/*
 * Captures the emulated adapter's screen as a ScreenShot and writes a shot out as SVG text. Only
 * TakeScreenShot reads the adapter; the drawing works from the shot alone, so a picture can be
 * made long after the screen has changed. SVG paints later elements over earlier ones, so the
 * order is backgrounds, then glyphs, then the cursor.
 */
#include "tools/screen_svg.h"

#include <algorithm>
#include <cstdio>

#include "host/shared/cp437.h"
#include "platform/adapter.h"
#include "platform/text_mode.h"

namespace {
// Fonts that have the box-drawing and block characters, then whatever monospace font there is.
constexpr const char* kFontStack = "'DejaVu Sans Mono', 'Cascadia Mono', Consolas, Menlo, 'Liberation Mono', monospace";
// DejaVu Sans Mono advances 0.602 em: this size makes one glyph as wide as a cell, so box lines join.
constexpr const char* kFontSizePx = "16.6";
constexpr int kBaselinePx = 15;  // from the top of the cell

std::string Hex(Rgb colour) {
    // Seven characters of #rrggbb and the terminating zero.
    char text[8];
    std::snprintf(text, sizeof text, "#%02x%02x%02x", colour.red, colour.green, colour.blue);
    return text;
}

// These three would be read as markup inside a text element. Quotes can stay as they are, since
// glyphs never go into an attribute.
void AppendEscaped(std::string& svg, std::uint8_t character) {
    switch (character) {
        case '&': svg += "&amp;"; break;
        case '<': svg += "&lt;"; break;
        case '>': svg += "&gt;"; break;
        default: svg += Cp437Utf8(character);
    }
}

// Cells lie row after row. The index is not checked here, so callers must pass a row and column
// inside the shot.
std::uint16_t CellAt(const ScreenShot& shot, int row, int column) {
    return shot.cells[static_cast<std::size_t>(row * shot.columns + column)];
}

// One rectangle per run of cells of the same background in a row.
void AppendBackgrounds(std::string& svg, const ScreenShot& shot, int row) {
    int column = 0;
    while (column < shot.columns) {
        // Runs compare the colours shown, not the attributes, so different attributes that look
        // alike share a rectangle. A run over columns 3 to 6 ends with end at 7 and gives x 30,
        // width 40.
        const Rgb background = ShotBackground(shot, CellAt(shot, row, column));
        int end = column + 1;
        while (end < shot.columns && ShotBackground(shot, CellAt(shot, row, end)) == background) ++end;
        svg += "<rect x=\"" + std::to_string(column * kSvgCellWidth) + "\" y=\"" +
               std::to_string(row * kSvgCellHeight) + "\" width=\"" + std::to_string((end - column) * kSvgCellWidth) +
               "\" height=\"" + std::to_string(kSvgCellHeight) + "\" fill=\"" + Hex(background) + "\"/>\n";
        column = end;
    }
}

// One text element per run of glyphs of the same colour, each glyph placed on its cell so the
// picture keeps the grid whatever font the viewer has.
void AppendGlyphs(std::string& svg, const ScreenShot& shot, int row) {
    int column = 0;
    while (column < shot.columns) {
        const std::uint16_t first = CellAt(shot, row, column);
        // Blank cells need no text, as their background is already drawn; one also ends the run
        // before it.
        if (IsBlankGlyph(LowByte(first))) {
            ++column;
            continue;
        }
        const Rgb foreground = ShotForeground(shot, first);
        int end = column + 1;
        while (end < shot.columns && !IsBlankGlyph(LowByte(CellAt(shot, row, end))) &&
               ShotForeground(shot, CellAt(shot, row, end)) == foreground) {
            ++end;
        }
        svg += "<text x=\"";
        // The x attribute lists one position per character: columns 4 to 6 give "40 50 60". An
        // escaped character still counts as one, so the list stays in step with the text.
        for (int c = column; c < end; ++c) {
            if (c > column) svg += ' ';
            svg += std::to_string(c * kSvgCellWidth);
        }
        svg += "\" y=\"" + std::to_string(row * kSvgCellHeight + kBaselinePx) + "\" fill=\"" + Hex(foreground) + "\">";
        for (int c = column; c < end; ++c) AppendEscaped(svg, LowByte(CellAt(shot, row, c)));
        svg += "</text>\n";
        column = end;
    }
}

// The cursor's scan lines, in its cell's foreground colour, where it is shown.
void AppendCursor(std::string& svg, const ScreenShot& shot) {
    const int start = CursorFirstLine(shot.cursorShape);
    // A last line below the cell is cut to the cell's bottom line; a start that then lies past the
    // end means no cursor.
    const int end = std::min(CursorLastLine(shot.cursorShape), shot.characterHeight - 1);
    const bool hidden = CursorOff(shot.cursorShape) || start > end;
    // This must come before the cell is read for its colour below, since a cursor may be parked
    // outside the screen.
    if (hidden || shot.cursorRow >= shot.rows || shot.cursorColumn >= shot.columns) return;
    const int top = shot.cursorRow * kSvgCellHeight + start * kSvgCellHeight / shot.characterHeight;
    const int bottom = shot.cursorRow * kSvgCellHeight + (end + 1) * kSvgCellHeight / shot.characterHeight;
    svg += "<rect x=\"" + std::to_string(shot.cursorColumn * kSvgCellWidth) + "\" y=\"" + std::to_string(top) +
           "\" width=\"" + std::to_string(kSvgCellWidth) + "\" height=\"" + std::to_string(bottom - top) +
           "\" fill=\"" + Hex(ShotForeground(shot, CellAt(shot, shot.cursorRow, shot.cursorColumn))) + "\"/>\n";
}
}  // namespace

// Leaves atUs at 0; the caller that knows the frame's time sets it.
ScreenShot TakeScreenShot() {
    const AdapterState& adapter = VgaState();
    ScreenShot shot;
    shot.rows = adapter.rows;
    shot.columns = adapter.columns;
    const std::uint16_t segment = VgaTextSegment();
    shot.cells.resize(static_cast<std::size_t>(shot.rows * shot.columns));
    for (std::size_t i = 0; i < shot.cells.size(); ++i) {
        // A cell is two bytes, so at 80 columns cell 81 (row 1, column 1) is read from offset 162.
        shot.cells[i] = VgaLoadWord(segment, static_cast<std::int64_t>(i * 2));
    }
    // The colours are resolved now, so later palette changes do not alter a shot already taken.
    for (std::uint8_t colour = 0; colour < 16; ++colour) shot.colours[colour] = RgbOfDac(VgaTextColour(colour));
    shot.cursorRow = adapter.cursorRow;
    shot.cursorColumn = adapter.cursorColumn;
    shot.cursorShape = adapter.cursorShape;
    // AppendCursor divides by this height, so it must not be zero.
    shot.characterHeight = adapter.characterHeight > 0 ? adapter.characterHeight : 16;
    return shot;
}

// Looks the colour up in the shot's own table, not in the adapter, which may have moved on.
Rgb ShotForeground(const ScreenShot& shot, std::uint16_t cell) { return shot.colours[TextForeground(HighByte(cell))]; }

Rgb ShotBackground(const ScreenShot& shot, std::uint16_t cell) { return shot.colours[TextBackground(HighByte(cell))]; }

std::string ScreenSvg(const ScreenShot& shot) {
    const std::string width = std::to_string(shot.columns * kSvgCellWidth);
    const std::string height = std::to_string(shot.rows * kSvgCellHeight);
    std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + width + "\" height=\"" + height +
                      "\" viewBox=\"0 0 " + width + " " + height + "\" font-family=\"" + kFontStack +
                      "\" font-size=\"" + kFontSizePx + "\">\n";
    // All rows get their backgrounds before any glyph is drawn; otherwise the next row's
    // rectangles would cover glyph parts that reach below their cell.
    for (int row = 0; row < shot.rows; ++row) AppendBackgrounds(svg, shot, row);
    for (int row = 0; row < shot.rows; ++row) AppendGlyphs(svg, shot, row);
    AppendCursor(svg, shot);
    svg += "</svg>\n";
    return svg;
}
