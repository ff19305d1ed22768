// The score log "PLOXE.SCR" read back: the results in the order written, and a summary.
#pragma once

#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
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
    int record = 0; // counted from 1
    std::string student, test, kind, percentText;
    std::optional<double> percent; // none when the text is no percentage
    // The record's bytes as read, for what is judged on them in place (the summary's key);
    // all zero in a row made otherwise, which is then keyed on its texts.
    ScoreRecord raw{};
    bool ascii = false; // student, test and percentage printable ASCII: a column a byte
};

// A record as the program writes it, read where it lies: the lengths within their fields, the
// kind "TST*", texts of printable ASCII and a percentage that reads as one. Its texts are
// views of the record's bytes (the padding off their ends), valid while those bytes are.
struct ScoreView {
    int record = 0;                              // counted from 1
    std::string_view student, test, percentText; // percentText trimmed
    double percent = 0;
    const ScoreRecord* raw = nullptr;
};
// True, with view filled, for a record of that form, which has nothing to report and reads as
// DecodeScoreRecord reads it; false for any other record (view then undefined).
bool ViewScoreRecord(const uint8_t* bytes, int record, ScoreView& view);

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
// The same into row, whose texts keep their room: a reader of many records allocates nothing.
void DecodeScoreRecord(const uint8_t* bytes, int record, ScoreRow& row,
                       std::vector<std::string>& problems);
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
    void Add(const ScoreView& row);
    std::vector<ScoreSummary> Lines() const;

  private:
    // A student and a test as the summary tells them apart, from the record's bytes: the
    // name with letter case and surrounding spaces left out, the test as written (code 0,
    // shown as a space, counting as one); both padded with zeros, as numbers of eight bytes
    // (five of the name, one of the test). Neither text holds a zero byte, so the padding
    // tells where each ends.
    struct Key {
        uint64_t w[6];
        bool operator==(const Key&) const = default;
    };
    struct Acc {
        std::string student, test; // the student as first written
        int runs = 0;
        double best = -1, last = 0;
        char bestText[8], lastText[8]; // a percentage that reads as one: at most 6 characters
        uint8_t bestLength = 0, lastLength = 0;
    };
    // The key of a row's student and test; false for a row made otherwise than from a record
    // whose texts no record can hold.
    static bool KeyOf(const ScoreRow& row, Key& key);
    static void KeyOf(const ScoreRecord& r, Key& key);
    Acc& Find(const ScoreRow& row);
    Acc& Find(const Key& key, std::string_view student, std::string_view test);
    Acc& Added(const Key& key, std::string_view student, std::string_view test, size_t slot);
    void Count(Acc& a, double percent, std::string_view text);
    // Records met before, by their bytes: the name's field (its length byte and 40 bytes)
    // and the test's, each numbered as first met, and the line found for a pair of those
    // numbers kept in a table of them. A record whose name and test are bytes alike with an
    // earlier one's is neither folded nor looked up by its key; few tables, all small.
    struct RawName {
        uint64_t w[5];
        uint32_t number = 0; // 1 + the number, or 0 for a free slot
        uint8_t len;
    };
    struct RawTest {
        uint64_t w;
        uint32_t number = 0;
        uint8_t len;
    };
    static constexpr size_t MaxRawNames = 4096, MaxRawTests = 64; // the rest: by their keys
    // The number of the record's name or test, given now if new; -1 when the table is full.
    int RawNameOf(const ScoreRecord& r);
    int RawTestOf(const ScoreRecord& r);
    std::vector<RawName> rawNames_; // open addressing by the bytes' hash, at most half full
    std::vector<RawTest> rawTests_;
    uint32_t rawNameCount_ = 0, rawTestCount_ = 0;
    std::vector<uint32_t> pairs_; // [name * MaxRawTests + test]: 1 + an index of acc_, or 0
    std::vector<Key> keys_;       // of acc_, one for one
    std::vector<Acc> acc_;
    std::vector<uint32_t> slots_; // open addressing by the key's hash: 1 + an index of acc_, or 0
    std::unordered_map<std::string, uint32_t> byText_; // the rest: NameKey, a zero byte, the test
    std::unordered_map<std::string, std::string> spellings_; // by NameKey: as first written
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
    void Add(const ScoreView& row, const DateTime* start); // the same, of a record in place
    void Finish(const std::vector<std::string>& notes, const std::vector<std::string>& problems);

  private:
    struct Fields;
    template <class Row> void Put(const Row& row, const Fields& fields, const DateTime* start);
    void Write(const Fields& row, const DateTime* start); // CSV or JSON
    void Flush(bool always);
    void Drain();
    void Header();
    void TableLine(const ScoreRow& row, const DateTime* start);
    void TableLine(const ScoreView& row, const DateTime* start);
    bool CsvLine(const ScoreView& row, const DateTime* start);
    bool JsonLine(const ScoreView& row, const DateTime* start);
    void TakeCsv();
    char* Room(size_t n);
    void Emit(std::string_view text);
    size_t Number(int record);
    void CountOn();
    std::ostream& out_;
    ScoresOptions opt_;
    std::string buf_; // all but the table's lines
    CsvWriter csv_;
    ScoreSummarizer summary_;
    long long shown_ = 0;
    size_t nameWidth_ = 0; // the table's student column
    // The table's lines, after what buf_ holds: room for a piece of them and one line more.
    std::unique_ptr<char[]> lines_;
    size_t used_ = 0;
    bool plainLines_ = true;  // lines_ holds lines of records in place only: no byte to escape
    bool csvInPlace_ = false; // the style lets a CSV row of a record in place be put so
    // The last record number put, as text right-aligned at the middle of spaces: the next is
    // counted on in place.
    char number_[32];
    int numberOf_ = -1;
    size_t digits_ = 0;
};

// The score log a call names: a folder's PLOXE.SCR (found as the program finds it) or a file
// given by name, checked to have the shape of one from its first records. "" with the
// message when there is none or it is no score log; folder gets the log's folder.
std::string LocateScoreLog(const std::string& given, std::string& folder, std::string& problem);

std::string ScoresAsTable(const ScoreLog& log, const std::string& title, size_t width = 80);
std::string ScoresAsCsv(const ScoreLog& log, bool summary, CsvStyle style = PlainCsv);
std::string ScoresAsJson(const ScoreLog& log, const std::string& file);

} // namespace ktool
