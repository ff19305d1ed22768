// The answers log read back: records decoded as written, damaged ones skipped and counted,
// and the two logs joined run by run (scores with dates, --since, names alike).
#include <gmock/gmock.h>

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "answers_fixture.h"
#include "formats/crc32.h"
#include "formats/recordstream.h"
#include "runs.h"
#include "tool_helpers.h"

using ktool::DateTime;
using ::testing::HasSubstr;

TEST(AnswerRecord, DecodesWhatWasWritten) {
    ktool::AnswerRun run;
    run.status = RunEnded;
    run.ending = EndSignal;
    run.signalNo = 15;
    run.endedAt = AtQuestion;
    run.questionCount = 12;
    run.start = {2026, 12, 22, 17, 46, 6};
    run.end = {2026, 12, 22, 17, 49, 59};
    run.student = "Ana Müller";
    run.test = "WORDS";
    run.scoreRecord = 0;
    run.testSize = 12 * 181;
    run.testCrc = 0xCBF43926;
    run.items = {{7, 2, true, 1234}, {1, 4, false, 70000}, {12, 0, false, 99}};
    std::string bytes = ktool::AnswerRecordBytes(run);
    ASSERT_EQ(bytes.size(), 512u);
    EXPECT_EQ(bytes.substr(0, 4), "KXA\x02");
    EXPECT_EQ(bytes.substr(437, 6), std::string("\x02\x0f\x01\xff\0\0", 6))
        << "ending, signal, where, no grade, no code";
    EXPECT_EQ(bytes.substr(26, 10), "Ana M\x81ller") << "the name in code page 437";
    EXPECT_EQ(bytes.substr(87, 3), "\x07"
                                   "2\x01")
        << "record, key as its character, right";
    ktool::AnswerRun back;
    ASSERT_EQ(ktool::DecodeAnswerRecord(reinterpret_cast<const uint8_t*>(bytes.data()), back), "");
    EXPECT_EQ(back.status, RunEnded);
    EXPECT_EQ(back.ending, EndSignal);
    EXPECT_EQ(back.signalNo, 15);
    EXPECT_EQ(back.endedAt, AtQuestion);
    EXPECT_EQ(back.grade, -1);
    EXPECT_EQ(ktool::EndingText(back), "SIGTERM at question 3 of 12");
    EXPECT_EQ(back.questionCount, 12);
    EXPECT_EQ(back.start.Iso(), "2026-12-22T17:46:06");
    EXPECT_EQ(back.end.Iso(), "2026-12-22T17:49:59");
    EXPECT_EQ(back.student, "Ana Müller");
    EXPECT_EQ(back.test, "WORDS");
    EXPECT_EQ(back.testSize, 12u * 181);
    EXPECT_EQ(back.testCrc, 0xCBF43926u);
    ASSERT_EQ(back.items.size(), 3u);
    EXPECT_EQ(back.items[1].record, 1);
    EXPECT_EQ(back.items[1].key, 4);
    EXPECT_FALSE(back.items[1].right);
    EXPECT_EQ(back.items[1].ms, 70000u);
    EXPECT_EQ(back.items[2].key, 0);
}

namespace {
std::string Whole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}
} // namespace

// A class folder written by the program's version before the second record version (an
// abandoned run, then a completed one with its score record), kept as that program wrote it:
// the records decode as they did, and the tool's scores and questions read as they did, the
// line that counts the run left early aside.
TEST_F(ToolDir, AnswersLogOfVersionOneReadsAsBefore) {
    const std::string from = std::string(KELDRIX_FIXTURES) + "/answers-v1/";
    for (const char* name : {"PLOXE.SCR", "PLOXE.ANS", "THREE.TST"})
        std::filesystem::copy_file(from + name, dir / name);
    std::string log = Read("PLOXE.ANS");
    ASSERT_EQ(log.size(), 2u * AnswerRecordSize);
    ktool::AnswerReader reader;
    reader.OpenBytes(log);
    const ktool::AnswerRun* a = reader.Next();
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->version, 1);
    EXPECT_EQ(a->status, RunAbandoned);
    EXPECT_EQ(a->items.size(), 2u);
    EXPECT_EQ(ktool::EndingText(*a), "Esc at question 2 of 3");
    a = reader.Next();
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->status, RunCompleted);
    EXPECT_EQ(a->scoreRecord, 1u);
    EXPECT_EQ(a->grade, -1) << "version 1 writes no grade";
    EXPECT_EQ(a->student, "Vera Old");
    EXPECT_EQ(reader.Next(), nullptr);
    // Written again as that version wrote it: its version, the bytes it left zero, a sound
    // checksum.
    std::string again = ktool::AnswerRecordBytes(*a);
    size_t tail = offsetof(AnswerRecord, ending), to = offsetof(AnswerRecord, crc);
    EXPECT_EQ(again[3], '\x01');
    EXPECT_EQ(again.substr(tail, to - tail), log.substr(AnswerRecordSize + tail, to - tail));
    EXPECT_TRUE(ktool::SoundAnswerRecord(*reinterpret_cast<const AnswerRecord*>(again.data())));
    EXPECT_TRUE(reader.Reading().problems.empty());

    ToolRun table = Tool({"scores", dir.string()});
    EXPECT_EQ(table.status, 0) << table.err;
    std::string before = Whole(from + "scores-before.txt");
    before.replace(before.find("FOLDER"), 6, dir.string());
    before.replace(before.find("\nSummary per"), 1,
                   "\n1 run left early (1 with Esc), none of them a result\n\n");
    EXPECT_EQ(table.out, before + "\nRuns left early:\n"
                                  "  2026-12-24 17:03  Vera Old  THREE  Esc at question 2 of 3\n");
    ToolRun csv = Tool({"scores", dir.string(), "--csv"});
    EXPECT_EQ(csv.out, Whole(from + "scores-before.csv"));
    ToolRun questions = Tool({"questions", dir.string(), "--csv"});
    EXPECT_EQ(questions.status, 0) << questions.err;
    // The columns of before, in their order; the item analysis stands after them now.
    std::string firstColumns;
    std::istringstream lines(questions.out);
    for (std::string line; std::getline(lines, line);) {
        size_t at = 0;
        for (int c = 0; c < 9 && at != std::string::npos; c++) at = line.find(',', at + 1);
        firstColumns += line.substr(0, at) + "\n";
    }
    EXPECT_EQ(firstColumns, Whole(from + "questions-before.csv"));
}

TEST(AnswerRecord, Crc32IsZlibsInPiecesOfAnyLength) {
    const std::string check = "123456789";
    EXPECT_EQ(Crc32(0, check.data(), check.size()), 0xCBF43926u);
    std::string bytes;
    for (int i = 0; i < 1000; i++) bytes += char(i * 7 + i / 3);
    uint32_t whole = Crc32(0, bytes.data(), bytes.size());
    for (size_t cut : {size_t(1), size_t(7), size_t(8), size_t(9), size_t(500), size_t(999)}) {
        uint32_t c = Crc32(0, bytes.data(), cut);
        EXPECT_EQ(Crc32(c, bytes.data() + cut, bytes.size() - cut), whole) << cut;
    }
}

