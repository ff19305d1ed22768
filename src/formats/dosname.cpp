// DOS name rules: names and patterns go through the 11-character template form of an FCB,
// base and extension padded with spaces, so matching is a position-by-position compare.
#include "formats/dosname.h"

#include <cstring>

static char Upper(char c) {
    return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c;
}

static bool IsNameChar(char c) {
    if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
    return c != 0 && std::strchr("!#$%&'()-@^_`{}~", c) != nullptr;
}

// Steps past "C:", "C:\" or "\"; nullptr when what is left still names a drive or a folder.
static const char* SkipPrefix(const char* p) {
    if ((p[0] == 'C' || p[0] == 'c') && p[1] == ':') p += 2;
    if (*p == '\\') p++;
    if (std::strpbrk(p, ":\\/")) return nullptr;
    return p;
}

// One part (base or extension) into its padded place in the template; s moves past it.
static bool FillPart(const char*& s, bool wild, char* out, int width) {
    int n = 0;
    bool star = false;
    for (; *s && *s != '.'; s++) {
        char c = Upper(*s);
        bool wildChar = wild && (c == '*' || c == '?');
        if (!wildChar && !IsNameChar(c)) return false;
        if (star) continue; // "*" has filled the part: what follows it counts for nothing
        if (c == '*') {
            while (n < width) out[n++] = '?';
            star = true;
        } else {
            if (n == width) return false;
            out[n++] = c;
        }
    }
    return true;
}

// 0 and the template, or 2 or 3. hostForm refuses the trailing dot DOS itself would drop.
static uint8_t ToTemplate(const char* s, bool wild, bool hostForm, char t[DosTemplateSize]) {
    if (*s == 0 || std::strspn(s, ".") == std::strlen(s)) return 3; // "", "." and ".."
    std::memset(t, ' ', DosTemplateSize);
    if (*s == '.' || !FillPart(s, wild, t, 8)) return 2;
    if (*s == 0) return 0;
    s++;
    if (*s == 0) return hostForm ? 2 : 0;
    if (!FillPart(s, wild, t + 8, 3) || *s != 0) return 2;
    return 0;
}

static void TemplateToName(const char t[DosTemplateSize], char name[DosNameSize]) {
    int n = 0;
    for (int i = 0; i < 8 && t[i] != ' '; i++) name[n++] = t[i];
    if (t[8] != ' ') {
        name[n++] = '.';
        for (int i = 8; i < DosTemplateSize && t[i] != ' '; i++) name[n++] = t[i];
    }
    name[n] = 0;
}

uint8_t ParseDosName(const char* path, char name[DosNameSize]) {
    char t[DosTemplateSize];
    const char* rest = SkipPrefix(path);
    if (!rest) return 3;
    uint8_t code = ToTemplate(rest, false, false, t);
    if (code == 0) TemplateToName(t, name);
    return code;
}

uint8_t ParseDosPattern(const char* path, char tmpl[DosTemplateSize]) {
    const char* rest = SkipPrefix(path);
    if (!rest) return 3;
    return ToTemplate(rest, true, false, tmpl);
}

bool HostNameToDos(const char* host, char name[DosNameSize]) {
    char t[DosTemplateSize];
    if (ToTemplate(host, false, true, t) != 0) return false;
    TemplateToName(t, name);
    return true;
}

bool MatchesTemplate(const char tmpl[DosTemplateSize], const char* name) {
    char t[DosTemplateSize];
    if (ToTemplate(name, false, false, t) != 0) return false;
    for (int i = 0; i < DosTemplateSize; i++) {
        if (tmpl[i] != '?' && tmpl[i] != t[i]) return false;
    }
    return true;
}
