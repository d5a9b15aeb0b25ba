#pragma once
// What real terminals answer to the start-up questions (the cursor report, the mode 2026 report,
// OSC 10, 11 and 4;0-15 with ?, device attributes, asked in that order), byte for byte as each
// sent them in raw mode, recorded with the cursor at the top left. rxvt-unicode ends each OSC answer
// with a bare ESC and gives no OSC 10 or 11; alacritty gives no mode report.
#include <string>

// One terminal's recording, kept as a single run of bytes, so a test can feed it whole or cut it
// at a place of its choice.
struct RecordedAnswers {
    // Points at a string literal, which lives as long as the program and is never freed.
    const char* terminal;
    // Built from a literal up to its first zero byte, so a recording added here must not contain
    // one. A \x escape takes every hex digit that follows it: \x1b works here because [, ], a
    // backslash or the literal's end comes next.
    std::string bytes;
};

inline const RecordedAnswers kRecordedAnswers[] = {
    {"xterm 379",
     "\x1b[1;1R\x1b[?2026;0$y"
     "\x1b]10;rgb:0000/0000/0000\x1b\\"
     "\x1b]11;rgb:ffff/ffff/ffff\x1b\\"
     "\x1b]4;0;rgb:0000/0000/0000\x1b\\"
     "\x1b]4;1;rgb:cdcd/0000/0000\x1b\\"
     "\x1b]4;2;rgb:0000/cdcd/0000\x1b\\"
     "\x1b]4;3;rgb:cdcd/cdcd/0000\x1b\\"
     "\x1b]4;4;rgb:0000/0000/eeee\x1b\\"
     "\x1b]4;5;rgb:cdcd/0000/cdcd\x1b\\"
     "\x1b]4;6;rgb:0000/cdcd/cdcd\x1b\\"
     "\x1b]4;7;rgb:e5e5/e5e5/e5e5\x1b\\"
     "\x1b]4;8;rgb:7f7f/7f7f/7f7f\x1b\\"
     "\x1b]4;9;rgb:ffff/0000/0000\x1b\\"
     "\x1b]4;10;rgb:0000/ffff/0000\x1b\\"
     "\x1b]4;11;rgb:ffff/ffff/0000\x1b\\"
     "\x1b]4;12;rgb:5c5c/5c5c/ffff\x1b\\"
     "\x1b]4;13;rgb:ffff/0000/ffff\x1b\\"
     "\x1b]4;14;rgb:0000/ffff/ffff\x1b\\"
     "\x1b]4;15;rgb:ffff/ffff/ffff\x1b\\\x1b[?64;1;2;6;9;15;16;17;18;21;22;28c"},
    {"rxvt-unicode 9.30",
     "\x1b[1;1R\x1b[?2026;0$y"
     "\x1b]4;0;rgb:0000/0000/0000\x1b"
     "\x1b]4;1;rgb:cdcd/0000/0000\x1b"
     "\x1b]4;2;rgb:0000/cdcd/0000\x1b"
     "\x1b]4;3;rgb:cdcd/cdcd/0000\x1b"
     "\x1b]4;4;rgb:0000/0000/cdcd\x1b"
     "\x1b]4;5;rgb:cdcd/0000/cdcd\x1b"
     "\x1b]4;6;rgb:0000/cdcd/cdcd\x1b"
     "\x1b]4;7;rgb:e5e5/e5e5/e5e5\x1b"
     "\x1b]4;8;rgb:4d4d/4d4d/4d4d\x1b"
     "\x1b]4;9;rgb:ffff/0000/0000\x1b"
     "\x1b]4;10;rgb:0000/ffff/0000\x1b"
     "\x1b]4;11;rgb:ffff/ffff/0000\x1b"
     "\x1b]4;12;rgb:0000/0000/ffff\x1b"
     "\x1b]4;13;rgb:ffff/0000/ffff\x1b"
     "\x1b]4;14;rgb:0000/ffff/ffff\x1b"
     "\x1b]4;15;rgb:ffff/ffff/ffff\x1b\x1b[?1;2c"},
    {"kitty 0.26.5",
     "\x1b[1;1R\x1b[?2026;2$y"
     "\x1b]10;rgb:dddd/dddd/dddd\x1b\\"
     "\x1b]11;rgb:0000/0000/0000\x1b\\"
     "\x1b]4;0;rgb:0000/0000/0000\x1b\\"
     "\x1b]4;1;rgb:cccc/0404/0303\x1b\\"
     "\x1b]4;2;rgb:1919/cbcb/0000\x1b\\"
     "\x1b]4;3;rgb:cece/cbcb/0000\x1b\\"
     "\x1b]4;4;rgb:0d0d/7373/cccc\x1b\\"
     "\x1b]4;5;rgb:cbcb/1e1e/d1d1\x1b\\"
     "\x1b]4;6;rgb:0d0d/cdcd/cdcd\x1b\\"
     "\x1b]4;7;rgb:dddd/dddd/dddd\x1b\\"
     "\x1b]4;8;rgb:7676/7676/7676\x1b\\"
     "\x1b]4;9;rgb:f2f2/2020/1f1f\x1b\\"
     "\x1b]4;10;rgb:2323/fdfd/0000\x1b\\"
     "\x1b]4;11;rgb:ffff/fdfd/0000\x1b\\"
     "\x1b]4;12;rgb:1a1a/8f8f/ffff\x1b\\"
     "\x1b]4;13;rgb:fdfd/2828/ffff\x1b\\"
     "\x1b]4;14;rgb:1414/ffff/ffff\x1b\\"
     "\x1b]4;15;rgb:ffff/ffff/ffff\x1b\\\x1b[?62;c"},
    {"alacritty 0.11.0",
     "\x1b[1;1R"
     "\x1b]10;rgb:c5c5/c8c8/c6c6\x1b\\"
     "\x1b]11;rgb:1d1d/1f1f/2121\x1b\\"
     "\x1b]4;0;rgb:1d1d/1f1f/2121\x1b\\"
     "\x1b]4;1;rgb:cccc/6666/6666\x1b\\"
     "\x1b]4;2;rgb:b5b5/bdbd/6868\x1b\\"
     "\x1b]4;3;rgb:f0f0/c6c6/7474\x1b\\"
     "\x1b]4;4;rgb:8181/a2a2/bebe\x1b\\"
     "\x1b]4;5;rgb:b2b2/9494/bbbb\x1b\\"
     "\x1b]4;6;rgb:8a8a/bebe/b7b7\x1b\\"
     "\x1b]4;7;rgb:c5c5/c8c8/c6c6\x1b\\"
     "\x1b]4;8;rgb:6666/6666/6666\x1b\\"
     "\x1b]4;9;rgb:d5d5/4e4e/5353\x1b\\"
     "\x1b]4;10;rgb:b9b9/caca/4a4a\x1b\\"
     "\x1b]4;11;rgb:e7e7/c5c5/4747\x1b\\"
     "\x1b]4;12;rgb:7a7a/a6a6/dada\x1b\\"
     "\x1b]4;13;rgb:c3c3/9797/d8d8\x1b\\"
     "\x1b]4;14;rgb:7070/c0c0/b1b1\x1b\\"
     "\x1b]4;15;rgb:eaea/eaea/eaea\x1b\\\x1b[?6c"},
    {"VTE 0.70.6 (in sakura 3.8.6)",
     "\x1b[1;1R\x1b[?2026;4$y"
     "\x1b]10;rgb:c0c0/c0c0/c0c0\x1b\\"
     "\x1b]11;rgb:0000/0000/0000\x1b\\"
     "\x1b]4;0;rgb:0000/0000/0000\x1b\\"
     "\x1b]4;1;rgb:cccc/0000/0000\x1b\\"
     "\x1b]4;2;rgb:4e4d/9a9a/0605\x1b\\"
     "\x1b]4;3;rgb:c4c3/a0a0/0000\x1b\\"
     "\x1b]4;4;rgb:3434/6564/a4a3\x1b\\"
     "\x1b]4;5;rgb:7575/504f/7b7b\x1b\\"
     "\x1b]4;6;rgb:0605/9897/9a9a\x1b\\"
     "\x1b]4;7;rgb:d3d3/d7d6/cfcf\x1b\\"
     "\x1b]4;8;rgb:5554/5756/5352\x1b\\"
     "\x1b]4;9;rgb:efef/2928/2928\x1b\\"
     "\x1b]4;10;rgb:8a89/e2e2/3434\x1b\\"
     "\x1b]4;11;rgb:fcfb/e9e8/4f4f\x1b\\"
     "\x1b]4;12;rgb:7272/9f9e/cfcf\x1b\\"
     "\x1b]4;13;rgb:adac/7f7e/a8a8\x1b\\"
     "\x1b]4;14;rgb:3434/e2e2/e2e2\x1b\\"
     "\x1b]4;15;rgb:eeed/eeed/eceb\x1b\\\x1b[?65;1;9c"},
};

