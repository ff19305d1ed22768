// Which questions a class gets wrong: every answer of the answers log counted per test and
// question, the questions matched with the test file as it stands now.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "answers.h"
#include "csv.h"
#include "formats/records.h"

namespace ktool {

// One question's figures.
struct QuestionLine {
    std::string test;
    int question = 0;    // its record number in the test file
    std::string text;    // empty for a version of the file that is gone
    long long asked = 0; // answers given (a run left at this question gave none)
    long long right = 0;
    int topWrong = 0; // the wrong choice chosen most often, 0 for none
    std::string topWrongText;
    long long topWrongCount = 0;
    double medianSeconds = -1;            // -1 when never answered
    int rightChoice = 0;                  // 1 to 4; 0 when no run shows it
    std::array<long long, 5> chosen{};    // answers per choice 1 to 4 (index 0 unused)
    std::array<std::string, 4> choices;   // their texts; empty for a version that is gone
    double facility = -1;                 // share right in the students' first runs
    std::optional<double> discrimination; // where enough students took the test
    std::vector<std::string> flags;       // "negative discrimination", "choice 3 never taken"
    double PercentRight() const { return asked ? 100.0 * double(right) / double(asked) : -1; }
};

// A test's figures over each student's first completed run of it: the number right out of
// the questions, and how consistently the questions measure the same thing (KR-20, which
// for questions scored right or wrong is Cronbach's alpha, with its standard error of
// measurement). Spread and reliability are given only where enough students took the test.
struct TestFigures {
    long long students = 0;
    int questions = 0;
    bool enough = false;
    double mean = -1;
    std::optional<double> sd, kr20, sem;
};

// The fewest students whose first runs give a test its spread, reliability and each
// question's discrimination: below that they would mostly show chance.
constexpr long long StudentsForAnalysis = 20;
// A question whose discrimination is below this is flagged: it hardly tells the students
// who know the words from those who do not.
constexpr double LowDiscrimination = 0.1;

// The figures of one test: the version in the folder now, or another one seen in the log.
struct TestQuestions {
    std::string test;
    bool current = false; // the questions of the test file as it stands
    TestVersion version;
    long long runs = 0, abandoned = 0; // all runs, and of them those left early
    TestFigures figures;
    std::vector<QuestionLine> lines; // hardest first
    std::string kept;                // another version's copy that make kept, its questions' source
    std::string changes;             // what differs from the file now: "question 4 differs ..."
    long long Completed() const { return runs - abandoned; }
};

struct QuestionsReport {
    std::vector<TestQuestions> tests; // by test name; each test's current version first
    std::vector<std::string> notes;   // versions counted apart, test files missing
};

// Counts answers run by run. Memory is bounded whatever the log holds: each question's
// answer times go into a fixed set of bins, and besides the version of each test file in the
// folder now, only the first versions seen of a test are counted apart (OthersPerTest of a
// test, OthersInAll in all); the runs of the rest are counted in a note.
class QuestionTally {
  public:
    static constexpr int OthersPerTest = 5;
    static constexpr int OthersInAll = 16;
    // folder: where the test files are, whose versions are always counted apart; "" for
    // none (then the first versions seen are).
    explicit QuestionTally(std::string folder = {}) : folder_(std::move(folder)) {}
    // firstCompleted: the student's first completed run of the test, the run the item
    // analysis takes from each student.
    void Add(const AnswerRun& run, bool firstCompleted);
    // The same from a sound record as read, whose test name test is as AnswerRun gives it.
    void Add(const AnswerRecord& record, const std::string& test, bool firstCompleted);
    // The figures, with texts from the test files in folder.
    QuestionsReport Report(const std::string& folder) const;

    // Answer times below this, in hundredths, where nearly all fall, have a bin each in the
    // version's block, question after question: an answer is counted there without a look at
    // the question's own bins.
    static constexpr uint32_t FastBins = 2000;
    static constexpr uint32_t FastMs = FastBins * 10 - 5; // the first time not in them
    // A question's room of bins: a byte each, and a cache line more than a power of two, so
    // that the bins of different questions lie at different places of the processor's pages
    // (a count at one place of a page waits less for the stores to others).
    static constexpr size_t FastStride = 2048 + 64;

