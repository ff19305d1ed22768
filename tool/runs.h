// A class folder's runs: the score log and the answers log read side by side. A result is
// joined with the answers record that names it, when that record can only be its own: the same
// student and test, the percentage that its answers give, and a record number of the score log
// as it is now. The runs come in the order of the score log, each run left early before the
// first result whose run started after it.
#pragma once

#include <climits>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "answers.h"
#include "scorelog.h"

namespace ktool {

// A completed run has its score row and, where the answers log has it, its answers; a run
// left early (Esc, the program ended, its result not stored, never finished) has its answers
// only.
struct ClassRun {
    const ScoreRow* score = nullptr;
    const AnswerRun* answers = nullptr;
    const struct RunBrief* brief = nullptr; // with answers: what a list of results shows of it
    // Instead of score, from a join asked for views: a result whose record has the common
    // form, read in place.
    const ScoreView* view = nullptr;
    // With whole answers: the run's answers record as judged where it lies, valid until the
    // next run (with views, the run's answers are not decoded: the brief says what it holds).
    const AnswerRecord* record = nullptr;
};

// How a run left early ended, in words: "Esc at question 5 of 10", "Ctrl+C at the rating:
// 20.00, not stored", "terminal closed at question 2 of 10", "result not stored: drive not
// ready", "started 10:02, never finished"; "" for a completed run.
std::string EndingText(const AnswerRun& run);

// How a run ended, in six bytes, for the many runs a report keeps.
struct RunEnd {
    uint8_t status = RunCompleted, ending = EndNone, signalNo = 0, endedAt = AtNone;
    uint16_t storeCode = 0;
    static RunEnd Of(const AnswerRun& run);
    static RunEnd Of(const AnswerRecord& record); // a sound record's, as FillRunEnding reads it
};
// The words of a run that ended so, with the questions it showed and had right of the test's,
// and the hour and minute it started.
std::string EndingText(const RunEnd& how, int shown, int questions, int right, int startHour,
                       int startMinute);

// Runs left early, counted by how they ended.
struct LeftEarlyCounts {
    long long all = 0, abandoned = 0, breakKey = 0, signalled = 0, terminalGone = 0, notStored = 0,
              unfinished = 0;
    void Add(const AnswerRun& run); // a run left early
    void Add(const RunEnd& how);
    // "3 runs left early (1 with Esc, 2 by Ctrl+C)", or "" for none.
    std::string Line() const;
};

// What a list of results shows of a run's answers record, kept from the one pass over the
// answers log (with whole answers, of the record as read again): its start, student and test,
// and how a run left early ended.
struct RunBrief {
    DateTime start;
    std::string_view student, test;
    RunEnd how;
    int shown = 0, questions = 0, right = 0;
    std::string Ending() const; // EndingText of the run
};

struct ClassReading {
    bool answersLog = false;      // the folder has one
    long long results = 0;        // whole score records
    long long withoutAnswers = 0; // results with no answers record
    long long unmatched = 0;      // answers records of completed runs that fit no result
    long long earlierLog = 0;     // of those, the ones of an earlier score log
    LeftEarlyCounts leftEarly;    // over the whole answers log
    LogReading answers;
    std::vector<std::string> scoreProblems;
    std::string since; // what a filter by date left out, as SinceFilter::Note says it
    // WriteClassScores: the latest runs left early, "2026-05-06 10:00  Anna  VOCAB  Esc at
    // question 5 of 10", in the order of the logs.
    std::vector<std::string> leftEarlyLines;
    long long leftEarlyKept = 0; // WriteClassScores: the runs left early the filter kept
    // Lines for a person: results without answers, records that fit none, damage skipped.
    std::vector<std::string> Notes() const;
    // Those of a list of results: Notes() and the runs left early, none of them a result.
    std::vector<std::string> ScoresNotes() const;
    std::vector<std::string> Problems() const; // the score log's, then the answers log's
};

// Runs started on a day or later. Those started earlier and those without a date are left
// out and counted, so that a note can say what the figures leave out.
struct SinceFilter {
    bool on = false;
    DateTime since;
    long long kept = 0, earlier = 0, undated = 0;
    // Whether a run that started at start (null: no date known) is kept; counts it.
    bool Keep(const DateTime* start);
    // "3 results since 2026-09-01; left out: 1 earlier one, 0 without a date"; the undated
    // are named only where a run can have no date.
    std::string Note(const char* one, const char* many, bool canBeUndated) const;
    // Why a folder without an answers log cannot be filtered by date, said of option.
    static std::string NoDates(const std::string& folder, const char* option = "--since");
};

// The files of a class folder, found as the program finds them (letter case aside); empty
// when there is none.
std::string ScoreLogIn(const std::string& folder);
std::string AnswerLogIn(const std::string& folder);

// Room for many records at once: from 2 MB on, in pages of 2 MB where the system gives them.
// Each page of fresh memory costs a fault when first touched, and a big log's claims in pages
// of 4 KB cost about as much as reading the log.
void* BigRoomAllocate(size_t bytes);
void BigRoomFree(void* room, size_t bytes);
template <class T> struct BigRoom {
    using value_type = T;
    BigRoom() = default;
    template <class U> BigRoom(const BigRoom<U>&) {}
    T* allocate(size_t n) { return static_cast<T*>(BigRoomAllocate(n * sizeof(T))); }
    void deallocate(T* room, size_t n) { BigRoomFree(room, n * sizeof(T)); }
    template <class U> bool operator==(const BigRoom<U>&) const { return true; }
};

// The runs of a class folder one at a time: the score log streamed, the answers log read
// once beforehand for what the join needs. With whole answers, each run's answers record is
// looked at again where it lies (in pieces of many records) for its answers; without, a run
// carries its brief only. With views, a result whose record has the common form comes as a
// view of its bytes rather than a row (see ScoreView).
class ClassJoin {
  public:
    ClassJoin(ClassReading& reading, bool wholeAnswers, bool views = false);
    ~ClassJoin();
    ClassJoin(const ClassJoin&) = delete;
    ClassJoin& operator=(const ClassJoin&) = delete;
    // False when a file cannot be read (error says which and why).
    bool Open(const std::string& scorePath, const std::string& answersPath, std::string& error);
    const ClassRun* Next(); // null after the last run
    // Next, but a result that no answers record can join and whose record has the common form
    // goes to plain (its view) instead of coming back, when no run left early waits before
    // it: a list of results spends little on the many without answers. The order is Next's.
    template <class Plain> const ClassRun* Next(Plain&& plain);
    // An answers record as the join keeps it from the one pass: the result it names and when
    // that was stored (a completed run), where it lies, its student and test (an index into
    // the names seen), its start and how far it got.
    struct Seen {
        uint32_t number = 0, order = 0, index = 0, names = 0;
        uint16_t year = 0;
        uint8_t month = 0, day = 0, hour = 0, minute = 0, second = 0;
        uint8_t shown = 0, questions = 0, right = 0;
        RunEnd how;
    };
    struct Names;

