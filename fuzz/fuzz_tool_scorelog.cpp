// The teacher's tool's score-log reader fed any bytes, with every report made from it.
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "scorelog.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    ktool::ScoreLog log = ktool::ReadScoreLog(bytes);
    Check(log.rows.size() == size / 62, "one row per whole record");
    for (size_t i = 0; i < log.rows.size(); i++)
        Check(log.rows[i].record == int(i + 1), "rows in order");
    Check(size % 62 == 0 || !log.problems.empty(), "a partial last record is a problem");
    int runs = 0;
    for (const auto& s : ktool::Summarize(log)) runs += s.runs;
    int counted = 0;
    for (const auto& r : log.rows) counted += r.percent.has_value();
    Check(runs == counted, "the summary counts every record with a percentage");
    ktool::ScoresAsTable(log, "FUZZ");
    ktool::ScoresAsCsv(log, false);
    ktool::ScoresAsCsv(log, true);
    ktool::ScoresAsJson(log, "PLOXE.SCR");
    return 0;
}