TEST(AnswerRecord, DamagedRecordsAreSkippedAndCounted) {
    struct Case {
        const char* what;
        size_t offset; // byte changed in the second of three records
        const char* says;
    } cases[] = {
        {"magic", 1, "does not start with KXA"},
        {"version", 3, "version"},
        {"a name byte", 50, "checksum does not match"},
        {"an answer time", 87 + 3, "checksum does not match"},
        {"the checksum", 509, "checksum does not match"},
    };
    ClassLogs logs;
    logs.Test("WORDS", TestBytes(2));
    for (const Case& c : cases) {
        logs.answerLog.clear();
        for (const char* who : {"Ann", "Bob", "Cy"})
            logs.Abandoned(who, "WORDS", {{1, 1, 900}, {2, 0, 0}}, {2026, 1, 5, 9, 0, 0});
        logs.answerLog[AnswerRecordSize + c.offset] ^= 0x40;
        logs.answerLog += std::string(100, 'x'); // a write cut short
        ktool::AnswerReader reader;
        reader.OpenBytes(logs.answerLog);
        std::vector<std::string> names;
        while (const ktool::AnswerRun* r = reader.Next()) names.push_back(r->student);
        EXPECT_EQ(names, (std::vector<std::string>{"Ann", "Cy"})) << c.what;
        const ktool::LogReading& rd = reader.Reading();
        EXPECT_EQ(rd.damaged, 1) << c.what;
        EXPECT_EQ(rd.tailBytes, 100u) << c.what;
        ASSERT_EQ(rd.problems.size(), 2u) << c.what;
        EXPECT_THAT(rd.problems[0], HasSubstr("answers record 2 is damaged")) << c.what;
        EXPECT_THAT(rd.problems[0], HasSubstr(c.says)) << c.what;
        EXPECT_THAT(rd.problems[1], HasSubstr("100 bytes are a partial record")) << c.what;
    }
    // Past twenty damaged records only their number is said; the good record after them
    // keeps its own number in the log.
    for (int damaged : {20, 21}) {
        logs.answerLog.clear();
        for (int i = 0; i < damaged; i++) {
            logs.Abandoned("Ann", "WORDS", {{1, 1, 900}, {2, 0, 0}}, {2026, 1, 5, 9, 0, 0});
            logs.DamageLast(50);
        }
        logs.Abandoned("Bob", "WORDS", {{1, 1, 900}, {2, 0, 0}}, {2026, 1, 5, 9, 0, 0});
        ktool::AnswerReader reader;
        reader.OpenBytes(logs.answerLog);
        const ktool::AnswerRun* r = reader.Next();
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->student, "Bob");
        EXPECT_EQ(r->number, damaged + 1);
        EXPECT_EQ(reader.Next(), nullptr);
        const ktool::LogReading& rd = reader.Reading();
        EXPECT_EQ(rd.damaged, damaged);
        ASSERT_EQ(rd.problems.size(), damaged == 20 ? 20u : 21u) << damaged;
        EXPECT_THAT(rd.problems[19], HasSubstr("answers record 20 is damaged"));
        if (damaged == 21) {
            EXPECT_EQ(rd.problems[20], "21 damaged answers records in all, each skipped");
        }
    }
}

TEST(AnswerRecord, Dates) {
    struct Case {
        const char* text;
        bool ok;
    } cases[] = {{"2026-02-28", true},  {"2026-12-31", true},  {"2026-13-01", false},
                 {"2026-02-30", false}, {"2026-1-01", false},  {"20260101", false},
                 {"2026-01-0x", false}, {"1980-01-01", true},  {"2019-12-31", true},
                 {"2107-12-31", true},  {"x026-01-01", false}, {"2x26-01-01", false},
                 {"2026-x1-01", false}, {"2026-0x-01", false}, {"2026-01-x1", false}};
    for (const Case& c : cases) {
        DateTime d;
        EXPECT_EQ(ktool::ParseDate(c.text, d), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(d.Date(), c.text);
        }
    }
}

namespace {
// Ann completes with answers; Bob's result has none; Cy abandons; " ann" (the same student
// typed otherwise) completes a month later; a record naming result 9 fits none.
class ScoresWithAnswers : public ToolDir {
  protected:
    void SetUp() override {
        ToolDir::SetUp();
        logs.Test("WORDS", TestBytes(2));
        logs.Completed("Ann", "WORDS", {{1, 1, 900}, {2, 2, 1500}}, {2026, 3, 1, 9, 15, 0});
        logs.Completed("Bob", "WORDS", {{2, 1, 800}, {1, 1, 700}}, {2026, 3, 1, 9, 20, 0}, false);
        logs.Abandoned("Cy", "WORDS", {{2, 0, 0}}, {2026, 3, 2, 8, 0, 0});
        logs.Completed(" ann", "WORDS", {{1, 2, 900}, {2, 2, 1500}}, {2026, 4, 1, 10, 0, 0});
        ktool::AnswerRun stray;
        stray.student = "Zed";
        stray.test = "WORDS";
        stray.questionCount = 2;
        stray.scoreRecord = 9;
        stray.start = stray.end = {2026, 4, 2, 11, 0, 0};
        stray.items = {{1, 1, true, 100}, {2, 2, true, 100}};
        stray.grade = 100;
        logs.answerLog += ktool::AnswerRecordBytes(stray);
        logs.Save(dir.string());
    }
    ClassLogs logs;
};
} // namespace

TEST_F(ScoresWithAnswers, JoinsTheLogsRunByRun) {
    ktool::ClassReading reading;
    std::string error;
    std::vector<std::string> seen;
    ASSERT_TRUE(ktool::ReadClass(
        Path("PLOXE.SCR"), Path("PLOXE.ANS"),
        [&](const ktool::ClassRun& run) {
            std::string who = run.score ? run.score->student : run.answers->student;
            seen.push_back(who + (run.answers ? " " + run.answers->start.Text() : " -") +
                           (run.score ? "" : " abandoned"));
        },
        reading, error))
        << error;
    EXPECT_EQ(seen,
              (std::vector<std::string>{"Ann 2026-03-01 09:15", "Bob -",
                                        "Cy 2026-03-02 08:00 abandoned", " ann 2026-04-01 10:00"}));
    EXPECT_EQ(reading.results, 3);
    EXPECT_EQ(reading.withoutAnswers, 1);
    EXPECT_EQ(reading.leftEarly.abandoned, 1);
    EXPECT_EQ(reading.unmatched, 1);
}