  private:
    // What the join keeps of a sound record; names: the pair its names likely are, or NoNames.
    static constexpr uint32_t NoNames = UINT32_MAX;
    Seen SeenOf(const AnswerRecord& record, long long number, uint32_t names);
    bool Fits(const Seen& seen, const ScoreRecord& record, std::string_view student,
              std::string_view test, std::string_view percentText);
    const ClassRun* Result();
    const ClassRun* Took(const uint8_t* bytes); // Next with the score log's next record (or null)
    const ClassRun* LeftEarly();                // the next run left early before flushTo_, or null
    const AnswerRecord* Whole(uint32_t index);
    const RunBrief* Brief(const Seen& seen, RunBrief& brief) const;
    void Joined(ClassRun& out);
    void Finish();
    ClassReading& reading_;
    bool whole_, views_;
    RecordStream scores_;
    std::vector<Seen, BigRoom<Seen>> claims_, leftEarly_;
    std::unique_ptr<Names> names_;
    int fd_ = -1;
    std::string window_; // records of the answers log read again, from windowFrom_
    long long windowFrom_ = -1, windowRecords_ = 0;
    // The joined result's record: in the window, or copied to held_ before the window moves.
    const AnswerRecord* joinedRecord_ = nullptr;
    long long joinedNumber_ = 0;
    std::unique_ptr<AnswerRecord> held_;
    AnswerRun run_, left_; // a joined result's, a run left early's
    RunBrief brief_, leftBrief_;
    Seen now_; // with whole answers: a claim as its record is now
    ScoreRow row_;
    ScoreView view_;
    bool inPlace_ = false; // the result is view_, not row_
    ClassRun out_;
    long long k_ = 0, joined_ = 0, flushTo_ = -1;
    size_t nextLeft_ = 0, nextClaim_ = 0;
    // The index of the next run left early and the number the next claim names, LLONG_MAX
    // past the last: one compare per result sends it past both.
    long long leftAt_ = LLONG_MAX, claimAt_ = LLONG_MAX;
    void Advanced(); // sets leftAt_ and claimAt_ after nextLeft_ or nextClaim_ moved
    bool pending_ = false, done_ = false;
};

template <class Plain> const ClassRun* ClassJoin::Next(Plain&& plain) {
    if (!views_ || done_ || pending_ || leftAt_ < flushTo_) return Next();
    while (claimAt_ <= k_) { // claims of results already past
        nextClaim_++;
        Advanced();
    }
    // No claim names a result before claimAt_: those go to plain until one has another form.
    long long k = k_;
    const uint8_t* bytes = nullptr;
    while (k + 1 < claimAt_) {
        bytes = scores_.Next();
        if (!bytes || !ViewScoreRecord(bytes, int(k + 1), view_)) break;
        k++;
        plain(static_cast<const ScoreView&>(view_));
        bytes = nullptr;
    }
    reading_.withoutAnswers += k - k_;
    k_ = k;
    return bytes || k + 1 < claimAt_ ? Took(bytes) : Next();
}

// Reads scorePath and, unless answersPath is empty, answersPath, calling each for every run.
// False when a file cannot be read (error says which and why).
template <class Each>
bool ForEachRun(const std::string& scorePath, const std::string& answersPath, bool wholeAnswers,
                Each&& each, ClassReading& reading, std::string& error) {
    ClassJoin join(reading, wholeAnswers);
    if (!join.Open(scorePath, answersPath, error)) return false;
    while (const ClassRun* run = join.Next()) each(*run);
    return true;
}
// The same with whole answers, through a function.
bool ReadClass(const std::string& scorePath, const std::string& answersPath,
               const std::function<void(const ClassRun&)>& each, ClassReading& reading,
               std::string& error);

constexpr size_t MaxLeftEarlyLines = 200;

// The results of a score log (with their dates from answers, unless that is empty) through
// writer, only those that since keeps; the notes then say what was left out. False when a
// log cannot be read.
bool WriteClassScores(const std::string& file, const std::string& answers, SinceFilter& since,
                      ScoresWriter& writer, ClassReading& reading, std::string& error);

} // namespace ktool
