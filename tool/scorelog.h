// The score log "PLOXE.SCR" read back: the results in the order written, and a summary.
#pragma once

#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "answers.h"
#include "csv.h"
#include "formats/records.h"

namespace ktool {

struct ScoreRow {
    int record; // counted from 1
    std::string student, test, kind, percentText;
    std::optional<double> percent; // none when the text is no percentage
};

struct ScoreLog {
    std::vector<ScoreRow> rows;
    std::vector<std::string> problems; // a partial last record, damaged fields
};

ScoreLog ReadScoreLog(std::string_view bytes);

// "" when bytes have the shape of a score log (one of its first records holds the kind
// "TST*", or a lone partial record starts with the student name's length byte 40);
// otherwise what they look like instead: "it looks like a test file of 3 questions ...".
std::string NotAScoreLog(std::string_view bytes);
// One record (62 bytes) decoded; what is wrong with it goes to problems.
ScoreRow DecodeScoreRecord(const uint8_t* bytes, int record, std::vector<std::string>& problems);
// The problem of a partial last record of rest bytes after whole records.
std::string PartialScoreTail(size_t rest, size_t whole);

// The form in which names count as the same student: letter case and surrounding spaces
// left out.
std::string NameKey(std::string_view name);
void AppendNameKey(std::string& to, std::string_view name);

// One line per student and test, ordered by student and then test: the number of runs and
// the best and last percentages, of the records whose percentage reads as one. Names alike
// but for letter case and surrounding spaces are one student, shown as first written.
struct ScoreSummary {
    std::string student, test;
    int runs;
    std::string best, last; // as the log writes them, trimmed
    double bestValue, lastValue;
};
std::vector<ScoreSummary> Summarize(const ScoreLog& log);

// The summary built one result at a time: memory grows with students and tests only.
class ScoreSummarizer {
  public:
    void Add(const ScoreRow& row);
    std::vector<ScoreSummary> Lines() const;

  private:
    struct Acc {
        std::string student, test; // the student as first written
        int runs = 0;
        double best = -1, last = 0;
        std::string bestText, lastText;
    };
    std::unordered_map<std::string, Acc> acc_; // by NameKey, a zero byte, the test
    std::unordered_map<std::string, std::string> spellings_; // by NameKey: as first written
    std::string key_;
};

// The scores command's output, written as the results come: a table, CSV (the results or
// the summary) or JSON. With dates, every result carries its run's start (empty when the
// answers log has none for it). Notes (counts of what was left out or has no date) go into
// the table and the JSON; problems into the JSON.
enum class ScoresFormat { Table, Csv, CsvSummary, Json };
struct ScoresOptions {
    ScoresFormat format = ScoresFormat::Table;
    CsvStyle style = PlainCsv;
    std::string title;   // the log's name
    long long total = 0; // results in the log, for the table's first line
    bool dates = false;
    size_t width = 80; // of the terminal the table goes to: long names are cut to fit
};
class ScoresWriter {
  public:
    ScoresWriter(std::ostream& out, ScoresOptions options);
    void Add(const ScoreRow& row, const DateTime* start);
    void Finish(const std::vector<std::string>& notes, const std::vector<std::string>& problems);

  private:
    void Flush(bool always);
    std::ostream& out_;
    ScoresOptions opt_;
    std::string buf_;
    CsvWriter csv_;
    ScoreSummarizer summary_;
    long long shown_ = 0;
    size_t nameWidth_ = 0; // the table's student column
    std::string line_;
};

// The score log a call names: a folder's PLOXE.SCR (found as the program finds it) or a file
// given by name, checked to have the shape of one from its first records. "" with the
// message when there is none or it is no score log; folder gets the log's folder.
std::string LocateScoreLog(const std::string& given, std::string& folder, std::string& problem);

std::string ScoresAsTable(const ScoreLog& log, const std::string& title, size_t width = 80);
std::string ScoresAsCsv(const ScoreLog& log, bool summary, CsvStyle style = PlainCsv);
std::string ScoresAsJson(const ScoreLog& log, const std::string& file);

} // namespace ktool