// The join read both ways, the answers records looked at again in windows of many records
// (the report's) and kept in brief from the one pass (the scores list's), gives the same runs
// in the same order, over a log of several windows with runs left early between the results,
// of more students than the join's first table of names takes.
TEST_F(ToolDir, TheJoinIsTheSameWithWholeAnswersAndWithBriefs) {
    ClassLogs logs;
    logs.Test("WORDS", TestBytes(2));
    int expectJoined = 0;
    for (int k = 0; k < 300; k++) {
        std::string student = "Student " + std::to_string(k % 40);
        ktool::DateTime start{2026, 1 + k % 12, 1 + k % 28, 8, k % 60, 0};
        bool withAnswers = k % 5 != 4;
        logs.Completed(student, "WORDS", {{1, 1 + k % 2, 900}, {2, 2, 1500}}, start, withAnswers);
        expectJoined += withAnswers;
        if (k % 3 == 0) logs.Abandoned(student, "WORDS", {{2, 0, 0}}, start);
    }
    logs.Save(dir.string());
    auto read = [&](bool whole, ktool::ClassReading& reading) {
        std::vector<std::string> seen;
        std::string error;
        EXPECT_TRUE(ktool::ForEachRun(
            Path("PLOXE.SCR"), Path("PLOXE.ANS"), whole,
            [&](const ktool::ClassRun& run) {
                // Whole answers where the run has any, and only with whole answers.
                EXPECT_EQ(whole && run.brief, run.answers != nullptr);
                std::string line = run.score ? std::to_string(run.score->record) : "left";
                if (run.brief)
                    line += " " + std::string(run.brief->student) + " " + run.brief->start.Text() +
                            " " + run.brief->Ending();
                if (run.answers) {
                    EXPECT_EQ(run.answers->start.Text(), run.brief->start.Text());
                    EXPECT_EQ(run.answers->student, run.brief->student);
                }
                seen.push_back(line);
            },
            reading, error))
            << error;
        return seen;
    };
    ktool::ClassReading whole, brief;
    std::vector<std::string> runs = read(true, whole);
    EXPECT_EQ(runs, read(false, brief));
    ASSERT_EQ(runs.size(), 400u);
    EXPECT_EQ(runs[0], "1 Student 0 2026-01-01 08:00 ");
    EXPECT_EQ(runs[1], "left Student 0 2026-01-01 08:00 Esc at question 1 of 2");
    // A run left early comes before the next result joined after it, not before one that has
    // no answers.
    EXPECT_EQ(runs[5], "5");
    EXPECT_EQ(runs[6], "left Student 3 2026-04-04 08:03 Esc at question 1 of 2");
    EXPECT_EQ(whole.results, 300);
    EXPECT_EQ(whole.withoutAnswers, 300 - expectJoined);
    EXPECT_EQ(brief.withoutAnswers, whole.withoutAnswers);
    EXPECT_EQ(whole.leftEarly.abandoned, 100);
    EXPECT_EQ(brief.leftEarly.abandoned, 100);
    EXPECT_EQ(whole.unmatched, 0);
    EXPECT_EQ(brief.unmatched, 0);
}

// With whole answers, each run's answers record is judged again as it is when it is read for
// its answers: one changed on disk after the first pass over the log gives no answers, as a
// result without any, or no run at all for a run left early; records changed yet sound
// still join only where they name the result.
TEST_F(ToolDir, TheJoinJudgesAnswersChangedAfterItsFirstPass) {
    ClassLogs logs;
    logs.Test("WORDS", TestBytes(2));
    ktool::DateTime start{2026, 3, 1, 8, 0, 0};
    for (int k = 0; k < 4; k++) {
        logs.Completed("Ann", "WORDS", {{1, 1, 900}, {2, 2, 900}}, start);
        logs.Abandoned("Ann", "WORDS", {{1, 0, 0}}, start);
    }
    logs.Save(dir.string());
    ClassLogs renamed; // the same runs, the third result's student another
    renamed.Test("WORDS", TestBytes(2));
    for (int k = 0; k < 4; k++) {
        renamed.Completed(k == 2 ? "Bob" : "Ann", "WORDS", {{1, 1, 900}, {2, 2, 900}}, start);
        renamed.Abandoned("Ann", "WORDS", {{1, 0, 0}}, start);
    }
    ASSERT_EQ(renamed.answerLog.size(), logs.answerLog.size());
    ktool::ClassReading reading;
    ktool::ClassJoin join(reading, true, true);
    std::string error;
    ASSERT_TRUE(join.Open(Path("PLOXE.SCR"), Path("PLOXE.ANS"), error)) << error;
    // After the pass: the first result's record and the second run left early damaged, the
    // third result's record rewritten soundly for another student.
    std::string changed = logs.answerLog;
    changed[0 * AnswerRecordSize + 100] ^= 1;
    changed[3 * AnswerRecordSize + 100] ^= 1;
    changed.replace(4 * AnswerRecordSize, AnswerRecordSize,
                    renamed.answerLog.substr(4 * AnswerRecordSize, AnswerRecordSize));
    Write("PLOXE.ANS", changed);
    std::vector<std::string> runs;
    while (const ktool::ClassRun* run = join.Next())
        runs.push_back((run->view ? std::to_string(run->view->record) : "left") +
                       (run->record ? " answers" : ""));
    EXPECT_EQ(runs, (std::vector<std::string>{"1", "left answers", "2 answers", "3", "left answers",
                                              "4 answers", "left answers"}));
    EXPECT_EQ(reading.withoutAnswers, 2);
    EXPECT_EQ(reading.unmatched, 2);
}

// A joined result comes after the runs left early before it, which may lie far before its own
// answers record in the log: the result still comes with its own record, whatever was read
// between.
TEST_F(ToolDir, AJoinedResultKeepsItsRecordPastTheRunsLeftEarlyBeforeIt) {
    ClassLogs logs;
    logs.Test("WORDS", TestBytes(2));
    ktool::DateTime start{2026, 3, 1, 8, 0, 0};
    logs.Completed("Ann", "WORDS", {{1, 1, 900}}, start);
    for (int k = 0; k < 600; k++) logs.Abandoned("Bob", "WORDS", {{1, 0, 0}}, start);
    logs.Completed("Cid", "WORDS", {{1, 1, 700}, {2, 2, 800}}, start);
    logs.Save(dir.string());
    ktool::ClassReading reading;
    ktool::ClassJoin join(reading, true, true);
    std::string error;
    ASSERT_TRUE(join.Open(Path("PLOXE.SCR"), Path("PLOXE.ANS"), error)) << error;
    int left = 0;
    const ktool::ClassRun* last = nullptr;
    while (const ktool::ClassRun* run = join.Next()) {
        ASSERT_NE(run->record, nullptr);
        if (!run->view) {
            left++;
            EXPECT_EQ(run->record->status, RunAbandoned);
        }
        last = run;
    }
    EXPECT_EQ(left, 600);
    ASSERT_NE(last, nullptr);
    ASSERT_NE(last->view, nullptr);
    EXPECT_EQ(last->view->record, 2);
    EXPECT_EQ(LoadLe32(last->record->scoreRecordNo), 2u);
    EXPECT_EQ(last->record->shownCount, 2);
    EXPECT_EQ(LoadLe32(last->record->items[1].ms), 800u);
    EXPECT_EQ(last->brief->student, "Cid");
    // Decoded, each run is numbered by its record's place in the log.
    std::vector<long long> numbers;
    ktool::ClassReading decoded;
    ASSERT_TRUE(ktool::ReadClass(
        Path("PLOXE.SCR"), Path("PLOXE.ANS"),
        [&](const ktool::ClassRun& run) {
            ASSERT_NE(run.answers, nullptr);
            numbers.push_back(run.answers->number);
        },
        decoded, error))
        << error;
    ASSERT_EQ(numbers.size(), 602u);
    for (size_t k = 0; k < numbers.size(); k++) EXPECT_EQ(numbers[k], (long long)k + 1) << k;
}

