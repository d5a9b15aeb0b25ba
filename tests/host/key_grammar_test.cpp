#include "host/input/key_grammar.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/host/key_decoding.h"

namespace {

const char* KindName(TokenKind kind) {
    switch (kind) {
        case TokenKind::incomplete: return "incomplete";
        case TokenKind::swallow: return "swallow";
        case TokenKind::byte: return "byte";
        case TokenKind::alt: return "alt";
        case TokenKind::character: return "character";
        case TokenKind::sequence: return "sequence";
        case TokenKind::string: return "string";
        case TokenKind::mouse: return "mouse";
    }
    return "?";
}

// The tokens of the bytes in turn, as "kind:length", up to the end or an incomplete one.
std::string Tokens(const std::string& text, bool flush) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    std::string out;
    for (std::size_t at = 0; at < text.size();) {
        const Token token = flush ? SettleToken(bytes + at, text.size() - at) : ScanToken(bytes + at, text.size() - at);
        if (!out.empty()) out += ' ';
        out += KindName(token.kind);
        if (token.kind == TokenKind::incomplete) break;
        out += ':' + std::to_string(token.length);
        at += token.length;
    }
    return out;
}

// Where each form ends: what a terminal sends cut into the tokens the grammar gives.
TEST(KeyGrammar, CutsTheBytesIntoTokens) {
    const std::pair<std::string, std::string> cases[] = {
        {"a\x1b\r\x7f", "byte:1 byte:1 byte:1 byte:1"},  // ESC before a control byte stands alone
        {"\x1bq\x1b\xc3\xa9", "alt:2 byte:1 character:2"},
        {"\x1b[1;5A\x1bOP\x9b"
         "B\xc2\x9b"
         "C",
         "sequence:6 sequence:3 sequence:2 sequence:3"},
        {"\x1b[[A\x1b[[\x01", "sequence:4 swallow:3 byte:1"},  // the Linux console's F1, broken off
        // Strings: BEL, ST in both forms, a bare ESC (its end) or an ESC that opens what follows.
        {"\x1b]2;t\x07\x1b]2;t\x1b\\\x1b]2;t\x9c", "string:6 string:7 string:6"},
        {"\x1b]2;t\x1bx\x1b]2;t\x1b[A", "string:6 byte:1 string:5 sequence:3"},
        {"\x1b]2;\xe2\x9c\x9c\x07", "string:8"},  // 9Ch inside a UTF-8 character is text
        {"\x9d"
         "2;t\x9c\xc2\x90q\x07\x1bXa\x07\x1b^b\x07\x1b_c\x07",
         "string:5 string:4 string:4 string:4 string:4"},
        {"\x1b\\", "swallow:2"},  // ST with no string before it
        // Mouse reports: X10, UTF-8 (1005), SGR (1006) as a sequence.
        {"\x1b[M Qq\x1b[M\xc2\x80!!\x1b[<0;49;81M", "mouse:6 mouse:7 sequence:11"},
        // Broken off, invalid or overlong UTF-8, a stray continuation byte.
        {"\x1b[1;\x1b[A", "swallow:4 sequence:3"},
        {"\x80\xc3x\xe0\x80\x80\xed\xa0\x80", "swallow:1 swallow:1 byte:1 swallow:3 swallow:3"},
        // Incomplete until more comes.
        {"\x1b[1;5", "incomplete"},
        {"\xe2\x96", "incomplete"},
        {"\x1b]2;t\x1b", "incomplete"},
    };
    for (const auto& [bytes, tokens] : cases) {
        SCOPED_TRACE(Printable(bytes));
        EXPECT_EQ(Tokens(bytes, false), tokens);
    }
    // With nothing more to come, a string ended by a bare ESC is whole.
    EXPECT_EQ(Tokens("\x1b]2;t\x1b", true), "string:6");
}

