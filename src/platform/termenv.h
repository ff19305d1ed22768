// What the terminal can show, worked out from the environment a BIOS would see as its
// adapter: TERM and its terminfo entry, COLORTERM, NO_COLOR and the locale.
#pragma once

#include "platform/termframe.h"

// The abilities for these environment values (a null pointer is an unset variable). No
// colour when TERM is unset or "dumb", when terminfo gives fewer than 8 colours, or when
// NO_COLOR is set to anything but the empty string. Synchronized output starts off: only
// the terminal's own answer turns it on.
TermAbilities DetectAbilities(const char* term, const char* colorTerm, const char* noColor,
                              bool utf8Locale);

// The colours terminfo gives for a terminal type: -1 when it has no entry, 0 when the
// entry names no colours.
int TerminfoColours(const char* term);

// Whether the user's locale (LC_ALL, LC_CTYPE, LANG) encodes text as UTF-8. The process's
// own locale is left as it was.
bool LocaleIsUtf8();
