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
    // A line's figures, which every result of it changes; each text as the log writes it (at
    // most 6 characters of a percentage that reads as one), its last bytes of the 8 copied.
    struct Acc {
        double best = -1, last = 0;
        char bestText[8], lastText[8];
        uint32_t runs = 0;
        uint8_t bestLength = 0, lastLength = 0;
    };
    // What a line shows besides: the student as first written (an index of names_) and the
    // test's text.
    struct Shown {
        uint32_t name;
        std::string test;
    };
    struct Name {
        std::string spelling, key; // key: NameKey of the spelling
    };
    // The key of a row's student and test; false for a row made otherwise than from a record
    // whose texts no record can hold.
    static bool KeyOf(const ScoreRow& row, Key& key);
    static void KeyOf(const ScoreRecord& r, Key& key);
    uint32_t Find(const ScoreRow& row);
    uint32_t Find(const Key& key, std::string_view student, std::string_view test);
    // A new line; byKey: key is the row's (not one made for a row told apart by its texts).
    uint32_t Added(const Key& key, std::string_view student, std::string_view test, bool byKey);
    uint32_t NameOf(const Key& key, std::string_view student, bool byKey);
    // Open addressing, at most half full: in each slot a value (0: free) and the hash of 32
    // bits of its item, whose low bits place it; the hash spares a look at most other items.
    class Slots {
      public:
        // The slot whose value same accepts, among those of the hash, or the free one where
        // such a value goes.
        template <class Same> size_t Probe(uint32_t hash, Same same) const;
        uint32_t Value(size_t at) const { return uint32_t(slots_[at]); }
        void Put(size_t at, uint32_t hash, uint32_t value) {
            slots_[at] = uint64_t(hash) << 32 | value;
        }
        void Room(size_t count); // for one more value after count
      private:
        std::vector<uint64_t> slots_ = std::vector<uint64_t>(64);
    };
    void Count(Acc& a, double percent, const char* end, size_t n);
    // Records met before, by their bytes (heads): the name's and the test's fields, their
    // length bytes and all their bytes, the record's first 50; each with its line. A record
    // whose fields are bytes alike with an earlier one's is neither folded nor looked up by
    // its key. Each head keeps the one that followed it last, tried first for the next record:
    // a log runs student by student, or test by test through a class, in an order that
    // repeats.
    struct Head {
        alignas(64) uint8_t bytes[64]; // the record's bytes 0 to 47, then 34 to 49
    };
    // Heads beyond one a line (other spellings, other bytes after a text) at most: the rest
    // go by their keys.
    static constexpr size_t MaxExtraHeads = 4096;
    // The line of a record, from its first 50 bytes, looked up by their hash (the head added
    // when new); the head found is the one that followed the last. The common way of a
    // record read in place is Add's, the rest AddLookedUp's.
    uint32_t LookedUp(const uint8_t* record, std::string_view student, std::string_view test);
    void AddLookedUp(const ScoreView& row);
    // First a head that no record read in place matches: the first record is looked up.
    static std::vector<Head> Sentinel();
    std::vector<Head> heads_ = Sentinel();
    std::vector<uint32_t> headLines_ = std::vector<uint32_t>(1); // of heads_: an index of acc_
    // Of each head, the one that followed it and its line: both known at once, the line's
    // figures are read while the head's bytes are.
    struct Next {
        uint32_t head = 0, line = 0;
    };
    std::vector<Next> next_ = std::vector<Next>(1);
    Slots headSlots_;       // by the bytes' hash: an index of heads_
    uint32_t lastHead_ = 0; // the last record's head, or 0 (the first)
    std::vector<Key> keys_; // of acc_, one for one
    std::vector<Acc> acc_;
    std::vector<Shown> shown_;                         // of acc_, one for one
    Slots keySlots_;                                   // by the key's hash: 1 + an index of acc_
    std::unordered_map<std::string, uint32_t> byText_; // the rest: NameKey, a zero byte, the test
    std::vector<Name> names_;
    std::unordered_map<std::string, uint32_t> spellings_; // by NameKey: an index of names_
    struct FoldedName {
        uint64_t w[5]; // a key's name
        uint32_t name; // an index of names_
    };
    std::vector<FoldedName> foldedNames_;
    Slots folded_; // by the hash of the name's five numbers: 1 + an index of foldedNames_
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
    void PutView(const ScoreView& row, const DateTime* start);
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
