// Test files: questions read from a CSV or Aiken source, checked against every limit of the
// record, turned into 181-byte TestEntry records; and test files read back and checked.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "formats/records.h"

namespace ktool {

struct TypographyCounts;

// One text of a question as its source gave it (UTF-8), with where it stands, for messages.
struct SourceField {
    std::string text;
    std::string place; // "row 3, column 2" or "line 7"
    std::string label; // "question", "choice 1", "choice B"
    int column = 0;    // Aiken: characters of the line before the text; CSV: -1
};

// A question of a source: the question, the four choices, and the answer 1 to 4 (0 when the
// source's answer was unusable and has been reported already).
struct Draft {
    std::string place; // where the question starts: "row 3" or "line 7"
    SourceField fields[5];
    int answer = 0;
};

struct Source {
    std::vector<Draft> drafts;         // the first 51 questions at most: more cannot fit in a test
    size_t questions = 0;              // all the questions of the source
    std::vector<std::string> problems; // each naming its row or line
    bool headerSkipped = false;
};

// A question of a source: kept while a test could still hold it (51 at most), and counted.
void KeepDraft(Source& src, Draft&& d);
// A line break inside a CSV cell (Alt+Enter in a spreadsheet) becomes a space: a question is
// one line on the screen.
std::string OneLine(std::string_view s);
struct CsvRecord;
bool BlankRecord(const CsvRecord& rec); // every field empty or spaces
// A text's lines, without their line ends; a leading UTF-8 byte order mark is skipped.
std::vector<std::string_view> SplitLines(std::string_view text);

enum class SourceFormat { Csv, Aiken, Gift };

Source ReadCsvSource(std::string_view text, char separator);
Source ReadAikenSource(std::string_view text);
// Aiken when the text has a line starting with "ANSWER:", GIFT when a { opens answers
// (= or ~ after it), otherwise CSV.
SourceFormat GuessFormat(std::string_view text);

// Checks every draft against the record's limits and converts it to code page 437; problems
// are appended. Texts are stored padded with spaces to their fields' capacity: the program
// writes each question over the last one without clearing, so a shorter text would leave
// the end of the longer one on the screen. questions is the number of questions of the
// source, when more than the drafts.
// With plain given, typographic characters are first made plain (and counted there);
// without it they are refused like any character without a code page 437 form.
std::vector<TestEntry> BuildEntries(const std::vector<Draft>& drafts,
                                    std::vector<std::string>& problems, size_t questions = 0,
                                    TypographyCounts* plain = nullptr);

// One text of a source in code page 437, made plain first when plain is given; each
// character it cannot hold is a problem with its place (the first few), and faultCount
// receives how many there are.
std::string FieldToCp437(const SourceField& field, TypographyCounts* plain,
                         std::vector<std::string>& problems, size_t& faultCount);

// The bytes of a test file.
std::string TestFileBytes(const std::vector<TestEntry>& entries);

// A test file read back: every whole record, and one line for each way it is damaged.
struct TestFileCheck {
    std::vector<TestEntry> entries;
    std::vector<std::string> problems;
};
TestFileCheck CheckTestFile(std::string_view bytes);

// The problem of a length byte over its field's capacity: "the question's length byte is 80,
// more than the 74 characters its field holds".
std::string LengthProblem(int lengthByte, int capacity, const std::string& field);

// A field's text as UTF-8, trailing spaces (the padding) removed.
std::string FieldText(const uint8_t* ch, int length);
template <int N> std::string FieldText(const CountedStr<N>& s) {
    return FieldText(s.ch, s.Length());
}

// A test as CSV (with a header row) or as Aiken text; `make` turns either back into the same
// bytes.
std::string TestAsCsv(const std::vector<TestEntry>& entries);
std::string TestAsAiken(const std::vector<TestEntry>& entries);
// A test as a listing for people, the right choice marked.
std::string TestAsListing(const std::vector<TestEntry>& entries);

} // namespace ktool
