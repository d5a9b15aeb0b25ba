// Build step: turns the two console fonts into the font table the page and the picture tool draw with.
//
//   font_table FONT16.psf FONT8.psf OUT.cpp
//
// FONT16 gives the 16-line glyphs and must have every byte of code page 437; FONT8 the 8-line ones,
// where a glyph it lacks is made from the 16-line one. Both are uncompressed PSF files.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "web/psf_font.h"

namespace {
bool ReadFont(const char* path, VgaFont& font, std::vector<std::uint8_t>& missing) {
    std::ifstream file(path, std::ios::binary);
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    if (!file.good() && !file.eof()) {
        std::fprintf(stderr, "font_table: cannot read %s\n", path);
        return false;
    }
    const PsfResult result = PsfReadCp437(bytes.data(), bytes.size(), font);
    if (!result.ok) {
        std::fprintf(stderr, "font_table: %s: %s\n", path, result.problem.c_str());
        return false;
    }
    missing = result.missing;
    return true;
}

void AppendFont(std::string& text, const char* name, const VgaFont& font) {
    text += "const VgaFont " + std::string(name) + " = {" + std::to_string(font.height) + ", {\n";
    for (const auto& glyph : font.glyphs) {
        text += "    {";
        for (int line = 0; line < kVgaMaxGlyphHeight; ++line) {
            char number[8];
            std::snprintf(number, sizeof number, "0x%02X,", glyph[line]);
            text += number;
        }
        text += "},\n";
    }
    text += "}};\n";
}
}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: font_table FONT16.psf FONT8.psf OUT.cpp\n");
        return 2;
    }
    static VgaFont tall;
    static VgaFont low;
    std::vector<std::uint8_t> missing;
    if (!ReadFont(argv[1], tall, missing)) return 1;
    if (tall.height != 16 || !missing.empty()) {
        std::fprintf(stderr, "font_table: %s: needs 16 lines and every glyph of code page 437 (%zu missing)\n", argv[1],
                     missing.size());
        return 1;
    }
    if (!ReadFont(argv[2], low, missing)) return 1;
    if (low.height != 8) {
        std::fprintf(stderr, "font_table: %s: needs 8 lines\n", argv[2]);
        return 1;
    }
    PsfFillFromTaller(low, tall, missing);

    std::string text =
        "// Made by web/font_table_main.cpp from the console fonts at build time.\n"
        "#include \"web/vga_font.h\"\n\nnamespace {\n";
    AppendFont(text, "kFont16", tall);
    AppendFont(text, "kFont8", low);
    text +=
        "}  // namespace\n\n"
        "const VgaFont& VgaFontFor(int characterHeight) { return characterHeight == 8 ? kFont8 : kFont16; }\n";
    std::ofstream out(argv[3], std::ios::binary);
    out << text;
    out.close();
    if (!out) {
        std::fprintf(stderr, "font_table: cannot write %s\n", argv[3]);
        return 1;
    }
    return 0;
}
