// The plain form of each typographic character, by kind.
#include "typography.h"

#include <cstdint>

#include "encoding.h"

namespace ktool {

namespace {

// Turns typographic characters of a UTF-8 text into plain ASCII while remembering where each
// output character came from. MakePlain walks the text once, looks up its multi-byte characters in
// a fixed table, adds to the caller's counts by kind, and fills the text and its source positions
// in step. SourcePosition then leads from a place in the plain text back to the source, and
// TypographyNotes words the counts. Counts are added to and not reset, so one object can gather
// several texts.
struct Replacement {
    uint32_t codePoint;
    const char* plain;
    Typographic kind;
};

// The plain forms must stay ASCII: MakePlain records one source position per byte of them, which
// is one per character only then. An empty form leaves the character out.
constexpr Replacement Replacements[] = {
    {0x2018, "'", Typographic::SingleQuote},  {0x2019, "'", Typographic::SingleQuote},
    {0x201A, "'", Typographic::SingleQuote},  {0x201B, "'", Typographic::SingleQuote},
    {0x2032, "'", Typographic::SingleQuote},  {0x201C, "\"", Typographic::DoubleQuote},
    {0x201D, "\"", Typographic::DoubleQuote}, {0x201E, "\"", Typographic::DoubleQuote},
    {0x201F, "\"", Typographic::DoubleQuote}, {0x2033, "\"", Typographic::DoubleQuote},
    {0x2010, "-", Typographic::Dash},         {0x2011, "-", Typographic::Dash},
    {0x2012, "-", Typographic::Dash},         {0x2013, "-", Typographic::Dash},
    {0x2014, "-", Typographic::Dash},         {0x2015, "-", Typographic::Dash},
    {0x2212, "-", Typographic::Dash},         {0x2026, "...", Typographic::Ellipsis},
    {0x00A0, " ", Typographic::Space},        {0x2002, " ", Typographic::Space},
    {0x2003, " ", Typographic::Space},        {0x2004, " ", Typographic::Space},
    {0x2005, " ", Typographic::Space},        {0x2006, " ", Typographic::Space},
    {0x2007, " ", Typographic::Space},        {0x2008, " ", Typographic::Space},
    {0x2009, " ", Typographic::Space},        {0x200A, " ", Typographic::Space},
    {0x202F, " ", Typographic::Space},        {0x205F, " ", Typographic::Space},
    {0x3000, " ", Typographic::Space},        {0x0153, "oe", Typographic::Oe},
    {0x0152, "OE", Typographic::Oe},          {0xFB00, "ff", Typographic::Ligature},
    {0xFB01, "fi", Typographic::Ligature},    {0xFB02, "fl", Typographic::Ligature},
    {0xFB03, "ffi", Typographic::Ligature},   {0xFB04, "ffl", Typographic::Ligature},
    {0x00A9, "(c)", Typographic::Sign},       {0x00AE, "(r)", Typographic::Sign},
    {0x2122, "(tm)", Typographic::Sign},      {0x00AD, "", Typographic::Invisible},
    {0x200B, "", Typographic::Invisible},     {0x200C, "", Typographic::Invisible},
    {0x200D, "", Typographic::Invisible},     {0x2060, "", Typographic::Invisible},
    {0xFEFF, "", Typographic::Invisible},
};

struct KindText {
    const char* one;
    const char* many;
    const char* how; // after the count and the name
};

// Indexed by the number of the kind, so the rows must stand in the order of Typographic. A kind
// added there without a row here would leave null pointers for TypographyNotes to join.
constexpr KindText KindTexts[int(Typographic::Count)] = {
    {"typographic apostrophe or single quote", "typographic apostrophes or single quotes",
     " (’ ‘) written as '"},
    {"typographic double quote", "typographic double quotes", " (“ ”) written as \""},
    {"dash", "dashes", " (– —) written as -"},
    {"ellipsis", "ellipses", " (…) written as ..."},
    {"no-break or other special space", "no-break or other special spaces", " written as a space"},
    {"œ or Œ", "œ or Œ", " written as oe or OE"},
    {"ligature", "ligatures", " (ﬁ ﬂ) written as its letters"},
    {"sign", "signs", " (© ® ™) written as (c) (r) (tm)"},
    {"invisible character", "invisible characters", " (soft hyphens, zero-width spaces) left out"},
};

// Returns a pointer into the table, or null when the character stays as it is. U+00A0 is the
// lowest entry and sets the bound below: an entry under it would not be found until the bound is
// lowered too.
const Replacement* Find(uint32_t cp) {
    // Every character to replace is past ASCII: most characters need no search.
    if (cp < 0xA0) return nullptr;
    for (const auto& r : Replacements)
        if (r.codePoint == cp) return &r;
    return nullptr;
}

} // namespace

TypographyCounts& TypographyCounts::operator+=(const TypographyCounts& other) {
    for (int k = 0; k < int(Typographic::Count); k++) count[k] += other.count[k];
    return *this;
}

// For "a…b" the plain text is "a...b" and from is 1, 2, 2, 2, 3: position 4 gives 2. A position
// outside the text, such as 6, gives the place after the last recorded one, here 4.
int PlainText::SourcePosition(int position) const {
    if (position >= 1 && size_t(position) <= from.size()) return from[size_t(position) - 1];
    return from.empty() ? position : from.back() + 1;
}

PlainText MakePlain(std::string_view utf8, TypographyCounts& counts) {
    PlainText p;
    p.text.reserve(utf8.size());
    int source = 0;
    for (size_t i = 0; i < utf8.size();) {
        // One step per character or stray byte, as Utf8ToCp437 counts its positions, so the two
        // numberings agree.
        source++;
        uint32_t cp = 0;
        int n = Utf8At(utf8, i, cp);
        const Replacement* r = n > 1 ? Find(cp) : nullptr;
        if (!r) {
            // At least one byte is taken even where nothing decodes; otherwise the loop would not
            // move on. A character of several bytes still gets one entry in from.
            size_t take = n > 0 ? size_t(n) : 1;
            p.text.append(utf8.substr(i, take));
            p.from.push_back(source);
            i += take;
            continue;
        }
        // Counts source characters: an ellipsis adds one, though it puts out three dots.
        counts.count[int(r->kind)]++;
        for (const char* c = r->plain; *c; c++) {
            p.text.push_back(*c);
            p.from.push_back(source);
        }
        i += size_t(n);
    }
    return p;
}

std::vector<std::string> TypographyNotes(const TypographyCounts& counts) {
    std::vector<std::string> notes;
    for (int k = 0; k < int(Typographic::Count); k++) {
        int n = counts.count[k];
        if (n == 0) continue;
        const KindText& t = KindTexts[k];
        notes.push_back(std::to_string(n) + " " + (n == 1 ? t.one : t.many) + t.how);
    }
    return notes;
}

} // namespace ktool