// A list's results without answers handed out where they lie come in the same order, with the
// same counts and problems, as the runs the join gives one by one: over results joined and
// not, runs left early between them, score records of other forms (another kind, a control
// byte, a length byte past its field, code page letters, joined or not) and a partial last
// record; and with no answers log.
TEST_F(ToolDir, TheJoinHandsOutResultsWithoutAnswersInTheirPlace) {
    ClassLogs logs;
    logs.Test("WORDS", TestBytes(2));
    std::string good = ScoreRecordBytes("Cy", "WORDS", " 50.00");
    std::string odd[3] = {good, good, good};
    odd[0][offsetof(ScoreRecord, Kind) + 1] = 'Q';
    odd[1][3] = '\x07';
    odd[2][0] = 41;
    for (int k = 0; k < 60; k++) {
        ktool::DateTime start{2026, 3, 1 + k % 28, 8, k % 60, 0};
        logs.Completed(k % 6 == 1 ? "Zo\u00eb" : "Ann", "WORDS", {{1, 1 + k % 2, 900}}, start,
                       k % 4 < 2);
        if (k % 7 == 3) logs.scores += odd[k % 3];
        if (k % 5 == 0) logs.Abandoned("Bob", "WORDS", {{1, 0, 0}}, start);
    }
    logs.scores += good.substr(0, 20);
    logs.Save(dir.string());
    auto line = [](const ktool::ClassRun& run) {
        std::string text = run.view    ? "view " + std::to_string(run.view->record)
                           : run.score ? "row " + std::to_string(run.score->record)
                                       : "left";
        if (run.brief)
            text += " " + std::string(run.brief->student) + " " + run.brief->start.Text();
        return text;
    };
    for (bool answers : {true, false}) {
        std::string answersPath = answers ? Path("PLOXE.ANS") : "";
        std::vector<std::string> one, plain;
        ktool::ClassReading byOne, byPlain;
        std::string error;
        {
            ktool::ClassJoin join(byOne, false, true);
            ASSERT_TRUE(join.Open(Path("PLOXE.SCR"), answersPath, error)) << error;
            while (const ktool::ClassRun* run = join.Next()) one.push_back(line(*run));
        }
        {
            ktool::ClassJoin join(byPlain, false, true);
            ASSERT_TRUE(join.Open(Path("PLOXE.SCR"), answersPath, error)) << error;
            auto each = [&](const ktool::ScoreView& view) {
                plain.push_back("view " + std::to_string(view.record));
            };
            while (const ktool::ClassRun* run = join.Next(each)) plain.push_back(line(*run));
        }
        EXPECT_EQ(plain, one) << answers;
        EXPECT_EQ(byPlain.results, byOne.results);
        EXPECT_EQ(byPlain.withoutAnswers, byOne.withoutAnswers);
        EXPECT_EQ(byPlain.unmatched, byOne.unmatched);
        EXPECT_EQ(byPlain.scoreProblems, byOne.scoreProblems);
        EXPECT_EQ(byOne.results, 69);
        EXPECT_EQ(byOne.withoutAnswers, answers ? 39 : 69);
        EXPECT_EQ(byOne.scoreProblems.size(), 7u); // six odd records and the partial one
        EXPECT_EQ(one.size(), answers ? 81u : 69u);
    }
}

namespace {
// The runs of a folder's logs as line puts each, read with whole answers or in brief (the
// counts in reading).
std::vector<std::string> RunLines(const std::string& scores, const std::string& answers, bool whole,
                                  const std::function<std::string(const ktool::ClassRun&)>& line,
                                  ktool::ClassReading& reading) {
    std::vector<std::string> lines;
    std::string error;
    EXPECT_TRUE(ktool::ForEachRun(
        scores, answers, whole, [&](const ktool::ClassRun& run) { lines.push_back(line(run)); },
        reading, error))
        << error;
    return lines;
}
} // namespace

// A run's right answers are counted from its record, however many questions it showed and
// only those: the percentage of a run left at its rating says so, and a completed run joins
// its result only where its answers give the result's percentage; with whole answers too.
TEST_F(ToolDir, TheJoinCountsARunsRightAnswersOfTheQuestionsItShowed) {
    ClassLogs logs;
    logs.Test("WORDS", TestBytes(50));
    const ClassLogs::Ending atRating{RunEnded, EndBreakKey, 0, AtRating};
    std::vector<std::string> expected;
    auto answers = [](int shown) { // right but for every third, from the first
        std::vector<Answer> a;
        for (int q = 1; q <= shown; q++) a.push_back({q, 1 + (q - 1 + (q % 3 == 1)) % 4, 900});
        return a;
    };
    const DateTime start{2026, 5, 4, 9, 0, 0};
    for (int shown : {1, 2, 3, 15, 16, 17, 22, 23, 24, 46, 47, 49, 50}) {
        int right = shown - (shown + 2) / 3;
        long h = PercentHundredths(right, shown);
        char percent[48];
        std::snprintf(percent, sizeof percent, "%ld.%02ld", h / 100, h % 100);
        logs.Completed("Ann", "WORDS", answers(shown), start);
        expected.push_back("result " + std::to_string(right));
        logs.LeftEarly("Bob", "WORDS", answers(shown), start, atRating);
        expected.push_back("left " + std::to_string(right) + " Ctrl+C at the rating: " + percent +
                           ", not stored");
    }
    // A record whose answers past those it showed say right: they do not count.
    logs.Completed("Cy", "WORDS", answers(20), start);
    AnswerRecord r;
    std::memcpy(&r, logs.answerLog.data() + logs.answerLog.size() - AnswerRecordSize, sizeof r);
    for (int i = 20; i < 50; i++) r.items[i].right = 1;
    SealAnswerRecord(r);
    logs.answerLog.replace(logs.answerLog.size() - AnswerRecordSize, AnswerRecordSize,
                           reinterpret_cast<const char*>(&r), sizeof r);
    expected.push_back("result 13");
    logs.Save(dir.string());
    for (bool whole : {false, true}) {
        ktool::ClassReading reading;
        auto line = [](const ktool::ClassRun& run) {
            if (!run.brief) return std::string("no answers");
            std::string right = std::to_string(run.brief->right);
            return run.score ? "result " + right : "left " + right + " " + run.brief->Ending();
        };
        EXPECT_EQ(RunLines(Path("PLOXE.SCR"), Path("PLOXE.ANS"), whole, line, reading), expected)
            << whole;
        EXPECT_EQ(reading.withoutAnswers, 0);
        EXPECT_EQ(reading.unmatched, 0);
    }
}

// The join tells students and tests apart by their texts' bytes up to their lengths: names
// that differ in their last byte, or only past their length, each read as written, at every
// length where the bytes are taken in another piece.
TEST_F(ToolDir, TheJoinTellsNamesApartByTheirBytesUpToTheirLengths) {
    ClassLogs logs;
    logs.Test("T", TestBytes(2));
    logs.Abandoned("X", "T", {{1, 0, 0}}, {2026, 5, 4, 9, 0, 0});
    const std::string model = logs.answerLog;
    logs.answerLog.clear();
    std::vector<std::string> expected;
    // A record of the run with these bytes and lengths of the two texts.
    auto add = [&](const std::string& student, int studentLength, const std::string& test,
                   int testLength) {
        AnswerRecord r;
        std::memcpy(&r, model.data(), sizeof r);
        std::memset(r.StudentName.ch, 0, 40);
        std::memcpy(r.StudentName.ch, student.data(), std::min<size_t>(student.size(), 40));
        r.StudentName.len = uint8_t(studentLength);
        std::memset(r.TestName.ch, 0, 8);
        std::memcpy(r.TestName.ch, test.data(), std::min<size_t>(test.size(), 8));
        r.TestName.len = uint8_t(testLength);
        SealAnswerRecord(r);
        logs.answerLog.append(reinterpret_cast<const char*>(&r), sizeof r);
        expected.push_back(student.substr(0, size_t(std::min(studentLength, 40))) + "|" +
                           test.substr(0, size_t(std::min(testLength, 8))));
    };
    std::string letters;
    for (int i = 0; i < 48; i++) letters += char('a' + i % 26);
    for (int n : {1, 2, 7, 8, 9, 15, 16, 17, 24, 31, 32, 33, 39, 40}) {
        std::string other = letters;
        other[size_t(n - 1)] = 'Z';
        add(letters, n, "WORDS", 5);
        add(other, n, "WORDS", 5);
        add(letters, n + 1, "WORDS", 5); // past 40: the field's 40
    }
    for (int m = 1; m <= 8; m++) {
        std::string other = letters;
        other[size_t(m - 1)] = 'Z';
        add("Ann", 3, letters, m);
        add("Ann", 3, other, m);
        add("Ann", 3, letters, m + 1);
    }
    logs.Save(dir.string());
    for (bool whole : {false, true}) {
        ktool::ClassReading reading;
        auto line = [](const ktool::ClassRun& run) {
            return std::string(run.brief->student) + "|" + std::string(run.brief->test);
        };
        EXPECT_EQ(RunLines(Path("PLOXE.SCR"), Path("PLOXE.ANS"), whole, line, reading), expected)
            << whole;
        EXPECT_EQ(reading.answers.damaged, 0);
    }
}

