// The CSV reader: one pass over the bytes, counting rows and lines for the messages.
#include "csv.h"

#include <algorithm>
#include <charconv>
#include <cstdio>

namespace ktool {

namespace {

// The state of one pass: pos only moves forward, and line goes up with each break consumed, inside
// quotes or not. Record calls Quoted for a quoted field, and both leave pos at a separator, a line
// break or the end. s is only a view, so the text must outlive the reader, while out holds its own
// copies.
struct Reader {
    std::string_view s;
    char sep = ',';
    size_t pos = 0;
    int line = 1;
    CsvText out;

    bool AtEnd() const { return pos >= s.size(); }
    bool AtRecordEnd() const { return AtEnd() || s[pos] == '\r' || s[pos] == '\n'; }

    // Consumes one line break (CR LF, LF or CR) at pos, appending it to field if given.
    void LineBreak(std::string* field) {
        // CR LF is taken as one break of two bytes, so line goes up once for it. The caller must
        // make sure that pos is at a CR or LF.
        size_t n = s[pos] == '\r' && pos + 1 < s.size() && s[pos + 1] == '\n' ? 2 : 1;
        if (field) field->append(s.substr(pos, n));
        pos += n;
        line++;
    }

    // Both numbers count from 1, and column is the number of the field in its record, not of a
    // character.
    void Error(int row, size_t column, const std::string& what) {
        out.errors.push_back("row " + std::to_string(row) + ", column " + std::to_string(column) +
                             ": " + what);
    }

    // A quoted field, from its opening quote; false when the quote is never closed.
    bool Quoted(std::string& field, int row, size_t column) {
        // Kept apart because line moves on with each break inside the field, and the message must
        // name where the quote opened.
        int startLine = line;
        pos++;
        for (;;) {
            if (AtEnd()) {
                Error(row, column,
                      "the quote that opens this field on line " + std::to_string(startLine) +
                          " is never closed");
                return false;
            }
            char c = s[pos];
            // The doubled quote must be tested before the single one, or the first of the pair
            // would close the field. "a""b" gives a"b.
            if (c == '"' && pos + 1 < s.size() && s[pos + 1] == '"') {
                field.push_back('"');
                pos += 2;
            } else if (c == '"') {
                pos++;
                break;
            } else if (c == '\r' || c == '\n') {
                LineBreak(&field);
            } else {
                field.push_back(c);
                pos++;
            }
        }
        // A fault here does not end the reading: "ab"c,d reports the error, skips the c, keeps ab
        // as the field and goes on with d.
        if (!AtRecordEnd() && s[pos] != sep) {
            Error(row, column,
                  "text after the closing quote; put the whole field in quotes and double "
                  "any quote inside it");
            while (!AtRecordEnd() && s[pos] != sep) pos++;
        }
        return true;
    }