TEST(KeyGrammar, ParsesTheSequencesParts) {
    struct SequenceCase {
        std::string bytes;
        char introducer;
        char leader;
        std::vector<int> params;
        char intermediate;
        char final;
    };
    const SequenceCase cases[] = {
        {"\x1b[?2026;2$y", '[', '?', {2026, 2}, '$', 'y'},
        {"\x1b[;5:3:1;123456H", '[', 0, {-1, 5, kSequenceParamLimit}, 0, 'H'},  // sub-parameters ignored
        {"\x1bO5A", 'O', 0, {5}, 0, 'A'},
        {"\x1b[5$", '[', 0, {5}, 0, '$'},  // rxvt's Shift-modified ~ key ends at its '$'
        {"\x1b[1;2;3;4;5;6;7;8;9;10~", '[', 0, {1, 2, 3, 4, 5, 6, 7, 8}, 0, '~'},
        {"\x9b"
         "2 q",
         '[',
         0,
         {2},
         ' ',
         'q'},
        {"\x1b[[B", '[', '[', {}, 0, 'B'},
    };
    for (const SequenceCase& sequenceCase : cases) {
        SCOPED_TRACE(Printable(sequenceCase.bytes));
        const Token token =
            ScanToken(reinterpret_cast<const std::uint8_t*>(sequenceCase.bytes.data()), sequenceCase.bytes.size());
        ASSERT_EQ(token.kind, TokenKind::sequence);
        EXPECT_EQ(token.length, sequenceCase.bytes.size());
        const InputSequence& sequence = token.sequence;
        EXPECT_EQ(sequence.introducer, sequenceCase.introducer);
        EXPECT_EQ(sequence.leader, sequenceCase.leader);
        EXPECT_EQ(std::vector<int>(sequence.params, sequence.params + sequence.paramCount), sequenceCase.params);
        EXPECT_EQ(sequence.intermediate, sequenceCase.intermediate);
        EXPECT_EQ(sequence.final, sequenceCase.final);
    }
}

struct FormCase {
    std::string bytes;
    Keys keys;
};

// Forms that are no key, whole and a byte a read: swallowed whole, so the key typed after each
// still comes through (the trailing 'x').
const FormCase kFormCases[] = {
    {"\x1b[?2026;2$yx", {Chr('x')}},
    {"\x1b[?64;1;2;22cx", {Chr('x')}},
    {"\x1b[Ix\x1b[O", {Chr('x')}},
    {"\x1b[200~x\x1b[201~", {Chr('x')}},
    {"\x1b]11;rgb:0000/0000/0000\x07x", {Chr('x')}},
    {"\x1b]52;c;aGk=\x1b\\x", {Chr('x')}},
    {"\x1bP>|term 1.0\x1b\\x", {Chr('x')}},
    {"\x1b[38:2:1:2:3mx", {Chr('x')}},
    // Strings end at BEL, at ST in both forms, or at a bare ESC, which starts the sequence it opens.
    {"\x1bP1$r0 q\x9cx\x1b]2;t\x1bx\x1b]2;t\x1b\x1b[A", {Chr('x'), Chr('x'), Ext(72)}},
    {"\x1b]10;a\x1b]52;c;aGk=\x1b\\x\x1b]10;a\x1b[2J\x1b\\y", {Chr('x'), Chr('y')}},
    {"\x1b_a\x07\x1b^b\x07\x1bXc\x07x", {Chr('x')}},
    {"\x1b]2;\xe2\x9c\x9c\x07x", {Chr('x')}},  // 9Ch inside a UTF-8 character is text, not ST
    {"\x1b\\\x9cx", {Chr('x')}},               // ST with no string before it
    // The 8-bit introducers, where the bytes cannot be UTF-8, and as UTF-8 characters.
    {"\x9b"
     "A\x8fQ\x9b"
     "5~\x9d"
     "2;t\x9cx\x90q\x1b\\y",
     {Ext(72), Ext(60), Ext(73), Chr('x'), Chr('y')}},
    {"\xc2\x9b"
     "B\xc2\x9d"
     "2;q\x07x",
     {Ext(80), Chr('x')}},
    // Mouse reports: X10 (a click at column 49 and row 81 would be Q and q), UTF-8, urxvt, SGR.
    {"\x1b[M QqxX\x1b[M #!y", {Chr('x'), Chr('X'), Chr('y')}},
    {"\x1b[M \xc3\x80\xc2\xa0x\x1b[M\xc2\x80!!y", {Chr('x'), Chr('y')}},
    {"\x1b[32;49;81Mx\x1b[<0;49;81My\x1b[<0;49;81mz", {Chr('x'), Chr('y'), Chr('z')}},
    // A sequence broken off by another one: the broken part is dropped, the next decoded.
    {"\x1b[1;\x1b[A", {Ext(72)}},
    // Broken UTF-8 is dropped.
    {"\x80\xc3x\xe0\x80\x80y\xed\xa0\x80z", {Chr('x'), Chr('y'), Chr('z')}},
    // A sequence left unfinished is dropped when nothing more comes.
    {"\x1b[1;5", {}},
    {"\xe2\x96", {}},
};

