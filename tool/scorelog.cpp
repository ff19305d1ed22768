// Score records are 62 bytes each; a log cut short by a failed write ends in a partial one.
#include "scorelog.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <map>
#include <sstream>

#include "csv.h"
#include "files.h"
#include "formats/records.h"
#include "testfile.h"
#include "text.h"

namespace ktool {

namespace {

std::string Where(int record) {
    return "record " + std::to_string(record);
}

// A damaged log can have problems in every record: the first ones are named, the rest
// counted in one line after them, so that the list stays short whatever the log holds. With
// that line and one for a partial last record, the list fits the 20 lines the commands show.
constexpr size_t MaxProblemLines = 18;
constexpr std::string_view NotListed = " in later records, not listed";

// Whether one more problem is named; when not, it is counted in the list's last line.
bool Listed(std::vector<std::string>& problems) {
    if (problems.size() < MaxProblemLines) return true;
    if (problems.size() == MaxProblemLines || !problems.back().ends_with(NotListed)) {
        problems.push_back("1 more problem in later records, not listed");
        return false;
    }
    std::string& line = problems.back();
    long long more = 1;
    std::from_chars(line.data(), line.data() + line.size(), more);
    char digits[24];
    auto end = std::to_chars(digits, digits + sizeof digits, more + 1).ptr;
    line.assign(digits, end).append(" more problems").append(NotListed);
    return false;
}

template <int N>
std::string Field(const CountedStr<N>& s, int record, const char* what,
                  std::vector<std::string>& problems) {
    if (s.len > N && Listed(problems))
        problems.push_back(Where(record) + ": " + LengthProblem(s.len, N, what));
    return FieldText(s);
}

// " 75.00" or "100.00": digits, a point, two digits, 0 to 100.
std::optional<double> ParsePercent(std::string_view text) {
    std::string_view t = Trim(text);
    size_t dot = t.find('.');
    if (dot == 0 || dot == std::string::npos || t.size() - dot != 3) return std::nullopt;
    long hundredths = 0;
    for (size_t i = 0; i < t.size(); i++) {
        if (i == dot) continue;
        if (t[i] < '0' || t[i] > '9' || hundredths > 100000) return std::nullopt;
        hundredths = hundredths * 10 + (t[i] - '0');
    }
    if (hundredths > 10000) return std::nullopt;
    return double(hundredths) / 100.0;
}

// s padded with spaces to width characters (UTF-8), on the left for numbers.
void Append(std::string& to, std::string_view s, size_t width, bool right) {
    size_t chars = Columns(s);
    size_t pad = chars < width ? width - chars : 0;
    if (right) to.append(pad, ' ');
    to += s;
    if (!right) to.append(pad, ' ');
}

std::string JsonNumber(double v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%.2f", v);
    return buf;
}

} // namespace

ScoreRow DecodeScoreRecord(const uint8_t* bytes, int record, std::vector<std::string>& problems) {
    ScoreRecord r;
    std::memcpy(&r, bytes, sizeof r);
    ScoreRow row{record,
                 Field(r.StudentName, record, "the student name", problems),
                 Field(r.TestName, record, "the test name", problems),
                 Field(r.Kind, record, "the kind", problems),
                 Field(r.Percent, record, "the percentage", problems),
                 std::nullopt};
    if (row.kind != "TST*" && Listed(problems))
        problems.push_back(Where(record) + ": the kind is \"" + row.kind +
                           "\", not the \"TST*\" the program writes");
    row.percent = ParsePercent(row.percentText);
    if (!row.percent && Listed(problems))
        problems.push_back(Where(record) + ": the percentage \"" + row.percentText +
                           "\" is no percentage; left out of the summary");
    return row;
}

std::string PartialScoreTail(size_t rest, size_t whole) {
    return "the last " + std::to_string(rest) + " bytes are a partial record (" +
           std::to_string(rest) + " of 62 bytes, after record " + std::to_string(whole) +
           "), not a result: a write was cut short";
}

ScoreLog ReadScoreLog(std::string_view bytes) {
    ScoreLog log;
    size_t whole = bytes.size() / sizeof(ScoreRecord);
    size_t rest = bytes.size() % sizeof(ScoreRecord);
    for (size_t k = 0; k < whole; k++)
        log.rows.push_back(DecodeScoreRecord(reinterpret_cast<const uint8_t*>(bytes.data()) +
                                                 k * sizeof(ScoreRecord),
                                             int(k + 1), log.problems));
    if (rest) log.problems.push_back(PartialScoreTail(rest, whole));
    return log;
}

std::string NotAScoreLog(std::string_view bytes) {
    constexpr size_t KindAt = 50, Looked = 8;
    size_t whole = bytes.size() / sizeof(ScoreRecord);
    if (whole == 0 && (bytes.empty() || uint8_t(bytes[0]) == 40)) return "";
    for (size_t k = 0; k < whole && k < Looked; k++)
        if (bytes.substr(k * sizeof(ScoreRecord) + KindAt, 5) == "\x04TST*") return "";
    TestFileCheck test = CheckTestFile(bytes);
    if (test.problems.empty())
        return "it looks like a test file of " + std::to_string(test.entries.size()) +
               " questions ('keldrix-tool show' lists it)";
    if (IsUtf8Text(bytes)) return "it looks like text (a CSV or Aiken source?)";
    return "its first record has not the shape of a score record (the length byte 40 of a "
           "student name, the kind \"TST*\")";
}

void AppendNameKey(std::string& to, std::string_view name) {
    for (char c : Trim(name)) to += c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

std::string NameKey(std::string_view name) {
    std::string key;
    AppendNameKey(key, name);
    return key;
}

void ScoreSummarizer::Add(const ScoreRow& row) {
    if (!row.percent) return;
    key_.clear();
    AppendNameKey(key_, row.student);
    size_t nameLength = key_.size();
    key_ += '\0';
    key_ += row.test;
    Acc& a = acc_[key_];
    if (a.runs++ == 0) {
        // One spelling per student over all tests: the first of their results.
        auto [name, fresh] = spellings_.try_emplace(key_.substr(0, nameLength));
        if (fresh) name->second = Trim(row.student);
        a.student = name->second;
        a.test = row.test;
    }
    std::string_view text = Trim(row.percentText);
    if (*row.percent > a.best) {
        a.best = *row.percent;
        a.bestText = text;
    }
    a.lastText = text;
    a.last = *row.percent;
}

std::vector<ScoreSummary> ScoreSummarizer::Lines() const {
    std::vector<std::pair<std::string, const Acc*>> sorted;
    for (const auto& [key, a] : acc_) sorted.emplace_back(key, &a);
    std::sort(sorted.begin(), sorted.end());
    std::vector<ScoreSummary> out;
    for (const auto& [key, a] : sorted)
        out.push_back({a->student, a->test, a->runs, a->bestText, a->lastText, a->best, a->last});
    return out;
}

std::vector<ScoreSummary> Summarize(const ScoreLog& log) {
    ScoreSummarizer s;
    for (const auto& row : log.rows) s.Add(row);
    return s.Lines();
}

// ---- The command's output ---------------------------------------------------------------

namespace {
// The table's columns but the student's: "   #  ", "  Test    ", "  Percent" and the date;
// the summary's: "      ", "  Test    ", "  Runs", "     Best", "     Last".
constexpr size_t ResultFigures = 25, DateColumn = 18, SummaryFigures = 40, NameWidth = 40;

// The student column's width: the whole name where the terminal is wide enough, else what
// is left beside the other columns (a few characters at the least).
size_t NameColumn(size_t width, size_t figures) {
    return std::clamp<size_t>(width > figures ? width - figures : 0, 4, NameWidth);
}

// A student's name in a column of width characters: the spaces of the record's padding
// first, then the name's end, cut.
std::string NameIn(std::string_view name, size_t width) {
    while (name.ends_with(' ')) name.remove_suffix(1);
    return Cut(name, width);
}
} // namespace

ScoresWriter::ScoresWriter(std::ostream& out, ScoresOptions options)
    : out_(out), opt_(std::move(options)), csv_(opt_.style) {
    switch (opt_.format) {
    case ScoresFormat::Table:
        buf_ = Fold(opt_.title + ": " + Plural(opt_.total, "result", "results"), opt_.width);
        nameWidth_ = NameColumn(opt_.width, ResultFigures + (opt_.dates ? DateColumn : 0));
        break;
    case ScoresFormat::Csv:
        if (opt_.dates)
            csv_.Row({"record", "student", "test", "percent", "date"});
        else
            csv_.Row({"record", "student", "test", "percent"});
        break;
    case ScoresFormat::CsvSummary:
        break;
    case ScoresFormat::Json:
        buf_ = "{\n  \"file\": " + Json(opt_.title) + ",\n  \"results\": [";
        break;
    }
}

void ScoresWriter::Flush(bool always) {
    buf_ += csv_.Take();
    if (always || buf_.size() > (1u << 20)) {
        out_.write(buf_.data(), std::streamsize(buf_.size()));
        buf_.clear();
    }
}

void ScoresWriter::Add(const ScoreRow& r, const DateTime* start) {
    summary_.Add(r);
    std::string date = start ? start->Text() : "";
    switch (opt_.format) {
    case ScoresFormat::Table: {
        if (shown_ == 0)
            buf_ += "\n" +
                    Cut("   #  " + Pad("Student", nameWidth_) + "  Test      Percent" +
                            (opt_.dates ? "  Date" : ""),
                        opt_.width) +
                    "\n";
        // Built piece by piece: a long log has a line per result.
        line_.clear();
        Append(line_, std::to_string(r.record), 4, true);
        line_ += "  ";
        Append(line_, NameIn(r.student, nameWidth_), nameWidth_, false);
        line_ += "  ";
        Append(line_, r.test, 8, false);
        line_ += "  ";
        Append(line_, Trim(r.percentText), 7, true);
        if (opt_.dates && start) line_ += "  " + date;
        buf_ += Columns(line_) > opt_.width ? Cut(line_, opt_.width) : line_;
        buf_ += '\n';
        break;
    }
    case ScoresFormat::Csv:
        csv_.Integer(r.record).TypedText(r.student).Text(r.test).Decimal(Trim(r.percentText));
        if (opt_.dates) csv_.Text(start ? start->Iso().replace(10, 1, " ") : "");
        csv_.EndRow();
        break;
    case ScoresFormat::CsvSummary:
        break;
    case ScoresFormat::Json:
        buf_ += std::string(shown_ ? "," : "") + "\n    {\"record\": " + std::to_string(r.record) +
                ", \"student\": " + Json(r.student) + ", \"test\": " + Json(r.test) +
                ", \"percent\": " + (r.percent ? JsonNumber(*r.percent) : "null");
        if (opt_.dates) buf_ += ", \"date\": " + (start ? Json(start->Iso()) : "null");
        buf_ += "}";
        break;
    }
    shown_++;
    Flush(false);
}

void ScoresWriter::Finish(const std::vector<std::string>& notes,
                          const std::vector<std::string>& problems) {
    auto summary = summary_.Lines();
    switch (opt_.format) {
    case ScoresFormat::Table:
        if (!notes.empty()) buf_ += "\n";
        for (const auto& n : notes) buf_ += Fold(n, opt_.width);
        if (!shown_) break;
        buf_ += "\n" + Fold("Summary per student and test", opt_.width) + "\n";
        {
            size_t name = NameColumn(opt_.width, SummaryFigures);
            auto line = [&](const std::string& student, const std::string& rest) {
                buf_ += Cut("      " + Pad(NameIn(student, name), name) + "  " + rest, opt_.width) +
                        "\n";
            };
            line("Student", "Test      Runs     Best     Last");
            for (const auto& s : summary)
                line(s.student, Pad(s.test, 8) + "  " + PadLeft(std::to_string(s.runs), 4) + "  " +
                                    PadLeft(s.best, 7) + "  " + PadLeft(s.last, 7));
        }
        break;
    case ScoresFormat::Csv:
        break;
    case ScoresFormat::CsvSummary:
        csv_.Row({"student", "test", "runs", "best", "last"});
        for (const auto& s : summary) {
            csv_.TypedText(s.student).Text(s.test).Integer(s.runs).Decimal(s.best).Decimal(s.last);
            csv_.EndRow();
        }
        break;
    case ScoresFormat::Json:
        buf_ += "\n  ],\n  \"summary\": [";
        for (size_t i = 0; i < summary.size(); i++) {
            const ScoreSummary& s = summary[i];
            buf_ += std::string(i ? "," : "") + "\n    {\"student\": " + Json(s.student) +
                    ", \"test\": " + Json(s.test) + ", \"runs\": " + std::to_string(s.runs) +
                    ", \"best\": " + JsonNumber(s.bestValue) +
                    ", \"last\": " + JsonNumber(s.lastValue) + "}";
        }
        if (opt_.dates || !notes.empty()) {
            buf_ += "\n  ],\n  \"notes\": [";
            for (size_t i = 0; i < notes.size(); i++)
                buf_ += std::string(i ? "," : "") + "\n    " + Json(notes[i]);
        }
        buf_ += "\n  ],\n  \"problems\": [";
        for (size_t i = 0; i < problems.size(); i++)
            buf_ += std::string(i ? "," : "") + "\n    " + Json(problems[i]);
        buf_ += "\n  ]\n}\n";
        break;
    }
    Flush(true);
}

std::string LocateScoreLog(const std::string& given, std::string& folder, std::string& problem) {
    bool folderGiven = IsFolder(given);
    folder = folderGiven ? given : FolderOf(given);
    std::string name = folderGiven ? std::string(ScoreLogName) : BaseName(given);
    std::string found = FindDosName(folder, name);
    std::string file = JoinPath(folder, found.empty() ? name : found);
    if (found.empty() && (folderGiven || Upper(name).ends_with(".SCR")))
        problem =
            "no score log " + file + "; 'keldrix-tool init " + folder + "' creates an empty one";
    else if (found.empty())
        problem = "no folder or score log " + given + "; 'keldrix-tool init " + given +
                  "' makes the folder with an empty score log";
    if (found.empty()) return "";
    // The shape is judged from the log's first records; the log itself is streamed.
    std::string head, error;
    if (!ReadFileStart(file, head, error, 1 << 16)) {
        problem = "cannot read " + file + ": " + error;
        return "";
    }
    std::string looks = NotAScoreLog(head);
    if (!looks.empty()) {
        problem = file + " is no score log: " + looks;
        return "";
    }
    return file;
}

namespace {
std::string Written(const ScoreLog& log, ScoresOptions o) {
    std::ostringstream out;
    o.total = (long long)log.rows.size();
    ScoresWriter w(out, o);
    for (const auto& r : log.rows) w.Add(r, nullptr);
    w.Finish({}, log.problems);
    return out.str();
}
} // namespace

std::string ScoresAsTable(const ScoreLog& log, const std::string& title, size_t width) {
    ScoresOptions o;
    o.title = title;
    o.width = width;
    return Written(log, o);
}

std::string ScoresAsCsv(const ScoreLog& log, bool summary, CsvStyle style) {
    ScoresOptions o;
    o.format = summary ? ScoresFormat::CsvSummary : ScoresFormat::Csv;
    o.style = style;
    return Written(log, o);
}

std::string ScoresAsJson(const ScoreLog& log, const std::string& file) {
    ScoresOptions o;
    o.format = ScoresFormat::Json;
    o.title = file;
    return Written(log, o);
}

} // namespace ktool
