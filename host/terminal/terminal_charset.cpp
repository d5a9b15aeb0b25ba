// The terminal's character set: QUOR_CHARSET where it is set, else the locale's (LC_ALL, LC_CTYPE,
// LANG, as setlocale reads them); and whether the terminal is known to draw the DEC line-drawing set.
#include <langinfo.h>
#include <locale.h>

#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "host/terminal/terminal_charset.h"

namespace {

bool Set(const char* value) { return value != nullptr && value[0] != '\0'; }

// The character set the locale's name carries ("en_US.ISO-8859-1" -> "ISO-8859-1", a modifier
// after '@' left out), in the order the C library takes the variables; "" where it names none.
void CodesetOfLocaleName(char* codeset, std::size_t size) {
    codeset[0] = '\0';
    const char* name = nullptr;
    for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        name = std::getenv(variable);
        if (Set(name)) break;
    }
    const char* dot = Set(name) ? std::strchr(name, '.') : nullptr;
    if (dot == nullptr) return;
    std::size_t length = std::strcspn(dot + 1, "@");
    if (length >= size) length = size - 1;
    std::memcpy(codeset, dot + 1, length);
    codeset[length] = '\0';
}

// nl_langinfo(CODESET) of the user's locale, with the program's own locale set back after it (the
// programs' text is code page 437 bytes, which no locale of the C library may reinterpret). Where
// the locale is not installed, its name still says what the terminal is set to.
void CodesetOfLocale(char* codeset, std::size_t size) {
    char previous[64] = "C";
    if (const char* current = setlocale(LC_CTYPE, nullptr)) {
        std::strncpy(previous, current, sizeof previous - 1);
    }
    if (setlocale(LC_CTYPE, "") != nullptr) {
        std::strncpy(codeset, nl_langinfo(CODESET), size - 1);
        codeset[size - 1] = '\0';
    } else {
        CodesetOfLocaleName(codeset, size);
    }
    setlocale(LC_CTYPE, previous);
}

}  // namespace

Charset TermCharsetNow() {
    // Said explicitly: the set of that name; a name not known gets ASCII, which every terminal shows.
    const char* told = std::getenv("QUOR_CHARSET");
    if (Set(told)) {
        const CharsetLookup lookup = CharsetNamed(told);
        return lookup.known ? lookup.charset : CharsetNamed("ascii").charset;
    }
    char codeset[64] = {};
    CodesetOfLocale(codeset, sizeof codeset);
    const CharsetLookup lookup = CharsetNamed(codeset);
    // The C and POSIX locales (ASCII), or none that is known: UTF-8, as most terminals reached
    // without a locale (a container, cron, ssh passing no LANG) still decode it.
    if (!lookup.known || lookup.ascii) return Charset{};
    return lookup.charset;
}

bool TermDrawsLineDrawing(const TermProfile& profile) { return profile.family != TermFamily::unknown; }
