// The merge of the two logs. An answers record fits a result when it names that record and
// the same student and test; anything else (a log replaced, records out of order) is counted
// and said, never guessed at.
#include "runs.h"

#include <deque>

#include "files.h"
#include "formats/records.h"
#include "text.h"

namespace ktool {

namespace {

// Abandoned runs held back at most, so that memory stays bounded in any log.
constexpr size_t MaxWaiting = 1000;

bool Fits(const AnswerRun& a, const ScoreRow& r) {
    return !a.abandoned && a.scoreRecord == uint32_t(r.record) && a.student == r.student &&
           a.test == r.test;
}

std::string FileIn(const std::string& folder, const char* name) {
    std::string found = FindDosName(folder, name);
    return found.empty() ? "" : JoinPath(folder, found);
}

} // namespace

std::string ScoreLogIn(const std::string& folder) {
    return FileIn(folder, ScoreLogName);
}

std::string AnswerLogIn(const std::string& folder) {
    return FileIn(folder, AnswerLogName);
}

std::vector<std::string> ClassReading::Notes() const {
    std::vector<std::string> notes;
    if (!answersLog) return notes;
    if (withoutAnswers)
        notes.push_back(Plural(withoutAnswers, "result has", "results have") +
                        " no answers record (no date)");
    if (unmatched)
        notes.push_back(Plural(unmatched, "answers record of a completed run fits",
                               "answers records of completed runs fit") +
                        " no result of the score log; left out");
    if (answers.damaged)
        notes.push_back(
            Plural(answers.damaged, "damaged answers record", "damaged answers records") +
            " skipped");
    if (!since.empty()) notes.push_back(since);
    return notes;
}

bool SinceFilter::Keep(const DateTime* start) {
    if (!on) return true;
    long long& counter = !start ? undated : start->Key() < since.Key() ? earlier : kept;
    counter++;
    return &counter == &kept;
}

std::string SinceFilter::Note(const char* one, const char* many, bool canBeUndated) const {
    std::string note = Plural(kept, one, many) + " since " + since.Date() +
                       "; left out: " + Plural(earlier, "earlier one", "earlier ones");
    if (canBeUndated) note += ", " + Plural(undated, "without a date", "without a date");
    return note;
}

std::string SinceFilter::NoDates(const std::string& folder) {
    return "--since needs the dates of the answers log " + JoinPath(folder, AnswerLogName) +
           ", and there is none";
}

std::vector<std::string> ClassReading::Problems() const {
    std::vector<std::string> all = scoreProblems;
    all.insert(all.end(), answers.problems.begin(), answers.problems.end());
    return all;
}

bool ReadClass(const std::string& scorePath, const std::string& answersPath,
               const std::function<void(const ClassRun&)>& each, ClassReading& reading,
               std::string& error) {
    RecordStream scores(sizeof(ScoreRecord));
    if (!OpenRecordFile(scores, scorePath, error)) {
        error = "cannot read " + scorePath + ": " + error;
        return false;
    }
    AnswerReader answers;
    reading.answersLog = !answersPath.empty();
    if (reading.answersLog && !answers.Open(answersPath, error)) {
        error = "cannot read " + answersPath + ": " + error;
        return false;
    }
    // Abandoned runs wait until the completed run after them shows where they stand: a
    // result with no answers record before that run is taken to come first.
    std::deque<AnswerRun> waiting;
    auto flush = [&] {
        for (const AnswerRun& w : waiting) each({nullptr, &w});
        waiting.clear();
    };
    auto nextCompleted = [&]() -> const AnswerRun* {
        while (const AnswerRun* a = reading.answersLog ? answers.Next() : nullptr) {
            if (!a->abandoned) return a;
            reading.abandoned++;
            if (waiting.size() >= MaxWaiting) flush();
            waiting.push_back(*a);
        }
        return nullptr;
    };
    const AnswerRun* c = nextCompleted();
    long long k = 0;
    while (const uint8_t* bytes = scores.Next()) {
        ScoreRow row = DecodeScoreRecord(bytes, int(++k), reading.scoreProblems);
        while (c && c->scoreRecord < k) {
            reading.unmatched++;
            flush();
            c = nextCompleted();
        }
        const AnswerRun* fit = nullptr;
        if (c && c->scoreRecord == k) {
            flush();
            if (Fits(*c, row))
                fit = c;
            else
                reading.unmatched++;
        }
        if (!fit) reading.withoutAnswers++;
        each({&row, fit});
        if (c && c->scoreRecord == k) c = nextCompleted();
    }
    for (; c; c = nextCompleted()) {
        reading.unmatched++;
        flush();
    }
    flush();
    reading.results = k;
    if (!scores.Error().empty()) reading.scoreProblems.push_back("read error: " + scores.Error());
    if (scores.TailBytes())
        reading.scoreProblems.push_back(PartialScoreTail(scores.TailBytes(), size_t(k)));
    if (reading.answersLog) reading.answers = answers.Reading();
    return true;
}

bool WriteClassScores(const std::string& file, const std::string& answers, SinceFilter& since,
                      ScoresWriter& writer, ClassReading& reading, std::string& error) {
    auto each = [&](const ClassRun& run) {
        if (!run.score) return;
        const DateTime* start = run.answers ? &run.answers->start : nullptr;
        if (since.Keep(start)) writer.Add(*run.score, start);
    };
    if (!ReadClass(file, answers, each, reading, error)) return false;
    if (since.on) reading.since = since.Note("result", "results", true);
    writer.Finish(reading.Notes(), reading.Problems());
    return true;
}

} // namespace ktool
