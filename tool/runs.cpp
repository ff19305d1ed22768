// The merge of the two logs. An answers record fits a result when it names that record and
// the same student and test; anything else (a log replaced, records out of order) is counted
// and said, never guessed at.
#include "runs.h"

#include "files.h"

namespace ktool {

namespace {

std::string Count(long long n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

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
        notes.push_back(Count(withoutAnswers, "result has", "results have") +
                        " no answers record (no date)");
    if (unmatched)
        notes.push_back(Count(unmatched, "answers record of a completed run fits",
                              "answers records of completed runs fit") +
                        " no result of the score log; left out");
    if (answers.damaged)
        notes.push_back(
            Count(answers.damaged, "damaged answers record", "damaged answers records") +
            " skipped");
    return notes;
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
    if (!scores.Open(scorePath, error)) {
        error = "cannot read " + scorePath + ": " + error;
        return false;
    }
    AnswerReader answers;
    reading.answersLog = !answersPath.empty();
    if (reading.answersLog && !answers.Open(answersPath, error)) {
        error = "cannot read " + answersPath + ": " + error;
        return false;
    }
    const AnswerRun* a = reading.answersLog ? answers.Next() : nullptr;
    // Abandoned runs and records for earlier results come first; a record naming an
    // earlier result than one already passed fits none.
    auto drainBefore = [&](long long record) {
        while (a && (a->abandoned || a->scoreRecord < record)) {
            if (a->abandoned) {
                reading.abandoned++;
                each({nullptr, a});
            } else {
                reading.unmatched++;
            }
            a = answers.Next();
        }
    };
    long long k = 0;
    while (const uint8_t* bytes = scores.Next()) {
        ScoreRow row = DecodeScoreRecord(bytes, int(++k), reading.scoreProblems);
        drainBefore(k);
        const AnswerRun* fit = nullptr;
        if (a && a->scoreRecord == k) {
            if (Fits(*a, row))
                fit = a;
            else
                reading.unmatched++;
        }
        if (!fit) reading.withoutAnswers++;
        each({&row, fit});
        if (a && a->scoreRecord == k) a = answers.Next();
    }
    reading.results = k;
    if (!scores.Error().empty()) reading.scoreProblems.push_back("read error: " + scores.Error());
    if (scores.TailBytes())
        reading.scoreProblems.push_back(PartialScoreTail(scores.TailBytes(), size_t(k)));
    drainBefore(1LL << 40);
    if (reading.answersLog) reading.answers = answers.Reading();
    return true;
}

} // namespace ktool
