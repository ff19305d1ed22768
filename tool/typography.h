// Characters that spreadsheets and word processors put in on their own (curly quotes,
// dashes, ellipses, no-break spaces, ligatures), and their plain forms that the program can
// show.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace ktool {

enum class Typographic {
    SingleQuote, // ’ ‘ ‚ ‛ ′ -> '
    DoubleQuote, // “ ” „ ‟ ″ -> "
    Dash,        // ‐ ‑ ‒ – — ― − -> -
    Ellipsis,    // … -> ...
    Space,       // no-break, thin, en, em and other spaces -> a space
    Oe,          // œ Œ -> oe OE
    Ligature,    // ﬀ ﬁ ﬂ ﬃ ﬄ -> ff fi fl ffi ffl
    Sign,        // © ® ™ -> (c) (r) (tm)
    Invisible,   // soft hyphen, zero-width space and joiners, a mark inside the text: left out
    Count
};

// How many characters of each kind were made plain.
struct TypographyCounts {
    int count[int(Typographic::Count)] = {};
    TypographyCounts& operator+=(const TypographyCounts& other);
};

// A text with its typographic characters made plain, and for each of its characters the
// character of the source it comes from (counted from 1), so that a fault found in the plain
// text is reported where the teacher sees it. Bytes that are no UTF-8 pass as they are, one
// character each.
struct PlainText {
    std::string text;
    std::vector<int> from;
    int SourcePosition(int position) const; // position counted from 1
};
PlainText MakePlain(std::string_view utf8, TypographyCounts& counts);

// One line per kind of character made plain: "3 typographic apostrophes or single quotes
// (’ ‘) written as '".
std::vector<std::string> TypographyNotes(const TypographyCounts& counts);

} // namespace ktool
