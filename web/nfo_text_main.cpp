// Build step: the info file as UTF-8 text, served beside the page to be read, searched and copied
// in the browser (and by screen readers), where the canvas only shows it.
//
//   nfo_text QUOR.NFO OUT.txt
//
// Read as the viewer reads it, in DOS text mode: carriage returns dropped, the file ending at the
// first Ctrl-Z. Every other byte becomes the character of its code page 437 glyph, tabs and line
// ends kept. A byte order mark first, so that a browser reads the file as UTF-8 also where no
// server names its character set (file://, a server that sends text/plain alone).
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "host/shared/cp437.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: nfo_text INFO_FILE OUT.txt\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (!in.good() && !in.eof()) {
        std::fprintf(stderr, "nfo_text: cannot read %s\n", argv[1]);
        return 1;
    }
    std::string text = "\xEF\xBB\xBF";
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte == 0x1A) break;
        if (byte == '\r') continue;
        if (byte == '\n' || byte == '\t' || (byte >= 0x20 && byte < 0x7F)) {
            text += c;
        } else {
            text += Cp437Utf8(byte);
        }
    }
    std::ofstream out(argv[2], std::ios::binary);
    out << text;
    out.close();
    if (!out) {
        std::fprintf(stderr, "nfo_text: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
