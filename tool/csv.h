// Comma-separated values as spreadsheets export them (RFC 4180 quoting).
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ktool {

struct CsvRecord {
    int row;  // the record's number, counted from 1: the spreadsheet's row
    int line; // the line of the text on which it starts
    std::vector<std::string> fields;
};

struct CsvText {
    std::vector<CsvRecord> records;
    std::vector<std::string> errors; // quoting faults, each naming its row
    char separator;
};

// Splits text into records. Fields may be quoted ("..."), with "" standing for one quote and
// separators and line breaks kept inside; records end at CR LF, LF or CR. A leading UTF-8
// byte order mark is skipped. With separator 0 the separator is the first of comma,
// semicolon and tab that splits the first non-empty record into at least minFields fields
// (a comma when none does): some spreadsheets export with semicolons.
CsvText ParseCsv(std::string_view text, char separator, size_t minFields);

// One field as it must be written: quoted when it holds a separator (comma, semicolon or
// tab), a quote, CR or LF.
std::string CsvField(std::string_view value);
void AppendCsvField(std::string& to, std::string_view value); // the same, appended

// Spreadsheets run a cell that starts with = + - @ (after any spaces), a tab or a CR as a
// formula. Such a text is written with the quote prefix ' in front, so that it shows as
// text; so is a text that starts with a ' before such a text (after any spaces), so that
// taking the prefix off again gives back every text exactly.
bool CsvNeedsPrefix(std::string_view value);
// A field read back: its prefix taken off where the writer put one.
std::string_view CsvWithoutPrefix(std::string_view field);

// How CSV is written: the common form (commas, a decimal point), or the form that
// spreadsheets set up for a decimal comma open right on a double click: a UTF-8 byte order
// mark, semicolons between fields and a decimal comma.
struct CsvStyle {
    char separator = ',';
    char decimalMark = '.';
    bool byteOrderMark = false;
};
constexpr CsvStyle PlainCsv{};
constexpr CsvStyle ExcelCsv{';', ',', true};

// A CSV text built field by field and row by row in one style.
class CsvWriter {
  public:
    explicit CsvWriter(CsvStyle style);
    // Every text: quoted as needed, with the quote prefix where it would start a formula.
    CsvWriter& Text(std::string_view value);
    CsvWriter& TypedText(std::string_view value) { return Text(value); } // a name, say
    // "95.50": its point becomes the mark. Anything but a number (a forged log's) is text.
    CsvWriter& Decimal(std::string_view number);
    CsvWriter& Decimal(double value, int places); // printed with that many decimals
    CsvWriter& Integer(long long value);
    CsvWriter& Row(std::initializer_list<std::string_view> texts); // a row of texts, ended
    void EndRow();
    const std::string& Str() const { return out_; }
    // What is written so far, handed out; the writer goes on empty (for streamed output).
    std::string Take() { return std::exchange(out_, {}); }
    void Clear() { out_.clear(); } // what is written so far dropped, its room kept

  private:
    void Separate(); // the separator before a field but a row's first
    void Put(std::string_view field);
    CsvStyle style_;
    std::string out_;
    bool rowStarted_ = false;
};

} // namespace ktool