// A result joins its run's answers record where their student and test read alike, whether
// their bytes are alike or not (padding within a length, a zero byte at a text's end, code
// page letters), and never where the texts differ, by a letter's case or a byte past a
// shorter length, or the percentages do; with whole answers too.
TEST_F(ToolDir, TheJoinMatchesNamesThatReadAlike) {
    struct Case {
        const char* what;
        std::string scoreStudent;
        int scoreLength; // of the score record's student name
        std::string answersStudent;
        int answersLength; // of the answers record's
        std::string answersTest, percent;
        bool joined;
    } cases[] = {
        {"as the program writes them", "Ann", 40, "Ann", 40, "WORDS", "100.00", true},
        {"padding within one length", "Ann", 40, "Ann", 3, "WORDS", "100.00", true},
        {"padding within the other", "Ann", 3, "Ann", 40, "WORDS", "100.00", true},
        {"a zero byte ending a text", "Ann", 40, std::string("Ann\0", 4), 4, "WORDS", "100.00",
         true},
        {"code page letters", "Zo\x89", 40, "Zo\x89", 40, "WORDS", "100.00", true},
        {"a letter's case", "Ann", 40, "ann", 40, "WORDS", "100.00", false},
        {"a byte past a shorter length", "Ann", 3, "Anna", 4, "WORDS", "100.00", false},
        {"the test's last letter", "Ann", 40, "Ann", 40, "WORDX", "100.00", false},
        {"the percentage", "Ann", 40, "Ann", 40, "WORDS", " 50.00", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ClassLogs logs;
        logs.Test("WORDS", TestBytes(2));
        // First a run left early by the result's own student and test, then the result's.
        logs.Abandoned("Ann", "WORDS", {{1, 0, 0}}, {2026, 5, 4, 8, 0, 0});
        logs.Completed("Ann", "WORDS", {{1, 1, 900}, {2, 2, 900}}, {2026, 5, 4, 9, 0, 0});
        std::string score = ScoreRecordBytes("", "WORDS", c.percent);
        score[0] = char(c.scoreLength);
        std::memset(&score[1], ' ', 40);
        std::memcpy(&score[1], c.scoreStudent.data(), c.scoreStudent.size());
        auto named = [&](size_t at, const std::string& student, int length,
                         const std::string& test) {
            AnswerRecord r;
            std::memcpy(&r, logs.answerLog.data() + at * AnswerRecordSize, sizeof r);
            std::memset(r.StudentName.ch, ' ', 40);
            std::memcpy(r.StudentName.ch, student.data(), student.size());
            r.StudentName.len = uint8_t(length);
            std::memcpy(r.TestName.ch, test.data(), test.size());
            SealAnswerRecord(r);
            return std::string(reinterpret_cast<const char*>(&r), sizeof r);
        };
        Write("PLOXE.SCR", score);
        Write("PLOXE.ANS", named(0, c.scoreStudent, c.scoreLength, "WORDS") +
                               named(1, c.answersStudent, c.answersLength, c.answersTest));
        for (bool whole : {false, true}) {
            ktool::ClassReading reading;
            auto line = [](const ktool::ClassRun& run) {
                return std::string(run.score ? "result" : "left") + (run.brief ? "" : " alone");
            };
            // Not joined, the result comes alone and the run left early after it.
            std::vector<std::string> runs{"left", "result"};
            if (!c.joined) runs = {"result alone", "left"};
            EXPECT_EQ(RunLines(Path("PLOXE.SCR"), Path("PLOXE.ANS"), whole, line, reading), runs)
                << whole;
            EXPECT_EQ(reading.unmatched, int(!c.joined)) << whole;
        }
        ToolRun csv = Tool({"scores", dir.string(), "--csv"});
        EXPECT_EQ(csv.out.find("2026-05-04 09:00:00") != std::string::npos, c.joined) << csv.out;
    }
}

// A result joins its run only where its percentage is the one the run's answers give, as
// the program writes it: each digit and the point in their places, surrounding spaces aside.
TEST_F(ToolDir, TheJoinMatchesAResultsPercentageDigitByDigit) {
    struct Case {
        int right, shown;
        const char* percent; // the score record's field
        bool joined;
    } cases[] = {
        {2, 3, " 66.67", true},   {2, 3, "66.67 ", true},   {2, 3, " 66.68", false},
        {2, 3, " 66.77", false},  {2, 3, " 67.67", false},  {2, 3, " 76.67", false},
        {2, 3, " 66,67", false},  {2, 3, "066.67", false},  {2, 3, "  6.67", false},
        {3, 3, "100.00", true},   {3, 3, "100.01", false},  {3, 3, "101.00", false},
        {3, 3, "200.00", false},  {1, 20, "  5.00", true},  {1, 20, " 05.00", false},
        {1, 20, "  5.10", false}, {1, 20, "  6.00", false}, {0, 2, "  0.00", true},
        {0, 2, "  0.01", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.percent);
        ClassLogs logs;
        logs.Test("WORDS", TestBytes(20));
        std::vector<Answer> answers;
        for (int q = 1; q <= c.shown; q++) // the test's answers go 1 to 4 in turn
            answers.push_back({q, q <= c.right ? 1 + (q - 1) % 4 : 1 + q % 4, 900});
        logs.Completed("Ann", "WORDS", answers, {2026, 5, 4, 9, 0, 0});
        std::memcpy(&logs.scores[offsetof(ScoreRecord, Percent) + 1], c.percent, 6);
        logs.Save(dir.string());
        for (bool whole : {false, true}) {
            ktool::ClassReading reading;
            auto line = [](const ktool::ClassRun& run) {
                return std::string(run.brief ? "joined" : "alone");
            };
            EXPECT_EQ(RunLines(Path("PLOXE.SCR"), Path("PLOXE.ANS"), whole, line, reading),
                      std::vector<std::string>{c.joined ? "joined" : "alone"})
                << whole;
        }
    }
}

// The join's room for many records keeps what is put in it as it grows from small pieces of
// memory to pieces of huge pages and is given back each way (the sanitizer build sees a piece
// given back the wrong way).
TEST(BigRoom, KeepsWhatIsPutAsItGrowsPastAHugePage) {
    std::vector<uint64_t, ktool::BigRoom<uint64_t>> values;
    for (uint64_t i = 0; i < 700000; i++) values.push_back(i * 0x9E3779B97F4A7C15u);
    for (uint64_t i = 0; i < values.size(); i++) ASSERT_EQ(values[i], i * 0x9E3779B97F4A7C15u) << i;
    for (size_t n : {262143u, 262144u, 262145u, 524289u}) { // about 2 and 4 MB, filled to the end
        std::vector<uint64_t, ktool::BigRoom<uint64_t>> reserved;
        reserved.reserve(n);
        reserved.assign(values.begin(), values.begin() + long(n));
        EXPECT_TRUE(std::equal(reserved.begin(), reserved.end(), values.begin())) << n;
    }
    std::vector<char, ktool::BigRoom<char>> bytes((size_t(2) << 20) + 1, 'x'); // a byte past
    EXPECT_EQ(std::count(bytes.begin(), bytes.end(), 'x'), long(bytes.size()));
}

TEST_F(ScoresWithAnswers, TableHasDatesACountLineAndNamesAlike) {
    ToolRun r = Tool({"scores", dir.string()});
    EXPECT_EQ(r.status, 0) << r.err;
    // With the date the student's column is 37 wide, so that a line fits 80 columns.
    std::string pad(37, ' '), datedPad(34, ' ');
    EXPECT_THAT(r.out, HasSubstr("Test      Percent  Date\n"
                                 "   1  Ann" +
                                 datedPad +
                                 "  WORDS      100.00  2026-03-01 09:15\n"
                                 "   2  Bob" +
                                 datedPad +
                                 "  WORDS       50.00\n"
                                 "   3   ann" +
                                 std::string(33, ' ') + "  WORDS       50.00  2026-04-01 10:00\n"));
    EXPECT_THAT(r.out, HasSubstr("1 result has no answers record (no date)\n"));
    EXPECT_THAT(r.out, HasSubstr("1 answers record of a completed run fits no result"));
    EXPECT_THAT(r.out, HasSubstr("      Ann" + pad + "  WORDS        2   100.00    50.00\n"));
    // In JSON a result without answers has no date, and the counts are its notes.
    r = Tool({"scores", dir.string(), "--json"});
    EXPECT_THAT(r.out, HasSubstr("\"student\": \"Bob\", \"test\": \"WORDS\", \"percent\": 50.00, "
                                 "\"date\": null}"));
    EXPECT_THAT(r.out, HasSubstr("\n  ],\n  \"notes\": [\n    \"1 result has no answers record (no "
                                 "date)\",\n    \"1 answers record of a completed run fits no "
                                 "result"));
}

TEST_F(ScoresWithAnswers, SinceADate) {
    ToolRun r = Tool({"scores", dir.string(), "--csv", "--since", "2026-03-15"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "record,student,test,percent,date\n3, ann,WORDS,50.00,2026-04-01 10:00:00\n");
    EXPECT_THAT(r.err,
                HasSubstr("1 result since 2026-03-15; left out: 1 earlier one, 1 without a date"));
    r = Tool({"scores", dir.string(), "--json", "--since", "2026-03-01"});
    EXPECT_THAT(r.out, HasSubstr("\"percent\": 100.00, \"date\": \"2026-03-01T09:15:00\"}"));
    struct DateCase {
        const char* date;
        int status;
    } dates[] = {{"1.3.2026", 2},   {"2026-01-01", 0}, {"2026-01-31", 0}, {"2026-12-31", 0},
                 {"2026-01-32", 2}, {"2026-04-31", 2}, {"2026-00-10", 2}, {"2026-13-01", 2},
                 {"2026-02-00", 2}, {"2026-3-15", 2}};
    for (const DateCase& d : dates)
        EXPECT_EQ(Tool({"scores", dir.string(), "--since", d.date}).status, d.status) << d.date;
    std::filesystem::remove(Path("PLOXE.ANS"));
    r = Tool({"scores", dir.string(), "--since", "2026-03-15"});
    EXPECT_EQ(r.status, 1);
    EXPECT_THAT(r.err, HasSubstr("--since needs the dates of the answers log"));
    r = Tool({"scores", dir.string(), "--csv"});
    EXPECT_EQ(r.out.substr(0, 28), "record,student,test,percent\n") << "no date column";
}

// A run's date as the answers log holds it, from the first years of the log's range to its
// last, in each form.
TEST_F(ToolDir, ScoresDatesOfEveryCentury) {
    ClassLogs logs;
    logs.Test("WORDS", TestBytes(2));
    for (DateTime start : {DateTime{2019, 12, 31, 23, 59, 58}, DateTime{2000, 1, 1, 0, 0, 0},
                           DateTime{2107, 12, 31, 8, 5, 6}})
        logs.Completed("Ann", "WORDS", {{1, 1, 900}, {2, 2, 900}}, start);
    logs.Save(dir.string());
    EXPECT_EQ(Tool({"scores", dir.string(), "--csv"}).out,
              "record,student,test,percent,date\n1,Ann,WORDS,100.00,2019-12-31 23:59:58\n"
              "2,Ann,WORDS,100.00,2000-01-01 00:00:00\n3,Ann,WORDS,100.00,2107-12-31 08:05:06\n");
    std::string json = Tool({"scores", dir.string(), "--json"}).out;
    EXPECT_THAT(json, HasSubstr("\"date\": \"2019-12-31T23:59:58\"}"));
    EXPECT_THAT(Tool({"scores", dir.string()}).out, HasSubstr("  2107-12-31 08:05\n"));
}

class InitLogs : public ToolDir {};

TEST_F(InitLogs, CreatesBothLogsOrTheScoreLogAlone) {
    ToolRun r = Tool({"init", Path("class")});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_THAT(r.err, HasSubstr("created the folder " + Path("class") + " and in it " +
                                 Path("class/PLOXE.SCR") + ", an empty score log"));
    EXPECT_THAT(r.err, HasSubstr("created " + Path("class/PLOXE.ANS") + ", an empty answers log"));
    EXPECT_EQ(std::filesystem::file_size(dir / "class/PLOXE.ANS"), 0u);
    EXPECT_EQ(Tool({"init", "--no-answers", Path("solo")}).status, 0);
    EXPECT_FALSE(std::filesystem::exists(dir / "solo/PLOXE.ANS"));
    // Asked again, the existing log is left and the missing one added.
    Write("solo/PLOXE.SCR", ScoreRecordBytes("Ann", "WORDS", " 50.00"));
    r = Tool({"init", Path("solo")});
    EXPECT_EQ(r.status, 1);
    EXPECT_THAT(r.err, HasSubstr(Path("solo/PLOXE.SCR") + " already exists (1 result)"));
    EXPECT_THAT(r.err, HasSubstr("created " + Path("solo/PLOXE.ANS")));
    EXPECT_EQ(Read("solo/PLOXE.SCR"), ScoreRecordBytes("Ann", "WORDS", " 50.00"));
}

TEST_F(ScoresWithAnswers, ADamagedAnswersRecordIsNamedWithItsLog) {
    logs.answerLog[AnswerRecordSize * 2 + 60] ^= 1; // " ann"'s record: its result loses its date
    logs.Save(dir.string());
    ToolRun r = Tool({"scores", dir.string(), "--csv"});
    EXPECT_EQ(r.status, 1);
    EXPECT_THAT(r.out, HasSubstr("\n3, ann,WORDS,50.00,\n"));
    EXPECT_THAT(r.err, HasSubstr(Path("PLOXE.ANS") + ": answers record 3 is damaged"));
    EXPECT_THAT(r.err, HasSubstr("2 results have no answers record (no date)"));
    EXPECT_THAT(r.err, HasSubstr("1 damaged answers record skipped"));
}

namespace {
// A run of test Q3 (3 questions, answers 1, 2, 3) with right of its answers right.
ktool::AnswerRun Q3Run(const std::string& student, int right, DateTime start, uint32_t number,
                       uint32_t logRecords) {
    ktool::AnswerRun run;
    run.student = student;
    run.test = "Q3";
    run.questionCount = 3;
    run.start = run.end = start;
    run.scoreRecord = number;
    run.logRecordsAtStore = logRecords;
    for (int k = 1; k <= 3; k++) run.items.push_back({k, k <= right ? k : 4, k <= right, 1000});
    run.grade = 100 * right / 3;
    return run;
}

// The same run as the version before wrote it: no ending, no grade, no count of the log.
ktool::AnswerRun Q3RunV1(const std::string& student, int right, DateTime start, uint32_t number) {
    ktool::AnswerRun run = Q3Run(student, right, start, number, 0);
    run.version = 1;
    run.grade = -1;
    return run;
}
} // namespace

// A result is joined only with answers that can be its own: a score log emptied for a new term
// and a record number used again never join last term's answers to this term's results; runs
// stored in another order than they started join all the same.
TEST_F(ToolDir, AJoinNeverCrossesANewScoreLog) {
    const DateTime lastTerm{2026, 9, 1, 9, 0, 0}, thisTerm{2026, 12, 2, 9, 0, 0};
    struct Case {
        const char* what;
        std::vector<ktool::AnswerRun> answers;
        std::vector<std::string> scores;
        std::vector<std::string> dated; // each result's date, "" for none
        long long unmatched, earlierLog;
    } cases[] = {
        {"the new term's result has no answers; last term's record 1 was 3 of 3",
         {Q3Run("ANNA", 3, lastTerm, 1, 1)},
         {ScoreRecordBytes("ANNA", "Q3", " 33.33")},
         {""},
         1,
         0},
        {"the same percentage again after the reset, with its own answers",
         {Q3Run("ANNA", 1, lastTerm, 1, 1), Q3Run("BEN", 2, lastTerm, 2, 2),
          Q3Run("ANNA", 1, thisTerm, 1, 3)},
         {ScoreRecordBytes("ANNA", "Q3", " 33.33")},
         {"2026-12-02 09:00"},
         2,
         2},
        {"record 1 of the new log without answers; record 2 names a number used before",
         {Q3Run("ANNA", 1, lastTerm, 1, 1), Q3Run("BEN", 2, lastTerm, 2, 2),
          Q3Run("CY", 3, thisTerm, 2, 3)},
         {ScoreRecordBytes("ANNA", "Q3", " 33.33"), ScoreRecordBytes("CY", "Q3", "100.00")},
         {"", "2026-12-02 09:00"},
         2,
         2},
        {"a result after the new log's last claim, alike to last term's record 2",
         {Q3Run("ANNA", 1, lastTerm, 1, 1), Q3Run("BEN", 2, lastTerm, 2, 2),
          Q3Run("ANNA", 1, thisTerm, 1, 3)},
         {ScoreRecordBytes("ANNA", "Q3", " 33.33"), ScoreRecordBytes("BEN", "Q3", " 66.67")},
         {"2026-12-02 09:00", ""},
         2,
         2},
        {"the same in records of the version before, which go by their place in the log",
         {Q3RunV1("ANNA", 1, lastTerm, 1), Q3RunV1("BEN", 2, lastTerm, 2),
          Q3RunV1("ANNA", 1, thisTerm, 1)},
         {ScoreRecordBytes("ANNA", "Q3", " 33.33")},
         {"2026-12-02 09:00"},
         2,
         2},
        {"two runs of one log stored in the other order than they started",
         {Q3Run("ANNA", 1, lastTerm, 2, 2), Q3Run("BEN", 2, lastTerm, 1, 2)},
         {ScoreRecordBytes("BEN", "Q3", " 66.67"), ScoreRecordBytes("ANNA", "Q3", " 33.33")},
         {"2026-09-01 09:00", "2026-09-01 09:00"},
         0,
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string answers, scores;
        for (const auto& a : c.answers) answers += ktool::AnswerRecordBytes(a);
        for (const auto& s : c.scores) scores += s;
        Write("PLOXE.ANS", answers);
        Write("PLOXE.SCR", scores);
        ktool::ClassReading reading;
        std::string error;
        std::vector<std::string> dates;
        ASSERT_TRUE(ktool::ReadClass(
            Path("PLOXE.SCR"), Path("PLOXE.ANS"),
            [&](const ktool::ClassRun& run) {
                if (run.score) dates.push_back(run.answers ? run.answers->start.Text() : "");
            },
            reading, error))
            << error;
        EXPECT_EQ(dates, c.dated);
        EXPECT_EQ(reading.unmatched, c.unmatched);
        EXPECT_EQ(reading.earlierLog, c.earlierLog);
    }
    // A new term's first result through the command: no date, the reason said, and --since counts
    // the result as one without a date rather than as an earlier one.
    Write("PLOXE.ANS", ktool::AnswerRecordBytes(Q3Run("ANNA", 3, lastTerm, 1, 1)));
    Write("PLOXE.SCR", ScoreRecordBytes("ANNA", "Q3", " 33.33"));
    ToolRun r = Tool({"scores", dir.string()});
    EXPECT_THAT(r.out, HasSubstr("ANNA"));
    EXPECT_EQ(r.out.find("2026-09-01"), std::string::npos) << r.out;
    EXPECT_THAT(r.out, HasSubstr("1 result has no answers record (no date)"));
    r = Tool({"scores", dir.string(), "--csv"});
    EXPECT_EQ(r.out, "record,student,test,percent,date\n1,ANNA,Q3,33.33,\n");
    EXPECT_THAT(r.err, HasSubstr("1 answers record of a completed run fits no result: another "
                                 "student, test or percentage, or no such record; never joined"));
    r = Tool({"scores", dir.string(), "--csv", "--since", "2026-12-01"});
    EXPECT_THAT(r.err, HasSubstr("left out: 0 earlier ones, 1 without a date"));
}

// Every way a run can end before its result is stored is counted under its own words and
// listed with the figures of its own record; a student's results of two tests each get their
// own date; a filter from the day of the first runs leaves out nothing, runs started at
// midnight being of that day.
TEST_F(ToolDir, ScoresCountAndListEveryWayARunIsLeftEarly) {
    const DateTime midnight{2026, 5, 4, 0, 0, 0};
    ClassLogs logs;
    logs.Test("WORDS", TestBytes(2));
    logs.Test("OTHER", TestBytes(3));
    logs.Completed("Ann", "WORDS", {{1, 1, 900}, {2, 2, 900}}, midnight);
    logs.Completed("Ann", "OTHER", {{1, 1, 900}, {2, 1, 900}, {3, 3, 900}}, {2026, 5, 4, 8, 0, 0});
    struct Case {
        ClassLogs::Ending how;
        int runs;
        const char* says; // with the start's hour and minute for a run never finished
    } cases[] = {
        {{RunAbandoned}, 1, "Esc at question 2 of 2"},
        {{RunEnded, EndBreakKey, 0, AtRating}, 2, "Ctrl+C at the rating: 50.00, not stored"},
        {{RunEnded, EndSignal, 15, AtQuestion}, 3, "SIGTERM at question 2 of 2"},
        {{RunEnded, EndTerminalGone, 0, AtQuestion}, 4, "terminal closed at question 2 of 2"},
        {{RunNotStored, EndNone, 0, AtNone, 101}, 5, "result not stored: drive not ready"},
        {{RunInProgress}, 6, "never finished"},
    };
    std::string listed = "\nRuns left early:\n";
    int minute = 0;
    for (const Case& c : cases)
        for (int k = 0; k < c.runs; k++, minute++) {
            DateTime start = minute == 0 ? midnight : DateTime{2026, 5, 4, 9, minute, 0};
            logs.LeftEarly("Bob", "WORDS", {{1, 1, 900}, {2, 1, 900}}, start, c.how);
            std::string says = c.how.status == RunInProgress
                                   ? "started " + start.Text().substr(11) + ", " + c.says
                                   : c.says;
            listed += "  " + start.Text() + "  Bob  WORDS  " + says + "\n";
        }
    logs.Save(dir.string());
    const std::string counted =
        "21 runs left early (1 with Esc, 2 by Ctrl+C, 3 by a signal, 4 by the terminal closing, "
        "5 with the result not stored, 6 never finished), none of them a result";
    const std::string results = "record,student,test,percent,date\n"
                                "1,Ann,WORDS,100.00,2026-05-04 00:00:00\n"
                                "2,Ann,OTHER,66.67,2026-05-04 08:00:00\n";
    for (const char* since : {"", "2026-05-04"}) {
        SCOPED_TRACE(since);
        std::vector<std::string> more;
        if (*since) more = {"--since", since};
        std::vector<std::string> csv{"scores", dir.string(), "--csv"},
            table{"scores", dir.string()};
        csv.insert(csv.end(), more.begin(), more.end());
        table.insert(table.end(), more.begin(), more.end());
        ToolRun r = Tool(csv);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, results);
        EXPECT_THAT(r.err, HasSubstr(counted));
        if (*since) {
            EXPECT_THAT(r.err, HasSubstr("2 results since 2026-05-04; left out: 0 earlier ones, 0 "
                                         "without a date"));
        }
        r = Tool(table);
        ASSERT_NE(r.out.find("\nRuns left early:\n"), std::string::npos) << r.out;
        EXPECT_EQ(r.out.substr(r.out.find("\nRuns left early:\n")), listed);
    }
}

// The table lists the latest runs left early, a page of them, and says so when there are more.
TEST_F(ToolDir, ScoresListTheLatestRunsLeftEarly) {
    ClassLogs logs;
    logs.Test("WORDS", TestBytes(2));
    logs.Completed("Ann", "WORDS", {{1, 1, 900}, {2, 2, 900}}, {2026, 5, 4, 8, 0, 0});
    for (int k = 0; k <= int(ktool::MaxLeftEarlyLines); k++)
        logs.Abandoned("Student " + std::to_string(k), "WORDS", {{1, 0, 0}},
                       {2026, 5, 5, 8 + k / 60, k % 60, 0});
    logs.Save(dir.string());
    ToolRun r = Tool({"scores", dir.string()});
    EXPECT_EQ(r.status, 0) << r.err;
    size_t at = r.out.find("\nThe latest runs left early:\n");
    ASSERT_NE(at, std::string::npos) << r.out;
    std::istringstream list(r.out.substr(at + 29));
    std::vector<std::string> lines;
    for (std::string line; std::getline(list, line);) lines.push_back(line);
    ASSERT_EQ(lines.size(), ktool::MaxLeftEarlyLines);
    EXPECT_EQ(lines.front(), "  2026-05-05 08:01  Student 1  WORDS  Esc at question 1 of 2");
    EXPECT_EQ(lines.back(), "  2026-05-05 11:20  Student 200  WORDS  Esc at question 1 of 2");
}

// Since a date, the runs left early are those of the days since, listed under the plain
// heading when every one of them is there, though earlier ones were left out.
TEST_F(ToolDir, ScoresSinceADateListAllItsRunsLeftEarly) {
    ClassLogs logs;
    logs.Test("WORDS", TestBytes(2));
    logs.Completed("Ann", "WORDS", {{1, 1, 900}, {2, 2, 900}}, {2026, 5, 5, 8, 0, 0});
    logs.Abandoned("Bob", "WORDS", {{1, 0, 0}}, {2026, 5, 4, 8, 0, 0});
    logs.Abandoned("Cleo", "WORDS", {{1, 0, 0}}, {2026, 5, 5, 9, 0, 0});
    logs.Save(dir.string());
    ToolRun r = Tool({"scores", dir.string(), "--since", "2026-05-05"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_THAT(r.out,
                testing::EndsWith("\nRuns left early:\n"
                                  "  2026-05-05 09:00  Cleo  WORDS  Esc at question 1 of 2\n"));
}

// What the join cannot open is named with its reason; a score log whose reading fails part
// way is a problem of the log, not an end of it.
TEST_F(ToolDir, TheJoinSaysWhatItCannotRead) {
    Write("PLOXE.SCR", ScoreRecordBytes("Ann", "WORDS", " 50.00"));
    Write("PLOXE.ANS", "");
    struct Case {
        std::string scores, answers;
        bool read;
        std::string error;
        std::vector<std::string> problems;
    } cases[] = {
        {Path("NONE.SCR"),
         Path("PLOXE.ANS"),
         false,
         "cannot read " + Path("NONE.SCR") + ": No such file or directory",
         {}},
        {Path("PLOXE.SCR"),
         Path("NONE.ANS"),
         false,
         "cannot read " + Path("NONE.ANS") + ": No such file or directory",
         {}},
        // Reading at the start of a process's memory fails with EIO.
        {"/proc/self/mem", "", true, "", {"read error: Input/output error"}},
    };
    for (const Case& c : cases)
        for (bool whole : {true, false}) {
            SCOPED_TRACE(c.scores + " " + c.answers + (whole ? " whole" : " briefs"));
            ktool::ClassReading reading;
            std::string error;
            int runs = 0;
            EXPECT_EQ(ktool::ForEachRun(
                          c.scores, c.answers, whole, [&](const ktool::ClassRun&) { runs++; },
                          reading, error),
                      c.read);
            EXPECT_EQ(error, c.error);
            EXPECT_EQ(reading.scoreProblems, c.problems);
            EXPECT_EQ(runs, 0);
        }
}

// A stream says why it cannot read: a descriptor it cannot read from is refused and closed,
// and a read that fails ends the records with the reason.
TEST(RecordStream, SaysWhyItCannotRead) {
    int fd = open("/dev/null", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    std::string error;
    {
        ktool::RecordStream refused(62);
        EXPECT_FALSE(refused.Open(fd, error));
        EXPECT_EQ(error, "Invalid argument");
        EXPECT_EQ(fcntl(fd, F_GETFD), -1) << "the descriptor is closed";
    }
    ktool::RecordStream failing(62);
    int mem = open("/proc/self/mem", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(mem, 0);
    ASSERT_TRUE(failing.Open(mem, error)) << error;
    EXPECT_EQ(failing.Next(), nullptr);
    EXPECT_EQ(failing.Error(), "Input/output error");
    EXPECT_EQ(failing.TailBytes(), 0u);
}