// What xterm 379 answers to the first round of questions beyond the cursor report: DA2, XTVERSION,
// DA1. The recorded answers above follow them, as the second round's.
inline const std::string kXtermIdentity =
    "\x1b[>41;379;0c\x1bP>|XTerm(379)\x1b\\\x1b[?64;1;2;6;9;15;16;17;18;21;22;28c";

// An emulator's answers as xterm gives them: whatever it answers to DA2 and XTVERSION dropped, and
// xterm's put before its DA1 answer, so the program takes it for xterm.
inline std::string AsXterm(const std::string& answers) {
    std::string kept;
    for (std::size_t at = 0; at < answers.size();) {
        const bool secondary = answers.compare(at, 3, "\x1b[>") == 0;
        const bool version = answers.compare(at, 4, "\x1bP>|") == 0;
        if (secondary || version) {
            const std::size_t end = secondary ? answers.find('c', at) : answers.find("\x1b\\", at);
            at = end == std::string::npos ? answers.size() : end + (secondary ? 1 : 2);
            continue;
        }
        if (answers.compare(at, 3, "\x1b[?") == 0 && answers.find('c', at) != std::string::npos &&
            answers.find_first_not_of("0123456789;", at + 3) == answers.find('c', at)) {
            kept += kXtermIdentity.substr(0, kXtermIdentity.find("\x1b[?"));
        }
        kept += answers[at++];
    }
    return kept;
}
