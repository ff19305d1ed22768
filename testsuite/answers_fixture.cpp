// Class folders for the tool's tests.
#include "answers_fixture.h"

#include <cstdio>
#include <cstring>
#include <fstream>

#include "formats/records.h"
#include "testfile.h"
#include "text.h"

namespace {
// Builds score records, test files and answers records as raw bytes in memory, which Save then
// writes to a folder. Test registers a test file's bytes, and Run looks them up to turn a list of
// answers into an AnswerRun, so a test must be registered before a run names it. Completed,
// Abandoned and LeftEarly set how that run ended and append it to answerLog. A completed run adds
// its score record first, because its answers record carries that record's number.
template <int N> void Put(CountedStr<N>& s, const std::string& text) {
    s.Set(reinterpret_cast<const uint8_t*>(text.data()), int(text.size()));
}
} // namespace

std::string ScoreRecordBytes(const std::string& student, const std::string& test,
                             const std::string& percent) {
    ScoreRecord r;
    std::memset(&r, 0, sizeof r);
    std::vector<ktool::TextFault> faults;
    std::string padded = ktool::Utf8ToCp437(student, faults);
    // Padded after the conversion because the 40 counts code page 437 bytes: an accented letter
    // can take two bytes in UTF-8 but one here. A longer name is cut to 40.
    padded.resize(40, ' ');
    Put(r.StudentName, padded);
    Put(r.TestName, ktool::Utf8ToCp437(test, faults));
    Put(r.Kind, "TST*");
    Put(r.Percent, percent);
    return std::string(reinterpret_cast<const char*>(&r), sizeof r);
}

std::string TestBytes(int n) {
    std::vector<TestEntry> entries(static_cast<size_t>(n));
    for (int k = 1; k <= n; k++) {
        TestEntry& e = entries[size_t(k - 1)];
        std::memset(&e, 0, sizeof e);
        std::string q = std::to_string(k);
        Put(e.Question, "Question " + q);
        for (int j = 0; j < 4; j++) Put(e.Choices[j], std::string(1, char('a' + j)) + " " + q);
        // Question 4 gets answer 4 and question 5 starts again at 1.
        Put(e.Answer, std::string(1, char('1' + (k - 1) % 4)));
    }
    return ktool::TestFileBytes(entries);
}

void ClassLogs::Test(const std::string& name, const std::string& bytes) {
    tests_.emplace_back(name, bytes);
}

ktool::AnswerRun ClassLogs::Run(const std::string& student, const std::string& test,
                                const std::vector<Answer>& answers, ktool::DateTime start,
                                ktool::DateTime end) const {
    ktool::AnswerRun run;
    std::string bytes;
    for (const auto& [name, b] : tests_)
        if (name == test) bytes = b;
    ktool::TestVersion v = ktool::VersionOf(bytes);
    run.student = student;
    run.test = test;
    run.testSize = v.size;
    run.testCrc = v.crc;
    run.questionCount = int(bytes.size() / sizeof(TestEntry));
    run.start = start;
    // A year of 0 means no end was given, and the run then ends at its start.
    run.end = end.year ? end : start;
    for (const Answer& a : answers) {
        TestEntry e;
        // Records count from 1, so record 3 is read from two entries in. The number must lie
        // between 1 and questionCount, as it is not checked here.
        std::memcpy(&e, bytes.data() + size_t(a.record - 1) * sizeof e, sizeof e);
        // The stored answer is a digit character: '3' becomes 3 and is compared with the key. Key
        // 0, a question left unanswered, matches none of the answers 1 to 4.
        run.items.push_back({a.record, a.key, a.key == e.Answer.ch[0] - '0', a.ms});
    }
    return run;
}

int ClassLogs::Completed(const std::string& student, const std::string& test,
                         const std::vector<Answer>& answers, ktool::DateTime start,
                         bool withAnswers) {
    return Complete(Run(student, test, answers, start, {}), withAnswers);
}

int ClassLogs::Completed(const std::string& student, const std::string& test,
                         const std::vector<Answer>& answers, ktool::DateTime start,
                         ktool::DateTime end) {
    return Complete(Run(student, test, answers, start, end), true);
}

int ClassLogs::Complete(ktool::AnswerRun run, bool withAnswers) {
    int right = 0;
    for (const auto& it : run.items) right += it.right;
    int asked = int(run.items.size());
    long h = PercentHundredths(right, asked);
    char percent[16];
    // Hundredths are split into whole and fraction: 2500 becomes " 25.00", padded to three places
    // before the point.
    std::snprintf(percent, sizeof percent, "%3ld.%02ld", h / 100, h % 100);
    // Integer division drops the fraction, so 2 right of 3 gives 66. The run needs at least one
    // answer.
    run.grade = 100 * right / asked;
    scores += ScoreRecordBytes(run.student, run.test, percent);
    // Counted after the append, so the first score record is number 1. It goes up even when
    // withAnswers is false, which keeps later numbers in step with the score log.
    int number = int(scores.size() / sizeof(ScoreRecord));
    run.scoreRecord = uint32_t(number);
    if (withAnswers) answerLog += ktool::AnswerRecordBytes(run);
    return number;
}

void ClassLogs::Abandoned(const std::string& student, const std::string& test,
                          const std::vector<Answer>& answers, ktool::DateTime start,
                          ktool::DateTime end) {
    // Nothing is added to scores, so an abandoned run leaves the score record numbers as they
    // were.
    ktool::AnswerRun run = Run(student, test, answers, start, end);
    run.status = RunAbandoned;
    answerLog += ktool::AnswerRecordBytes(run);
}

void ClassLogs::LeftEarly(const std::string& student, const std::string& test,
                          const std::vector<Answer>& answers, ktool::DateTime start,
                          const Ending& how) {
    ktool::AnswerRun run = Run(student, test, answers, start, {});
    run.status = how.status;
    run.ending = how.ending;
    run.signalNo = how.signalNo;
    run.endedAt = how.endedAt;
    run.storeCode = how.storeCode;
    // A grade exists only once every question is done, so it is worked out for a run that reached
    // the rating or whose result was not stored; other endings keep the run's default grade.
    if (how.endedAt == AtRating || how.status == RunNotStored) {
        int right = 0;
        for (const auto& it : run.items) right += it.right;
        run.grade = 100 * right / int(run.items.size());
    }
    answerLog += ktool::AnswerRecordBytes(run);
}

void ClassLogs::DamageLast(size_t offset) {
    // Offset counts from the start of the last record and must be below AnswerRecordSize, with at
    // least one record in the log. XOR with a non-zero value always changes the byte, and a second
    // call at the same offset restores it.
    answerLog[answerLog.size() - AnswerRecordSize + offset] ^= 0x5A;
}

void ClassLogs::Save(const std::string& folder) const {
    // The folder must already exist, since ofstream creates files but no directories. Both logs
    // are written even when empty, replacing earlier ones, and binary mode keeps the record bytes
    // unchanged.
    std::ofstream(folder + "/PLOXE.SCR", std::ios::binary) << scores;
    std::ofstream(folder + "/PLOXE.ANS", std::ios::binary) << answerLog;
    for (const auto& [name, bytes] : tests_)
        std::ofstream(folder + "/" + name + ".TST", std::ios::binary) << bytes;
}
