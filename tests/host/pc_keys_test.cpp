#include "host/input/pc_keys.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "tests/host/key_decoding.h"

namespace {

struct KeyCase {
    std::string bytes;
    Keys keys;
};

// What a terminal sends for a key, and the keys the program must see. A trailing 'x' shows that a
// sequence with no PC key is swallowed whole.
const KeyCase kKeyCases[] = {
    // Plain bytes and control keys.
    {"a", {Chr('a')}},
    {"Qq", {Chr('Q'), Chr('q')}},
    {"\r", {Chr(13)}},
    {"\n", {Chr(13)}},
    {"\x7f", {Chr(8)}},
    {"\b", {Chr(8)}},
    {"\x03", {Chr(3)}},
    {"\t", {Chr(9)}},
    {std::string(1, '\0'), {Ext(3)}},
    // Esc: alone (settled by the flush at the end), twice, before a control key or UTF-8.
    {"\x1b", {Chr(27)}},
    {"\x1b\x1b", {Chr(27), Chr(27)}},
    {"\x1b\r\x1b\x7f", {Chr(27), Chr(13), Chr(27), Chr(8)}},
    {"\x1b\xc3\xa9", {Chr(27), Chr(0x82)}},
    // ESC and a printable key: Alt and that key, 0 then its PC scan code, with Shift alike.
    {"\x1bq\x1bQ\x1bx", {Ext(16), Ext(16), Ext(45)}},
    {"\x1bp\x1b"
     "a\x1bl\x1bz\x1bm",
     {Ext(25), Ext(30), Ext(38), Ext(44), Ext(50)}},
    {"\x1b"
     "1\x1b"
     "9\x1b"
     "0\x1b-\x1b=\x1b!\x1b)\x1b+",
     {Ext(120), Ext(128), Ext(129), Ext(130), Ext(131), Ext(120), Ext(129), Ext(131)}},
    {"\x1b{\x1b}\x1b;\x1b'\x1b`\x1b|\x1b,\x1b.\x1b?",
     {Ext(26), Ext(27), Ext(39), Ext(40), Ext(41), Ext(43), Ext(51), Ext(52), Ext(53)}},
    {"\x1b \x1b\x1bq", {Chr(' '), Chr(27), Ext(16)}},  // Alt+Space is the space on the PC
    {"\x1b(Bx", {Ext(128), Chr('B'), Chr('x')}},
    // The introducers of sequences and strings with nothing after them are Alt keys too.
    {"\x1b[", {Ext(26)}},
    {"\x1bO", {Ext(24)}},
    {"\x1b]", {Ext(27)}},
    {"\x1bP", {Ext(25)}},
    // Cursor keys in CSI and SS3 forms, with and without xterm modifiers.
    {"\x1b[A\x1b[B\x1b[C\x1b[D", {Ext(72), Ext(80), Ext(77), Ext(75)}},
    {"\x1bOA\x1bOB\x1bOC\x1bOD", {Ext(72), Ext(80), Ext(77), Ext(75)}},
    {"\x1b[H\x1b[F\x1bOH\x1bOF", {Ext(71), Ext(79), Ext(71), Ext(79)}},
    {"\x1b[1;5D\x1b[1;5C\x1b[1;5H\x1b[1;5F", {Ext(115), Ext(116), Ext(119), Ext(117)}},
    {"\x1b[1;2A\x1b[1;3B\x1b[1;5A", {Ext(72), Ext(80), Ext(72)}},  // no PC variant: plain key
    // The ~ forms: Home 1 and 7, Insert 2, Delete 3, End 4 and 8, PgUp 5, PgDn 6.
    {"\x1b[1~\x1b[7~\x1b[4~\x1b[8~", {Ext(71), Ext(71), Ext(79), Ext(79)}},
    {"\x1b[2~\x1b[3~\x1b[5~\x1b[6~", {Ext(82), Ext(83), Ext(73), Ext(81)}},
    {"\x1b[5;5~\x1b[6;5~", {Ext(132), Ext(118)}},
    // rxvt: $ Shift, ^ Ctrl, @ Ctrl-Shift; lower-case arrows with Shift (CSI) or Ctrl (SS3).
    {"\x1b[5^\x1b[6^\x1b[7^\x1b[8^", {Ext(132), Ext(118), Ext(119), Ext(117)}},
    {"\x1b[5$\x1b[3$\x1b[5@", {Ext(73), Ext(83), Ext(132)}},
    {"\x1b[a\x1bOd\x1bOc", {Ext(72), Ext(115), Ext(116)}},
    {"\x1b[11^\x1b[23$", {Ext(94), Ext(135)}},
    // Function keys: SS3 F1-F4, the ~ forms, the Linux console, modified forms.
    {"\x1bOP\x1bOQ\x1bOR\x1bOS", {Ext(59), Ext(60), Ext(61), Ext(62)}},
    {"\x1b[11~\x1b[12~\x1b[13~\x1b[14~\x1b[15~", {Ext(59), Ext(60), Ext(61), Ext(62), Ext(63)}},
    {"\x1b[17~\x1b[18~\x1b[19~\x1b[20~\x1b[21~", {Ext(64), Ext(65), Ext(66), Ext(67), Ext(68)}},
    {"\x1b[23~\x1b[24~", {Ext(133), Ext(134)}},
    {"\x1b[[A\x1b[[B\x1b[[C\x1b[[D\x1b[[E", {Ext(59), Ext(60), Ext(61), Ext(62), Ext(63)}},
    {"\x1b[[Fx", {Chr('x')}},  // the Linux console has no F6 in that form
    {"\x1b[1;2P\x1b[15;5~\x1b[21;3~", {Ext(84), Ext(98), Ext(113)}},
    {"\x1b[23;2~\x1b[24;5~\x1b[24;3~", {Ext(135), Ext(138), Ext(140)}},
    {"\x1bO2P\x1bO5S", {Ext(84), Ext(97)}},
    {"\x1b[Z", {Ext(15)}},
    {"\x1bOM", {Chr(13)}},
    // Keys the PC has none for, and reports that look like keys: no key.
    {"\x1b[E\x1bOE\x1b[99~x", {Chr('x')}},
    {"\x1b[12;40Rx", {Chr('x')}},
    {"\x1b[?1;2Ax\x1b[1;2 Ay", {Chr('x'), Chr('y')}},
    // UTF-8: code page 437 glyphs become their byte; others are dropped.
    {"\xc3\xa9\xc3\x87\xe2\x96\x91\xc2\xa0", {Chr(0x82), Chr(0x80), Chr(0xB0), Chr(0xFF)}},
    {"\xce\xb2\xce\xbc", {Chr(0xE1), Chr(0xE6)}},
    {"\xe2\x82\xacx\xf0\x9f\x98\x80y", {Chr('x'), Chr('y')}},
    {"\xe2\x98\xba", {}},  // the glyph of 01h is not typed as Ctrl-A
};

// Each case is decoded from one read and from reads of one byte each: a key split across reads
// must give the same keys as one read in whole.
TEST(PcKeys, EveryFormOfAKeyGivesItsPcKey) {
    for (const KeyCase& keyCase : kKeyCases) {
        SCOPED_TRACE(Printable(keyCase.bytes));
        ExpectKeysWholeAndSplit(keyCase.bytes, keyCase.keys);
    }
}

// The newer encodings that name a key by its character's code, xterm's modifyOtherKeys
// (CSI 27 ; modifiers ; code ~) and CSI u (CSI code ; modifiers u), give what the PC gives for that
// key with those modifiers: Ctrl with a letter its control character, Alt 0 and the scan code.
TEST(PcKeys, KeysNamedByTheirCodeGiveThePcKeyWithTheirModifiers) {
    const KeyCase cases[] = {
        // The keys with a character of their own: Esc, Enter, Tab, Backspace.
        {"\x1b[27u\x1b[13u\x1b[9u\x1b[127u", {Chr(27), Chr(13), Chr(9), Chr(8)}},
        {"\x1b[27;3u\x1b[13;3u\x1b[9;3u\x1b[127;3u", {Ext(1), Ext(28), Ext(165), Ext(14)}},
        {"\x1b[13;5u\x1b[9;5u\x1b[127;5u\x1b[9;2u", {Chr(10), Ext(148), Chr(127), Ext(15)}},
        {"\x1b[27;5;27~\x1b[27;5;13~\x1b[27;2;9~\x1b[27;5;8~\x1b[27;3;127~",
         {Chr(27), Chr(10), Ext(15), Chr(127), Ext(14)}},
        // Letters with Ctrl, in either case and with Shift too; the keys Ctrl gives a control to.
        {"\x1b[27;5;113~\x1b[27;6;81~\x1b[113;5u\x1b[81;6u", {Chr(17), Chr(17), Chr(17), Chr(17)}},
        {"\x1b[27;5;50~\x1b[64;5u\x1b[32;5u\x1b[91;5u\x1b[27;5;92~\x1b[93;5u\x1b[54;5u\x1b[45;5u",
         {Ext(3), Ext(3), Ext(3), Chr(27), Chr(28), Chr(29), Chr(30), Chr(31)}},
        {"\x1b[27;5;49~\x1b[46;5ux", {Chr('x')}},  // Ctrl-1 and Ctrl-. give the PC nothing
        // Letters and digits with Alt: 0 then the scan code, with Shift alike; with Ctrl too.
        {"\x1b[27;3;113~\x1b[113;3u\x1b[81;4u\x1b[27;7;120~\x1b[49;3u", {Ext(16), Ext(16), Ext(16), Ext(45), Ext(120)}},
        // Shift alone: the upper character of the key; nothing but the character.
        {"\x1b[97;2u\x1b[27;2;65~\x1b[49;2u\x1b[47;2u\x1b[32u", {Chr('A'), Chr('A'), Chr('!'), Chr('?'), Chr(' ')}},
        // Past ASCII: the code page 437 byte, as typed text gives; nothing with Ctrl or Alt.
        {"\x1b[233u\x1b[233;5u\x1b[27;3;233~", {Chr(0x82)}},
        // Caps and Num Lock (CSI u's bits 64 and 128) change nothing; what no key has is swallowed.
        {"\x1b[113;69u\x1b[113;133u", {Chr(17), Chr(17)}},
        {"\x1b[57399ux\x1b[ux\x1b[27;5~x\x1b[27;5;1~x", {Chr('x'), Chr('x'), Chr('x'), Chr('x')}},
    };
    for (const KeyCase& keyCase : cases) {
        SCOPED_TRACE(Printable(keyCase.bytes));
        ExpectKeysWholeAndSplit(keyCase.bytes, keyCase.keys);
    }
}

// Beside the PC's code, the modifiers as the terminal sent them, for the host's own use.
TEST(PcKeys, TheModifiersHeldAreNotedBesideTheKey) {
    const std::pair<std::string, HostKey> cases[] = {
        {"a", HostCharacter('a')},
        {"\x1b[1;5D", HostExtended(115, kHostCtrl)},
        {"\x1b[1;2A", HostExtended(72, kHostShift)},
        {"\x1b[1;8C", HostExtended(116, kHostShift | kHostAlt | kHostCtrl)},  // no Alt variant: Ctrl's
        {"\x1bq", HostExtended(16, kHostAlt)},
        {"\x1bQ", HostExtended(16, kHostAlt | kHostShift)},
        {"\x1b[5$", HostExtended(73, kHostShift)},
        {"\x1b[Z", HostExtended(15, kHostShift)},
        {"\x1b[113;5u", HostCharacter(17, kHostCtrl)},
        {"\x1b[27;4;81~", HostExtended(16, kHostAlt | kHostShift)},
    };
    for (const auto& [bytes, key] : cases) {
        SCOPED_TRACE(Printable(bytes));
        KeyDecoder decoder;
        EXPECT_EQ(DecodeWhole(decoder, bytes, true), Keys{key});
    }
}

}  // namespace
