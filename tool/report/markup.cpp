// The report page's markup helpers, and where a finished page goes.
#include "report/markup.h"

namespace ktool {

// Escape hands over the text in pieces and each is appended: "a<b" arrives as "a", "&lt;" and "b".
// The reserve is exact when nothing needs replacing; otherwise the string grows as it must.
std::string Html(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    html::Escape(text, [&out](std::string_view piece) { out += piece; });
    return out;
}

namespace html {

// The id goes in unescaped and four times over, twice with "-caption" added so that the scrolling
// box is named by the table's caption. It must be fit for a quoted attribute as it stands.
void TableStart(Page& h, const std::string& id) {
    h << "<div class=\"scroll\" role=\"group\" tabindex=\"0\" aria-labelledby=\"" << id
      << "-caption\">\n<table class=\"sortable\" id=\"" << id << "\">\n<caption id=\"" << id
      << "-caption\" class=\"visually\">";
}

// Leaves tbody open for the caller's rows until TableEnd closes it. Titles go in as markup,
// unescaped.
void Columns(Page& h, std::initializer_list<Column> columns) {
    h << "</caption>\n<thead><tr>";
    for (const Column& c : columns)
        h << "<th scope=\"col\"" << (c.number ? " class=\"num\"" : "") << ">" << c.title << "</th>";
    h << "</tr></thead>\n<tbody>\n";
}

void TableEnd(Page& h) {
    h << "</tbody></table>\n</div>\n";
}

// Nothing is escaped here: a plain string picks this overload, so a text from a file has to be
// wrapped in Text to reach the other one.
void Td(Page& h, std::string_view markup) {
    h << "<td>" << markup << "</td>";
}
void Td(Page& h, Text text) {
    // This bound keeps the request to Room far below BufferSize: at most 6 * 4096 + 16 = 24592
    // bytes.
    if (text.text.size() > RoomyText) {
        h << "<td>" << text << "</td>";
        return;
    }
    char* at = h.Room(EscapedRoom(text.text) + 16);
    at = Copy(at, "<td>");
    at = Escaped(at, text.text);
    h.Commit(Copy(at, "</td>"));
}

void NumCell(Page& h, std::string_view text, std::string_view sortKey) {
    if (text.size() > RoomyText || sortKey.size() > RoomyText) {
        h << "<td class=\"num\" data-sort=\"" << sortKey << "\">" << text << "</td>";
        return;
    }
    // The fixed markup takes 27 + 2 + 5 = 34 bytes, within the 40 added.
    char* at = h.Room(text.size() + sortKey.size() + 40);
    at = Copy(at, "<td class=\"num\" data-sort=\"");
    at = Copy(at, sortKey);
    at = Copy(at, "\">");
    at = Copy(at, text);
    h.Commit(Copy(at, "</td>"));
}
void NumCell(Page& h, std::string_view text) {
    NumCell(h, text, text);
}
void NumCell(Page& h, Text text, std::string_view sortKey) {
    if (text.text.size() > RoomyText || sortKey.size() > RoomyText) {
        h << "<td class=\"num\" data-sort=\"" << Text{sortKey} << "\">" << text << "</td>";
        return;
    }
    char* at = h.Room(EscapedRoom(text.text) + EscapedRoom(sortKey) + 40);
    at = Copy(at, "<td class=\"num\" data-sort=\"");
    at = Escaped(at, sortKey);
    at = Copy(at, "\">");
    at = Escaped(at, text.text);
    h.Commit(Copy(at, "</td>"));
}
void NumCell(Page& h, long long n) {
    // The digits made once and copied at a fixed size: the room holds what lies past them.
    char digits[24];
    size_t size = size_t(std::to_chars(digits, digits + sizeof digits, n).ptr - digits);
    // Each copy writes all 24 bytes of digits, but the next piece starts size bytes on and covers
    // the rest. For 42, size is 2, so "\">" lands right after the 2.
    char* at = h.Room(2 * sizeof digits + 40);
    at = Copy(at, "<td class=\"num\" data-sort=\"");
    std::memcpy(at, digits, sizeof digits);
    at = Copy(at + size, "\">");
    std::memcpy(at, digits, sizeof digits);
    h.Commit(Copy(at + size, "</td>"));
}

void DateTd(Page& h, std::string_view date) {
    if (date.size() > RoomyText) {
        h << "<td data-sort=\"" << date << "\">" << date << "</td>";
        return;
    }
    char* at = h.Room(2 * date.size() + 40);
    at = Copy(at, "<td data-sort=\"");
    at = Copy(at, date);
    at = Copy(at, "\">");
    // Only the shown text becomes a dash; the sort key stays empty. The dash's 7 bytes fit in the
    // 40 even when the date adds none.
    at = date.empty() ? Copy(at, "&#8212;") : Copy(at, date);
    h.Commit(Copy(at, "</td>"));
}

void Notes(Page& h, const std::vector<std::string>& lines) {
    if (lines.empty()) return;
    h << "<div class=\"notes\" role=\"note\"><ul>\n";
    for (const auto& l : lines) h << "<li>" << Text{l} << "</li>\n";
    h << "</ul></div>\n";
}

bool WriteTo(std::ostream& out, const std::function<bool(Page&)>& make) {
    // A stream that fails makes the sink return false; Page then drops what follows and Finish
    // reports it.
    Page page([&out](const char* p, size_t n) { return bool(out.write(p, std::streamsize(n))); });
    return make(page) && page.Finish() && out.flush();
}

WriteResult WriteAtomically(const std::string& path, const std::function<bool(Page&)>& make,
                            std::string& error) {
    auto write = [&](const FilePut& put) {
        Page page(put);
        return make(page) && page.Finish();
    };
    return WriteFileAtomic(path, write, true, error);
}

} // namespace html
} // namespace ktool
