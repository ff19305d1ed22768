// Comma-separated values as spreadsheets export them (RFC 4180 quoting).
#pragma once

#include <string>
#include <string_view>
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

// One field as it must be written: quoted when it holds a comma, quote, CR or LF.
std::string CsvField(std::string_view value);

} // namespace ktool
