// Build step: the 16-line console font turned into the glyph table the programs load into the Linux
// console for their run (host/terminal/linux_console_font.h), the same glyphs the page draws.
//
//   console_font_table FONT16.psf OUT.cpp
//
// FONT16 is an uncompressed PSF file, 8 pixels wide and 16 lines high, with every byte of code page
// 437.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "web/psf_font.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: console_font_table FONT16.psf OUT.cpp\n");
        return 2;
    }
    std::ifstream file(argv[1], std::ios::binary);
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    static VgaFont font;
    const PsfResult result = PsfReadCp437(bytes.data(), bytes.size(), font);
    if (!result.ok || font.height != 16 || !result.missing.empty()) {
        std::fprintf(stderr, "console_font_table: %s: needs 16 lines and every glyph of code page 437 (%s)\n", argv[1],
                     result.ok ? "glyphs missing" : result.problem.c_str());
        return 1;
    }
    std::string text = "// Made at build time from the console font by console_font_table.\n#include <cstdint>\n\n";
    text += "extern const std::uint8_t kConsoleFontGlyphs[256][16];\n";
    text += "const std::uint8_t kConsoleFontGlyphs[256][16] = {\n";
    for (const auto& glyph : font.glyphs) {
        text += "    {";
        for (int line = 0; line < 16; ++line) {
            char number[8];
            std::snprintf(number, sizeof number, "0x%02X,", glyph[line]);
            text += number;
        }
        text += "},\n";
    }
    text += "};\n";
    std::ofstream out(argv[2], std::ios::binary);
    out << text;
    return out.good() ? 0 : 1;
}
