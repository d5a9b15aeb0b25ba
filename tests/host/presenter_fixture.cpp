/*
 * Checks the bytes of a presented frame and fills emulated text memory for the presenter's tests.
 * The parser walks the frame once, counts each permitted sequence and glyph by kind, and gathers
 * violations as text, so an empty error string means the frame kept to the grammar. The writers go
 * through the adapter's store and its video interrupt, so the presenter meets their changes as it
 * would a program's. Expected colours are read from the adapter's current DAC state.
 */
#include "tests/host/presenter_fixture.h"

#include "platform/adapter.h"
#include "platform/adapter_testing.h"
#include "platform/text_mode.h"

FrameGrammar ParseFrame(const std::string& bytes) {
    FrameGrammar grammar;
    std::size_t i = 0;
    bool regionSet = false;
    // Captures i by reference: the offset reported is where the offending sequence or character
    // starts, since i moves on only after the check.
    auto error = [&](const char* what) {
        grammar.errors += what;
        grammar.errors += " at byte " + std::to_string(i) + "; ";
    };
    while (i < bytes.size()) {
        const auto byte = static_cast<unsigned char>(bytes[i]);
        if (byte == 0x1B) {
            // Without a CSI the end of the sequence is unknown, so parsing stops here and the
            // counts cover only the bytes before it.
            if (i + 1 >= bytes.size() || bytes[i + 1] != '[') {
                error("escape other than CSI");
                return grammar;
            }
            std::size_t j = i + 2;
            const bool isPrivate = j < bytes.size() && bytes[j] == '?';
            if (isPrivate) ++j;
            std::string params;
            while (j < bytes.size() && ((bytes[j] >= '0' && bytes[j] <= '9') || bytes[j] == ';')) params += bytes[j++];
            const bool space = j < bytes.size() && bytes[j] == ' ';
            if (space) ++j;
            if (j >= bytes.size()) {
                error("unfinished CSI");
                return grammar;
            }
            const char final = bytes[j];
            if (!isPrivate && !space && (final == 'H' || final == 'C')) {
                ++grammar.cursorMoves;
            } else if (!isPrivate && !space && final == 'r') {
                // Parameters set a region and a bare CSI r resets it. Line inserts and deletes
                // outside a region fall through to the unexpected CSI error.
                regionSet = !params.empty();
            } else if (!isPrivate && !space && (final == 'L' || final == 'M') && regionSet) {
                ++grammar.regionMoves;
                if (final == 'M') ++grammar.deletes;
            } else if (!isPrivate && !space && final == 'J' && params.empty()) {
                ++grammar.erases;
            } else if (!isPrivate && !space && final == 'K' && params.empty()) {
                ++grammar.lineErases;
            } else if (!isPrivate && !space && final == 'm') {
                ++grammar.penChanges;
            } else if (isPrivate && !space && (final == 'h' || final == 'l') && (params == "25" || params == "2026")) {
                ++grammar.modeChanges;
            } else if (!isPrivate && space && final == 'q') {
                ++grammar.cursorShapes;
            } else {
                error(("unexpected CSI " + params + final).c_str());
            }
            i = j + 1;
            continue;
        }
        if (byte == '\r') {
            ++grammar.cursorMoves;
            ++i;
            continue;
        }
        if (byte < 0x20 || byte == 0x7F) {
            error("control character");
            ++i;
            continue;
        }
        // The lead byte gives the length; a continuation byte in its place (80h to BFh) gives 0
        // and is rejected.
        std::size_t length = byte < 0x80 ? 1 : byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 0;
        if (length == 0 || i + length > bytes.size()) {
            error("broken UTF-8");
            return grammar;
        }
        // The mask drops the length bits of the lead byte: for E2 95 90 it is 0Fh, leaving 2, and
        // the two following bytes bring the code to 2550h.
        std::uint32_t code = length == 1 ? byte : byte & (0x7Fu >> length);
        for (std::size_t k = 1; k < length; ++k)
            code = (code << 6) | (static_cast<unsigned char>(bytes[i + k]) & 0x3Fu);
        if (code >= 0x80 && code <= 0x9F) error("C1 control");
        ++grammar.glyphs;
        i += length;
    }
    if (regionSet) error("scroll region left set");
    return grammar;
}

VtermRgb ExpectedRgb(std::uint8_t colour) {
    const DacColour dac = VgaTextColour(colour);
    return {DacLevelTo8Bit(dac.red), DacLevelTo8Bit(dac.green), DacLevelTo8Bit(dac.blue)};
}

void Put(int row, int column, std::uint8_t character, std::uint8_t attribute) {
    // A cell is two bytes in rows of 80, so row 1, column 2 is at offset 164.
    VgaStoreWord(VgaTextSegment(), (row * 80 + column) * 2, MakeWord(attribute, character));
}

void PutText(int row, int column, const std::string& text, std::uint8_t attribute) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        Put(row, column + static_cast<int>(i), static_cast<std::uint8_t>(text[i]), attribute);
    }
}

void FillScreen(std::uint8_t character, std::uint8_t attribute) {
    for (int row = 0; row < 25; ++row) {
        for (int column = 0; column < 80; ++column) Put(row, column, character, attribute);
    }
}

void SetMode3() {
    VideoRegisters regs;
    regs.ax = 0x0003;
    VgaInt10(regs);
}

void PutLine(int row, int line) {
    // Keeps the remainder from going negative for lines down to -1000: -1 becomes 999.
    line = (line + 1000) % 1000;  // the lines above the first are the last ones
    for (int column = 0; column < 80; ++column) {
        const int code = (line * 13 + column * 7) % 40;
        const auto character = static_cast<std::uint8_t>(code < 30   ? 'A' + (line + column) % 26
                                                         : code < 35 ? 0xDB
                                                                     : ' ');
        Put(row, column, character, static_cast<std::uint8_t>(1 + line % 15));
    }
}
