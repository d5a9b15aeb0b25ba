#include "intro/logos.h"

// Every line is written whole, blanks included, so the wide logo's rows 2 to 12 also cover every
// cell the sweep logo used. Line 13 of the wide logo starts with 24 blanks: the credits are written
// into them. Only the last sweep line holds percent signs; the console shows them as they stand.
const char* const LogoLines[kLogoLineCount] = {
    // The wide logo: QUOR between two rules, signed on its lower plate.
    "             ____________________________________________________",
    " ___________/                                                    \\___________",
    "    |    _________      ___       ___      _________      ___________    |",
    "    |   /         \\    |   |     |   |    /         \\    |           \\   |",
    "   =|  /   _____   \\   |   |     |   |   /   _____   \\   |    _____   \\  |=",
    "    | |   /     \\   |  |   |     |   |  |   /     \\   |  |   |_____/   / |",
    "    | |   |     |   |  |   |     |   |  |   |     |   |  |           _/  |",
    "   =| |   |  /\\ |   |  |   |     |   |  |   |     |   |  |    __    \\    |=",
    "   =| |   \\__\\ \\/   |  |   \\_____/   |  |   \\_____/   |  |   |  \\    \\   |=",
    "  _/|  \\      \\ \\  /    \\           /    \\           /   |   |   \\    \\  |\\",
    " _______\\______\\_\\/______\\_________/______\\_________/____|___|____\\____\\_____",
    "          \\_____________      ____________________________ zvk __/",
    "                        \\____/",
    // The sweep logo: QUOR in dollar signs over a bar and its shadow.
    " .d$$$$$s.  $$$   $$$  .d$$$$$s. $$$$$s",
    " $$$' `$$$  $$$   $$$  $$$' `$$$ $$$$$$$s",
    " $$$   $$$  $$$   $$$  $$$   $$$ $$$  `$$$",
    " $$$   $$$  $$$   $$$  $$$   $$$ $$$   $$$",
    " $$$   $$$  $$$   $$$  $$$   $$$ $$$  .$$$",
    " $$$   $$$  $$$   $$$  $$$   $$$ $$$$$$$$'",
    " $$$ s.$$$  $$$   $$$  $$$   $$$ $$$ `$$s.",
    " $$$. `$$$s $$$. .$$$  $$$. .$$$ $$$  `$$$",
    " `$$$$$$$$a `$$$$$$$'  `$$$$$$$' $$$   $$$",
    " s$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$s",
    "%^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^%",
};