TEST(KeyGrammar, EveryFormIsOneTokenHoweverItIsRead) {
    for (const FormCase& formCase : kFormCases) {
        SCOPED_TRACE(Printable(formCase.bytes));
        ExpectKeysWholeAndSplit(formCase.bytes, formCase.keys);
    }
}

// Strings and sequences far longer than the buffer are skipped whole, whatever is inside them and
// however they end: only the keys around them come out.
TEST(KeyGrammar, ALongStringOrSequenceIsSkippedWhole) {
    const std::string body(10000, 'q');
    const std::string utf8Body = "\xe2\x9c\x9c" + body;  // 9Ch continuing a character is no ST
    const std::string cases[] = {
        "\x1b]10;" + body + "\x07",
        "\x1b]10;" + utf8Body + "\x1b\\",
        "\x9d"
        "10;" +
            body + "\x9c",
        "\x1bP1$r" + body + "\x1b\\",
        "\x1b]10;" + body + "\x1b",  // ended by a bare ESC before the next key
        "\x1b[" + std::string(10000, '1') + "~",
    };
    for (const std::string& sequence : cases) {
        SCOPED_TRACE(Printable(sequence.substr(0, 8)) + "... " + Printable(sequence.substr(sequence.size() - 2)));
        for (const std::string& after : {std::string("x"), std::string("\x1b[A")}) {
            KeyDecoder decoder = AskedDecoder();
            const Keys expected = {Chr('a'), after == "x" ? Chr('x') : Ext(72)};
            EXPECT_EQ(DecodeThroughRoom(decoder, "a" + sequence + after), expected);
            EXPECT_EQ(decoder.answers.colourCount, 0);
        }
    }
}

// A skipped string whose bare ESC ends one read, and a read as large as the room that opens a
// sequence with its first byte and holds keys up to its last: the ESC goes back ahead of them and
// no key of the read is lost.
TEST(KeyGrammar, AKeyBehindTheEscThatEndsASkippedStringKeepsItsRoom) {
    KeyDecoder decoder = AskedDecoder();
    const std::string string = "\x1b]10;" + std::string(2000, 'q') + "\x1b";
    for (std::size_t at = 0; at < string.size();) {
        const std::size_t piece = std::min(string.size() - at, KeyDecoderRoom(decoder));
        Feed(decoder, string.substr(at, piece));
        at += piece;
        ASSERT_EQ(KeyDecoderNext(decoder).kind, KeyStepKind::pending);
    }
    const std::size_t room = KeyDecoderRoom(decoder);
    Feed(decoder, "[A" + std::string(room - 2, 'x'));
    Keys expected(room - 2, Chr('x'));
    expected.insert(expected.begin(), Ext(72));
    EXPECT_EQ(DecodeAll(decoder), expected);
}

}  // namespace