  private:
    // An answer's first four bytes (its question, key, mark and the low byte of its time) read
    // as one little-endian word. Of a sound record's answers (question 1 to 50, key '1' to '4',
    // mark 0 or 1), ChoiceBits keep the question, the key's low three bits (1 to 4) and the
    // mark, each answer's own; MarkBits the question and the mark, where those three bits are
    // 0, as no answer's are.
    static constexpr uint32_t ChoiceBits = 0x107FF, MarkBits = 0x100FF;
    // A version's counts, at addresses made of each answer's own bytes, so that an answer takes
    // two increments and a store: the times below FastBins, a byte a bin (each time a byte
    // comes round to 0, its 256 are carried into carries), and by question, key and mark (at
    // the word's ChoiceBits), among them the last answer's word of each question by its mark
    // (at its MarkBits: the key of the last right one is the question's right choice where no
    // test file tells).
    struct Counts {
        uint8_t fast[51][FastStride];
        uint32_t carries[51][FastBins];
        bool carried[51]; // whether the question's carries were counted in: else their pages
                          // are never read, and take no memory
        uint64_t byChoice[ChoiceBits + 1];
        uint64_t Fast(size_t q, uint32_t bin) const {
            return fast[q][bin] + (carried[q] ? 256u * uint64_t(carries[q][bin]) : 0);
        }
    };
    // The block is mapped from the system on its own: its pages are zero until counted in,
    // and take no memory before, however the heap was used before it.
    struct UnmapCounts {
        void operator()(Counts* counts) const;
    };
    struct Version {
        Version();
        long long runs = 0, abandoned = 0;
        std::unique_ptr<Counts, UnmapCounts> counts;
        // Answer times from FastBins on, per question: a count per time bin (TimeBin), as many
        // bins as the longest needs (those below FastBins unused).
        std::array<std::vector<uint32_t>, 51> longBins;
        std::vector<uint64_t> firsts; // per student, bit q-1 set where question q was right
    };
    // A test with a version counted apart.
    struct Seen {
        std::optional<TestVersion> file; // its test file's version in the folder
        int others = 0;                  // versions counted apart that are not the file's
        long long runsLeft = 0;          // runs of further versions, not counted apart
        std::vector<TestEntry> entries;  // its test file's questions, as read then
    };
    using Key = std::tuple<std::string, uint32_t, uint32_t>; // test, size, CRC
    // The versions counted so far, found by a hash of their key: a run's version is looked
    // up without a key of its own being made.
    struct Slot {
        uint64_t hash = 0;
        const Key* key = nullptr; // in versions_; null for an empty slot
        Version* version = nullptr;
    };
    // Whether a version not yet counted gets its own figures; counts the run when not.
    bool Admit(const std::string& test, TestVersion version);
    // The figures of a run's version, or null when it is not counted apart.
    Version* Find(const std::string& test, uint32_t size, uint32_t crc);
    void Remember(uint64_t hash, const Key& key, Version& version);
    void CountRun(Version& v, bool leftEarly, bool firstCompleted, uint64_t rights);
    // The version of the test's file in folder_ (none without one), its questions into entries.
    std::optional<TestVersion> FileVersion(const std::string& test,
                                           std::vector<TestEntry>& entries) const;
    static long long ChoiceCount(const Counts& c, int q, uint32_t key, uint32_t right);
    static bool Answered(const Counts& c, int q); // whether question q has an answer
    static QuestionLine LineOf(const std::string& test, int q, const Version& v,
                               const std::vector<TestEntry>& shown);
    static TestQuestions QuestionsOf(const std::string& folder, const std::string& test,
                                     TestVersion version, const Version& v, bool haveFile,
                                     TestVersion now, const std::vector<TestEntry>& entries);
    void NoteVersionsLeftOut(QuestionsReport& report) const;

    std::string folder_;
    std::map<Key, Version> versions_;
    std::vector<Slot> slots_; // a power of two of them, at most half used
    size_t slotsUsed_ = 0;
    Slot last_; // the version found last
    // The test name, size and CRC fields of the record counted last, and its version (null
    // when none): the next record with the same fields is of the same version.
    uint8_t lastFields_[17] = {};
    Version* lastVersion_ = nullptr;
    std::map<std::string, Seen> tests_;
    int others_ = 0;         // versions counted apart that are not their file's
    long long runsLeft_ = 0; // runs of tests with no version counted apart
};

struct SinceFilter;

// Runs started on a day or earlier, beside SinceFilter: the later ones and (where no
// SinceFilter counts them) those without a date are left out and counted.
struct UntilFilter {
    bool on = false;
    DateTime until;
    long long kept = 0, later = 0, undated = 0;
    bool Keep(const DateTime* start);
    // "3 runs until 2026-09-30; left out: 1 later one"
    std::string Note(const char* one, const char* many, bool canBeUndated) const;
};

// What --since and --until left out, as one note: SinceFilter's alone, UntilFilter's alone,
// or "1 run from 2026-05-01 to 2026-05-31; left out: 0 earlier ones, 1 later one".
std::string DatesNote(const SinceFilter& since, const UntilFilter& until, const char* one,
                      const char* many, bool canBeUndated);

struct OptionSpec;
struct Call;
// --until for the commands that take it, and its reading (false for a date that is none).
OptionSpec UntilOption();
bool ReadUntil(const Call& call, UntilFilter& until);
extern const char* const UntilProblem;

// The figures of the answers log file of folder: every run, or those of test only (a name
// without .TST, "" for all) and of them those that since and until keep, which the notes then
// say. False with error when the log cannot be read; reading says what was skipped.
bool TallyAnswerLog(const std::string& file, const std::string& folder, const std::string& test,
                    SinceFilter& since, UntilFilter& until, QuestionsReport& report,
                    LogReading& reading, std::string& error);

// "hardest first": the lowest share right first, questions never answered last.
void SortHardestFirst(std::vector<QuestionLine>& lines);

// The table for a terminal width characters wide: texts too long for their column are cut
// (ending in CutMark), never wrapped.
std::string QuestionsAsTable(const QuestionsReport& report, size_t width = 80);
std::string QuestionsAsCsv(const QuestionsReport& report, CsvStyle style);
std::string QuestionsAsJson(const QuestionsReport& report, const std::string& folder);

// Number texts shared by the outputs: "66.7", "" for none.
std::string OneDecimal(double value);
// The sentence on a test's figures: "First completed runs of 30 students: mean 6.20 of 10
// right, ...", or what is missing for them.
std::string FiguresText(const TestFigures& figures);
// "0.712", "" for none.
std::string ThreeDecimals(std::optional<double> value);

// The item analysis of right/wrong answers: rows are students, bit q-1 of a row set where
// question q was right. Fills each line's facility and (with enough students)
// discrimination, the corrected item-total correlation, indexed by question number - 1.
TestFigures AnalyseItems(const std::vector<uint64_t>& rows, int questions,
                         std::vector<QuestionLine*>& byQuestion);
// The flags of a question that the item analysis finds weak: one that tells the students
// apart the wrong way or hardly at all, or a choice that nobody takes (with enough runs).
void FlagWeakQuestion(QuestionLine& line, const TestFigures& figures);

// "543 bytes, CRC-32 164AB84B"
std::string VersionText(const TestVersion& version);

} // namespace ktool
