// The score log "PLOXE.SCR" read back: the results in the order written, and a summary.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "csv.h"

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

// One line per student and test, ordered by student and then test: the number of runs and
// the best and last percentages, of the records whose percentage reads as one.
struct ScoreSummary {
    std::string student, test;
    int runs;
    std::string best, last; // as the log writes them, trimmed
    double bestValue, lastValue;
};
std::vector<ScoreSummary> Summarize(const ScoreLog& log);

std::string ScoresAsTable(const ScoreLog& log, const std::string& title);
std::string ScoresAsCsv(const ScoreLog& log, bool summary, CsvStyle style = PlainCsv);
std::string ScoresAsJson(const ScoreLog& log, const std::string& file);

} // namespace ktool
