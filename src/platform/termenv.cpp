// Terminal abilities from the environment and terminfo.
#include "platform/termenv.h"

#include <clocale>
#include <cstring>
#include <langinfo.h>
#include <string>

#include <curses.h>
#include <term.h>

// Works out what a terminal can show. DetectAbilities goes by its arguments and terminfo's colour
// count, where -1 means an unknown type and 0 no colours; LocaleIsUtf8 looks at the environment's
// locale and puts the current one back.
int TerminfoColours(const char* term) {
    int err = 0;
    if (setupterm(term, -1, &err) != OK) return -1;
    int colours = tigetnum("colors");
    del_curterm(cur_term);
    return colours < 0 ? 0 : colours;
}

TermAbilities DetectAbilities(const char* term, const char* colorTerm, const char* noColor,
                              bool utf8Locale) {
    TermAbilities a{};
    a.utf8 = utf8Locale;
    a.linuxConsole = term && std::strncmp(term, "linux", 5) == 0;
    bool known = term && *term && std::strcmp(term, "dumb") != 0;
    // A type terminfo does not know is most likely an xterm-like one: taken as 8 colours.
    int colours = known ? TerminfoColours(term) : 0;
    if (colours < 0) colours = 8;
    a.colour = known && colours >= 8 && !(noColor && *noColor);
    a.depth = colours >= 16 ? ColourDepth::Sixteen : ColourDepth::Eight;
    // This raises the depth only: a.colour keeps its answer, so a depth of TrueColour does not by
    // itself mean that colour is on.
    if (colorTerm &&
        (std::strcmp(colorTerm, "truecolor") == 0 || std::strcmp(colorTerm, "24bit") == 0))
        a.depth = ColourDepth::TrueColour;
    return a;
}

bool LocaleIsUtf8() {
    const char* current = std::setlocale(LC_CTYPE, nullptr);
    // Copied because a later setlocale call may overwrite the string, which is needed to restore
    // the locale.
    std::string saved = current ? current : "C";
    bool utf8 = false;
    if (std::setlocale(LC_CTYPE, "")) {
        const char* codeset = nl_langinfo(CODESET);
        utf8 = std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "utf8") == 0;
    }
    std::setlocale(LC_CTYPE, saved.c_str());
    return utf8;
}
