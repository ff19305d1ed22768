// The teacher's tool's score-log reader fed any bytes, with every report made from it.
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "scorelog.h"
#include "text.h"

// Cuts the input into 62-byte score records and holds the whole-log reader, the in-place view and
// the single-record decoder to the same answers. The rows then have to agree with the summary's
// totals. The table, CSV and JSON writers run last with their results dropped, so they are only
// exercised.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    ktool::ScoreLog log = ktool::ReadScoreLog(bytes);
    // 130 bytes must give 2 rows; this also keeps data + i * 62 inside the input below.
    Check(log.rows.size() == size / 62, "one row per whole record");
    for (size_t i = 0; i < log.rows.size(); i++) {
        const ktool::ScoreRow& row = log.rows[i];
        Check(row.record == int(i + 1), "rows in order");
        // A record read in place reads as the decoder reads it, with nothing to report.
        ktool::ScoreView view;
        // Agreement is asked one way only: a record the view refuses may still decode.
        if (!ktool::ViewScoreRecord(data + i * 62, int(i + 1), view)) continue;
        std::vector<std::string> problems;
        ktool::DecodeScoreRecord(data + i * 62, int(i + 1), problems);
        Check(problems.empty() && row.ascii, "a record read in place has nothing to report");
        Check(view.student == row.student && view.test == row.test &&
                  view.percentText == ktool::Trim(row.percentText) && row.percent &&
                  view.percent == *row.percent,
              "a record read in place reads as the decoder reads it");
    }
    Check(size % 62 == 0 || !log.problems.empty(), "a partial last record is a problem");
    int runs = 0;
    for (const auto& s : ktool::Summarize(log)) runs += s.runs;
    int counted = 0;
    // Adds 1 for a row with a percentage, otherwise 0.
    for (const auto& r : log.rows) counted += r.percent.has_value();
    Check(runs == counted, "the summary counts every record with a percentage");
    ktool::ScoresAsTable(log, "FUZZ");
    ktool::ScoresAsCsv(log, false);
    ktool::ScoresAsCsv(log, true);
    ktool::ScoresAsJson(log, "PLOXE.SCR");
    return 0;
}