    // Reads one record and must not be called at the end of the text. An empty line gives a record
    // with one empty field, and "a," gives two fields, the second empty. On an unclosed quote it
    // returns false and the unfinished record is dropped.
    bool Record(int row) {
        CsvRecord rec{row, line, {}};
        for (;;) {
            std::string field;
            // A quote opens a quoted field only as the field's first character; in a"b, or after a
            // space, it is ordinary text.
            if (!AtEnd() && s[pos] == '"') {
                if (!Quoted(field, row, rec.fields.size() + 1)) return false;
            } else {
                while (!AtRecordEnd() && s[pos] != sep) field.push_back(s[pos++]);
            }
            rec.fields.push_back(std::move(field));
            if (AtEnd() || s[pos] != sep) break;
            pos++;
        }
        // The last record may end without a line break. If it has one, the text is then at its
        // end, so no empty record follows.
        if (!AtEnd()) LineBreak(nullptr);
        out.records.push_back(std::move(rec));
        return true;
    }
};

CsvText Parse(std::string_view text, char sep) {
    Reader r;
    r.s = text;
    r.sep = sep;
    r.out.separator = sep;
    if (text.substr(0, 3) == "\xEF\xBB\xBF") r.pos = 3;
    // Empty lines use up a row number too, which keeps the rows in messages in step with the text.
    // An unclosed quote ends the loop, since it has swallowed the rest.
    for (int row = 1; !r.AtEnd(); row++)
        if (!r.Record(row)) break;
    // The move is needed: a member of a local is not moved on return by itself, and all records
    // would be copied.
    return std::move(r.out);
}

bool Blank(const CsvRecord& rec) {
    for (const auto& f : rec.fields)
        if (!f.empty()) return false;
    return true;
}

} // namespace

// Without a given separator, each candidate parses the whole text, but only its first record that
// is not blank decides. For "a;b;c" and minFields 3, the comma gives one field and is passed over,
// then the semicolon gives three and is taken.
CsvText ParseCsv(std::string_view text, char separator, size_t minFields) {
    if (separator) return Parse(text, separator);
    for (char candidate : {',', ';', '\t'}) {
        CsvText t = Parse(text, candidate);
        for (const auto& rec : t.records) {
            if (Blank(rec)) continue;
            if (rec.fields.size() >= minFields) return t;
            break;
        }
    }
    return Parse(text, ',');
}

namespace {
// Whether a field must be quoted: it holds a separator, a quote or a line break. A plain scan
// rather than find_first_of: this runs for every field of a long log.
bool NeedsQuotes(std::string_view value) {
    // All three separators count, whichever one the writer uses, so a comma is quoted in the
    // semicolon form as well.
    for (char c : value)
        if (c == ',' || c == ';' || c == '\t' || c == '"' || c == '\r' || c == '\n') return true;
    return false;
}
} // namespace

void AppendCsvField(std::string& to, std::string_view value) {
    if (!NeedsQuotes(value)) {
        to += value;
        return;
    }
    to.push_back('"');
    for (char c : value) {
        if (c == '"') to.push_back('"');
        to.push_back(c);
    }
    to.push_back('"');
}

std::string CsvField(std::string_view value) {
    std::string q;
    AppendCsvField(q, value);
    return q;
}

// The byte order mark goes in once, ahead of the first row; Take and Clear do not bring it back.
CsvWriter::CsvWriter(CsvStyle style) : style_(style) {
    if (style_.byteOrderMark) out_ = "\xEF\xBB\xBF";
}

// Must run once before each field. rowStarted_ is reset only by EndRow, so a row may go on after
// Take.
void CsvWriter::Separate() {
    if (rowStarted_) out_.push_back(style_.separator);
    rowStarted_ = true;
}

// Adds the field as it stands, so the caller must have quoted whatever needs it.
void CsvWriter::Put(std::string_view field) {
    Separate();
    out_ += field;
}

// Looks past spaces and ' marks to the first other character, which decides: " =1", "'=1" and "-5"
// give true, "'abc" and an empty text false. Each turn removes at least the ' it found, so the
// loop ends.
bool CsvNeedsPrefix(std::string_view value) {
    for (;;) {
        size_t at = value.find_first_not_of(' ');
        if (at == std::string_view::npos) return false;
        char c = value[at];
        if (c == '=' || c == '+' || c == '-' || c == '@' || c == '\t' || c == '\r') return true;
        if (c != '\'') return false;
        value.remove_prefix(at + 1);
    }
}

// Takes off one mark at most: "''=1" becomes "'=1", while "'abc" stays whole, because Text would
// not have put a mark before abc.
std::string_view CsvWithoutPrefix(std::string_view field) {
    if (!field.empty() && field[0] == '\'' && CsvNeedsPrefix(field.substr(1)))
        field.remove_prefix(1);
    return field;
}

namespace {
// A number as the tool writes one: an optional minus, digits, and a point with digits.
bool IsNumber(std::string_view s) {
    if (s.starts_with('-')) s.remove_prefix(1);
    size_t point = s.find('.');
    std::string_view whole = s.substr(0, point);
    // Without a point the missing part stands as "0" and passes. "5." leaves an empty part and
    // "1.2.3" leaves "2.3", and both are refused, as are ".5" and "-".
    std::string_view part = point == std::string_view::npos ? "0" : s.substr(point + 1);
    auto digits = [](std::string_view d) {
        return !d.empty() && d.find_first_not_of("0123456789") == std::string_view::npos;
    };
    return digits(whole) && digits(part);
}
} // namespace

CsvWriter& CsvWriter::Text(std::string_view value) {
    Separate();
    if (CsvNeedsPrefix(value)) {
        // The mark is added before quoting, so it ends up inside the quotes, as the first
        // character of the cell.
        AppendCsvField(out_, std::string(1, '\'').append(value));
        return *this;
    }
    AppendCsvField(out_, value);
    return *this;
}

CsvWriter& CsvWriter::Decimal(std::string_view number) {
    // A real number skips the prefix test, so "-5.00" stays a number; through Text its minus would
    // earn a '.
    if (!IsNumber(number)) return Text(number);
    // A decimal comma is no separator here: a number is quoted only for what would break it.
    bool plain = std::none_of(number.begin(), number.end(), [&](char c) {
        // Tests each character as it will be written. 95.50 becomes 95,50, which needs no quotes
        // between semicolons but would need them if the separator were a comma.
        char m = c == '.' ? style_.decimalMark : c;
        return m == style_.separator || m == '"' || m == '\r' || m == '\n';
    });
    if (!plain) {
        std::string s(number);
        for (char& c : s)
            if (c == '.') c = style_.decimalMark;
        Put(CsvField(s));
        return *this;
    }
    Separate();
    size_t at = out_.size();
    out_ += number;
    // Starts at this field's first byte, so points in earlier fields stay as they are.
    for (size_t i = at; i < out_.size(); i++)
        if (out_[i] == '.') out_[i] = style_.decimalMark;
    return *this;
}

CsvWriter& CsvWriter::Decimal(double value, int places) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", places, value);
    // An infinite or undefined value prints as letters, fails the number test and comes out as
    // text.
    return Decimal(std::string_view(buf));
}

CsvWriter& CsvWriter::Integer(long long value) {
    char buf[24];
    // The longest long long takes 20 characters with its minus. to_chars writes no terminator, so
    // the length comes from the pointer it returns.
    Put(std::string_view(buf, size_t(std::to_chars(buf, buf + sizeof buf, value).ptr - buf)));
    return *this;
}

CsvWriter& CsvWriter::Row(std::initializer_list<std::string_view> texts) {
    for (std::string_view t : texts) Text(t);
    EndRow();
    return *this;
}

void CsvWriter::EndRow() {
    out_.push_back('\n');
    rowStarted_ = false;
}

} // namespace ktool
