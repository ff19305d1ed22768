// keldrix-tool questions: every answer counted per question of the test file as it stands,
// hardest first; older versions of the file apart; damaged records skipped and said; the
// item analysis's columns after the first ones, and its flags.
#include <algorithm>
#include <cstring>

#include <gmock/gmock.h>

#include "answers_fixture.h"
#include "formats/records.h"
#include "questions.h"
#include "tool_helpers.h"

using ::testing::HasSubstr;

namespace {
// The CSV with each line cut to its first nine fields: the columns that came first, whose
// order stays (the item analysis's columns follow them).
std::string FirstNine(const std::string& csv, char separator = ',') {
    std::string out;
    size_t at = 0;
    while (at < csv.size()) {
        size_t end = csv.find('\n', at);
        std::string line = csv.substr(at, end - at);
        size_t cut = 0;
        for (int i = 0; i < 9 && cut != std::string::npos; i++)
            cut = line.find(separator, cut + (i ? 1 : 0));
        out += line.substr(0, cut) + "\n";
        at = end == std::string::npos ? csv.size() : end + 1;
    }
    return out;
}

// WORDS has three questions with the right choices 1, 2 and 3. Ann and Bob complete it,
// Cy answers one question and leaves at the next with Esc.
class Questions : public ToolDir {
  protected:
    void SetUp() override {
        ToolDir::SetUp();
        logs.Test("WORDS", TestBytes(3));
        logs.Test("PAIRS", TestBytes(1));
        logs.Completed("Ann", "WORDS", {{1, 1, 1000}, {2, 3, 2000}, {3, 3, 3000}},
                       {2026, 3, 1, 9, 0, 0});
        logs.Completed("Bob", "WORDS", {{2, 3, 4000}, {1, 2, 1600}, {3, 1, 2500}},
                       {2026, 3, 1, 9, 5, 0});
        logs.Abandoned("Cy", "WORDS", {{3, 3, 500}, {1, 0, 0}}, {2026, 3, 1, 9, 7, 0});
        logs.Completed("Cy", "PAIRS", {{1, 1, 1200}}, {2026, 3, 1, 9, 8, 0});
        logs.Save(dir.string());
    }
    ClassLogs logs;
    const std::string header = "test,question,text,asked,right,percent_right,top_wrong_choice,"
                               "top_wrong_count,median_seconds\n";
    const std::string words = "WORDS,2,Question 2,2,0,0.0,c 2,2,3.0\n"
                              "WORDS,1,Question 1,2,1,50.0,b 1,1,1.3\n"
                              "WORDS,3,Question 3,3,2,66.7,a 3,1,2.5\n";
};
} // namespace

TEST_F(Questions, CsvCountsEveryAnswerHardestFirst) {
    ToolRun r = Tool({"questions", dir.string(), "--csv"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.substr(0, r.out.find('\n') + 1),
              header.substr(0, header.size() - 1) +
                  ",right_choice,choice1_count,choice2_count,choice3_count,choice4_count,"
                  "facility,discrimination,flags,students,test_mean,test_sd,kr20,sem\n");
    EXPECT_EQ(FirstNine(r.out), header + "PAIRS,1,Question 1,1,1,100.0,,0,1.2\n" + words);
    // Every choice counted, the right one named; the facility of the first runs (Ann's and
    // Bob's; Cy's left early); too few students for the rest.
    EXPECT_THAT(r.out, HasSubstr("\nWORDS,3,Question 3,3,2,66.7,a 3,1,2.5,3,1,0,2,0,0.500,,,2,"
                                 "1.000,,,\n"));
    // A facility of none right is 0, not none; a test of one question has its facility and
    // mean too.
    EXPECT_THAT(r.out, HasSubstr("\nWORDS,2,Question 2,2,0,0.0,c 2,2,3.0,2,0,0,2,0,0.000,,,2,"
                                 "1.000,,,\n"));
    EXPECT_THAT(r.out, HasSubstr("\nPAIRS,1,Question 1,1,1,100.0,,0,1.2,1,1,0,0,0,1.000,,,1,"
                                 "1.000,,,\n"));
    r = Tool({"questions", dir.string(), "words.tst", "--excel"});
    EXPECT_EQ(FirstNine(r.out, ';'),
              "\xEF\xBB\xBFtest;question;text;asked;right;percent_right;top_wrong_choice;"
              "top_wrong_count;median_seconds\n"
              "WORDS;2;Question 2;2;0;0,0;c 2;2;3,0\n"
              "WORDS;1;Question 1;2;1;50,0;b 1;1;1,3\n"
              "WORDS;3;Question 3;3;2;66,7;a 3;1;2,5\n");
}

TEST_F(Questions, TableAndJson) {
    ToolRun r = Tool({"questions", dir.string(), "WORDS"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out,
              "WORDS.TST, 2 completed runs, 1 run left early, hardest question first\n\n"
              "   #  Asked  Right  Right %  Median s  Wrong choice most taken  Question\n"
              "   2      2      0      0.0       3.0  3 c 2 (2)                Question 2\n"
              "   1      2      1     50.0       1.3  2 b 1 (1)                Question 1\n"
              "   3      3      2     66.7       2.5  1 a 3 (1)                Question 3\n"
              "First completed runs of 2 students: mean 1.00 of 3 right; the spread, the\n"
              "  reliability and the discrimination need at least 20 students.\n\n"
              "WORDS: 1 run left early (1 with Esc); their answers up to then are counted\n");
    r = Tool({"questions", dir.string(), "--json"});
    EXPECT_THAT(r.out, HasSubstr("{\"question\": 2, \"text\": \"Question 2\", \"asked\": 2, "
                                 "\"right\": 0, \"percent_right\": 0.0, \"top_wrong_choice\": 3, "
                                 "\"top_wrong_text\": \"c 2\", \"top_wrong_count\": 2, "
                                 "\"median_seconds\": 3.0, \"right_choice\": 2, \"choices\": "
                                 "[{\"text\": \"a 2\", \"count\": 0}, {\"text\": \"b 2\", "
                                 "\"count\": 0}, {\"text\": \"c 2\", \"count\": 2}, {\"text\": "
                                 "\"d 2\", \"count\": 0}], \"facility\": 0.000, "
                                 "\"discrimination\": null, \"flags\": []}"));
    EXPECT_THAT(r.out, HasSubstr("\"runs\": 3, \"runs_left_early\": 1, \"students\": 2, "
                                 "\"mean\": 1.000, \"sd\": null, \"kr20\": null, \"sem\": null"));
}

// Runs left early of tests in turn are counted each with its own test.
TEST_F(Questions, RunsLeftEarlyCountWithTheirOwnTest) {
    logs.Abandoned("Dee", "PAIRS", {{1, 0, 0}}, {2026, 3, 1, 9, 9, 0});
    logs.Abandoned("Dee", "WORDS", {{2, 0, 0}}, {2026, 3, 1, 9, 10, 0});
    logs.Save(dir.string());
    ToolRun r = Tool({"questions", dir.string(), "--csv"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_THAT(r.err, HasSubstr("PAIRS: 1 run left early (1 with Esc);"));
    EXPECT_THAT(r.err, HasSubstr("WORDS: 2 runs left early (2 with Esc);"));
}

// Runs left early are counted apart for the first thousand tests that have them, and for no
// test after those (a log of many tests must not take all the memory).
TEST_F(ToolDir, QuestionsCountRunsLeftEarlyApartForAThousandTests) {
    ClassLogs logs;
    for (int t = 1; t <= 1001; t++) {
        char name[8];
        std::snprintf(name, sizeof name, "T%04d", t);
        logs.Test(name, TestBytes(1));
        logs.Abandoned("Dee", name, {{1, 0, 0}}, {2026, 3, 1, 9, 0, 0});
    }
    logs.Save(dir.string());
    ToolRun r = Tool({"questions", dir.string(), "--csv"});
    EXPECT_THAT(r.err, HasSubstr("T0001: 1 run left early (1 with Esc);"));
    EXPECT_THAT(r.err, HasSubstr("T1000: 1 run left early (1 with Esc);"));
    EXPECT_EQ(r.err.find("T1001:"), std::string::npos) << r.err.substr(r.err.size() - 300);
}

// The program keeps the test's name as the student typed it, in any letter case; the test
// asked for is found in any case too.
TEST_F(ToolDir, QuestionsFindATestNamedInAnyCase) {
    ClassLogs logs;
    logs.Test("zebra", TestBytes(1));
    logs.Completed("Ann", "zebra", {{1, 1, 1000}}, {2026, 3, 1, 9, 0, 0});
    logs.Save(dir.string());
    for (const char* asked : {"ZEBRA", "Zebra.tst", "zebra"}) {
        SCOPED_TRACE(asked);
        ToolRun r = Tool({"questions", dir.string(), asked, "--csv"});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_THAT(r.out, HasSubstr("\nzebra,1,Question 1,1,1,100.0,,0,1.0,"));
    }
}

// A student's first completed run of a test is the one the item analysis takes, however the
// later runs spell the name (letter case, spaces around it) and whether a later run's name
// fields are the same bytes as the first's; fields whose bytes are alike but for the name's
// length (a record with letters past it) name two students.
TEST_F(ToolDir, QuestionsTakeEachStudentsFirstCompletedRun) {
    ClassLogs logs;
    logs.Test("WORDS", TestBytes(3));
    std::vector<Answer> right = {{1, 1, 1000}, {2, 2, 1000}, {3, 3, 1000}};
    std::vector<Answer> wrong = {{1, 2, 1000}, {2, 3, 1000}, {3, 1, 1000}};
    logs.Completed("Ann", "WORDS", right, {2026, 3, 1, 9, 0, 0});
    logs.Completed(" ANN", "WORDS", wrong, {2026, 3, 1, 9, 5, 0});
    logs.Completed("Ann", "WORDS", wrong, {2026, 3, 1, 9, 6, 0});
    logs.Completed("Bob", "WORDS", wrong, {2026, 3, 1, 9, 7, 0});
    logs.Completed("bob", "WORDS", right, {2026, 3, 1, 9, 8, 0});
    logs.Save(dir.string());
    ToolRun r = Tool({"questions", dir.string()});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_THAT(r.out, HasSubstr("First completed runs of 2 students: mean 1.50 of 3 right"));

    // Bob once more, his name's field holding "Bobby" with a length of 3; then Bobby.
    logs.Completed("Bobby", "WORDS", wrong, {2026, 3, 1, 9, 9, 0});
    AnswerRecord bob;
    std::memcpy(&bob, logs.answerLog.data() + logs.answerLog.size() - sizeof bob, sizeof bob);
    bob.StudentName.len = 3;
    StoreLe32(bob.crc, AnswerRecordCrc(bob));
    logs.answerLog.replace(logs.answerLog.size() - sizeof bob, sizeof bob,
                           reinterpret_cast<const char*>(&bob), sizeof bob);
    logs.Completed("Bobby", "WORDS", right, {2026, 3, 1, 9, 10, 0});
    logs.Save(dir.string());
    r = Tool({"questions", dir.string()});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_THAT(r.out, HasSubstr("First completed runs of 3 students: mean 2.00 of 3 right"));
}

TEST_F(Questions, AnOlderVersionOfTheFileIsCountedApart) {
    // WORDS.TST is made again with four questions: the runs so far were of the old one.
    ClassLogs next = logs;
    next.Test("WORDS", TestBytes(4));
    next.Completed("Dee", "WORDS", {{4, 4, 800}, {1, 2, 900}}, {2026, 4, 1, 9, 0, 0});
    next.Save(dir.string());
    ToolRun r = Tool({"questions", dir.string(), "WORDS", "--csv"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(FirstNine(r.out), header + "WORDS,1,Question 1,1,0,0.0,b 1,1,0.9\n"
                                         "WORDS,4,Question 4,1,1,100.0,,0,0.8\n"
                                         "WORDS,2,Question 2,0,0,,,0,\n"
                                         "WORDS,3,Question 3,0,0,,,0,\n");
    EXPECT_THAT(r.err, HasSubstr("WORDS: 3 runs of another version of the test file (543 bytes"));
    r = Tool({"questions", dir.string(), "WORDS"});
    EXPECT_THAT(r.out, HasSubstr("WORDS.TST, 2 completed runs, 1 run left early, another "
                                 "version of the file (543\n  bytes, "));
    EXPECT_THAT(r.out, HasSubstr("   2      2      0      0.0       3.0  3 (2)\n"));
}

TEST_F(Questions, DamagedRecordsMissingFilesAndLogs) {
    logs.DamageLast(30); // Cy's PAIRS run: a name byte
    logs.answerLog += std::string(7, '\0');
    logs.Save(dir.string());
    std::filesystem::remove(Path("PAIRS.TST"));
    ToolRun r = Tool({"questions", dir.string(), "--csv"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(FirstNine(r.out), header + words);
    EXPECT_THAT(r.err, HasSubstr("answers record 4 is damaged (its checksum does not match); "
                                 "skipped"));
    EXPECT_THAT(r.err, HasSubstr("the last 7 bytes are a partial record"));
    logs.answerLog.clear();
    logs.Completed("Cy", "PAIRS", {{1, 2, 1200}}, {2026, 3, 1, 9, 8, 0});
    logs.Save(dir.string());
    std::filesystem::remove(Path("PAIRS.TST"));
    r = Tool({"questions", dir.string()});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_THAT(r.out, HasSubstr("   1      1      0      0.0       1.2  2 (1)\n"));
    EXPECT_THAT(r.out, HasSubstr("no test file PAIRS.TST in " + dir.string()));
    r = Tool({"questions", dir.string(), "PAIRS", "--json"});
    std::string tail = "\n    ]}\n  ],\n  \"notes\": [\n    \"no test file PAIRS.TST in ";
    tail += dir.string();
    tail += ": its questions are shown by number only\",\n    \"PAIRS: 1 run of another version of "
            "the test file (181 bytes, CRC-32 5C48B647), counted apart\"\n  ]\n}\n";
    ASSERT_GE(r.out.size(), tail.size());
    EXPECT_EQ(r.out.substr(r.out.size() - tail.size()), tail) << r.out;
    // An answer field that names no choice, and no run that shows the right one: the row
    // keeps its columns, the right choice's empty.
    ClassLogs odd;
    std::string bytes = TestBytes(1);
    size_t answer = bytes.rfind(std::string(1, '\x01') + "1"); // the answer field, "1"
    ASSERT_NE(answer, std::string::npos);
    bytes[answer + 1] = '5';
    odd.Test("ODD", bytes);
    odd.Completed("Cy", "ODD", {{1, 2, 1200}}, {2026, 3, 1, 9, 8, 0});
    odd.Save(dir.string());
    r = Tool({"questions", dir.string(), "ODD", "--csv"});
    size_t headerEnd = r.out.find('\n');
    ASSERT_NE(headerEnd, std::string::npos) << r.err;
    std::string head = r.out.substr(0, headerEnd), row = r.out.substr(headerEnd + 1);
    EXPECT_THAT(row, HasSubstr(",1.2,,0,1,0,0,")) << r.out << r.err;
    EXPECT_EQ(std::count(row.begin(), row.end(), ','), std::count(head.begin(), head.end(), ','))
        << r.out;
    std::filesystem::remove(Path("PLOXE.ANS"));
    r = Tool({"questions", dir.string()});
    EXPECT_EQ(r.status, 1);
    EXPECT_THAT(r.err, HasSubstr("no answers log " + Path("PLOXE.ANS")));
}

// Times of a minute and over still count in the median (here of an even count: 61 and
// 62 s); choice 4 can be the wrong choice most taken; of two wrong choices taken as often,
// the first is named; ties of percent right in a fixed order.
TEST_F(ToolDir, QuestionsLongTimesChoiceFourAndTies) {
    ClassLogs logs;
    logs.Test("WORDS", TestBytes(4)); // right choices 1, 2, 3 and 4
    struct Run {
        int q1;
        uint32_t ms1;
        int q2, q3;
    } runs[] = {{4, 500, 2, 1}, {4, 61000, 2, 2}, {4, 62000, 2, 3}, {1, 70000, 1, 3}};
    int minute = 0;
    for (const Run& r : runs)
        logs.Completed("Ann", "WORDS",
                       {{1, r.q1, r.ms1}, {2, r.q2, 1000}, {3, r.q3, 1000}, {4, 4, 1000}},
                       {2026, 3, 1, 9, minute++, 0});
    logs.Save(dir.string());
    ToolRun r = Tool({"questions", dir.string(), "--csv"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(FirstNine(r.out), "test,question,text,asked,right,percent_right,top_wrong_choice,"
                                "top_wrong_count,median_seconds\n"
                                "WORDS,1,Question 1,4,1,25.0,d 1,3,61.5\n"
                                "WORDS,3,Question 3,4,2,50.0,a 3,1,1.0\n"
                                "WORDS,2,Question 2,4,3,75.0,a 2,1,1.0\n"
                                "WORDS,4,Question 4,4,4,100.0,,0,1.0\n");
    // All at 50 percent right: the question asked more often first, then by number.
    logs.Test("PAIRS", TestBytes(3));
    std::vector<std::vector<Answer>> pairs = {{{1, 1, 1000}, {2, 1, 1000}, {3, 3, 1000}},
                                              {{1, 2, 1000}, {2, 2, 1000}, {3, 1, 1000}},
                                              {{3, 3, 1000}},
                                              {{3, 1, 1000}}};
    for (const auto& answers : pairs) logs.Completed("Bo", "PAIRS", answers, {2026, 3, 2, 9, 0, 0});
    logs.Save(dir.string());
    r = Tool({"questions", dir.string(), "PAIRS", "--csv"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(FirstNine(r.out), "test,question,text,asked,right,percent_right,top_wrong_choice,"
                                "top_wrong_count,median_seconds\n"
                                "PAIRS,3,Question 3,4,2,50.0,a 3,2,1.0\n"
                                "PAIRS,1,Question 1,2,1,50.0,b 1,1,1.0\n"
                                "PAIRS,2,Question 2,2,1,50.0,a 2,1,1.0\n");
}

TEST_F(Questions, SinceADateCountsTheLaterRunsOnly) {
    ClassLogs next = logs;
    next.Completed("Dee", "WORDS", {{1, 1, 700}, {2, 2, 800}, {3, 1, 900}}, {2026, 4, 1, 9, 0, 0});
    next.Save(dir.string());
    ToolRun r = Tool({"questions", dir.string(), "--csv", "--since", "2026-03-15"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(FirstNine(r.out), header + "WORDS,3,Question 3,1,0,0.0,a 3,1,0.9\n"
                                         "WORDS,1,Question 1,1,1,100.0,,0,0.7\n"
                                         "WORDS,2,Question 2,1,1,100.0,,0,0.8\n");
    EXPECT_THAT(r.err, HasSubstr("1 run since 2026-03-15; left out: 4 earlier ones\n"));
    r = Tool({"questions", dir.string(), "PAIRS", "--since=2026-03-01"});
    EXPECT_THAT(r.out, HasSubstr("\n1 run since 2026-03-01; left out: 0 earlier ones\n"))
        << "the runs of the test asked for, the day itself counted";
    EXPECT_EQ(r.err, "") << "the table carries its notes itself";
    r = Tool({"questions", dir.string(), "--since", "2026-02-30"});
    EXPECT_EQ(r.status, 2);
    EXPECT_THAT(r.err, HasSubstr("--since takes a date as YYYY-MM-DD"));
    // --until: up to the end of its day; with --since, the runs between.
    r = Tool({"questions", dir.string(), "WORDS", "--csv", "--until", "2026-03-01"});
    EXPECT_THAT(r.err, HasSubstr("3 runs until 2026-03-01; left out: 1 later one\n"));
    EXPECT_THAT(r.out, HasSubstr("\nWORDS,3,Question 3,3,2,66.7,"));
    r = Tool({"questions", dir.string(), "--csv", "--since=2026-03-02", "--until=2026-04-01"});
    EXPECT_EQ(FirstNine(r.out), header + "WORDS,3,Question 3,1,0,0.0,a 3,1,0.9\n"
                                         "WORDS,1,Question 1,1,1,100.0,,0,0.7\n"
                                         "WORDS,2,Question 2,1,1,100.0,,0,0.8\n");
    r = Tool({"questions", dir.string(), "--until", "yesterday"});
    EXPECT_EQ(r.status, 2);
    EXPECT_THAT(r.err, HasSubstr("--until takes a date as YYYY-MM-DD"));
}

// --until keeps its day to the last second (a leap second too), and the note names what
// each filter left out.
TEST_F(ToolDir, QuestionsUntilKeepsItsDayToTheLastSecond) {
    ClassLogs logs;
    logs.Test("WORDS", TestBytes(2));
    for (auto [student, start] :
         {std::pair<const char*, ktool::DateTime>{"Ann", {2026, 3, 1, 0, 0, 0}},
          {"Bob", {2026, 3, 1, 23, 59, 59}},
          {"Dee", {2026, 3, 1, 23, 59, 60}}, // a leap second
          {"Cy", {2026, 3, 2, 0, 0, 0}}})
        logs.Completed(student, "WORDS", {{1, 1, 900}, {2, 2, 900}}, start);
    logs.Save(dir.string());
    struct {
        std::vector<std::string> dates;
        std::string note;
    } cases[] = {
        {{"--until=2026-03-01"}, "3 runs until 2026-03-01; left out: 1 later one\n"},
        {{"--since=2026-03-01", "--until=2026-03-01"},
         "3 runs from 2026-03-01 to 2026-03-01; left out: 0 earlier ones, 1 later one\n"},
        {{"--since=2026-03-02", "--until=2026-03-02"},
         "1 run from 2026-03-02 to 2026-03-02; left out: 3 earlier ones, 0 later ones\n"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {"questions", dir.string(), "--csv"};
        args.insert(args.end(), c.dates.begin(), c.dates.end());
        ToolRun r = Tool(args);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_THAT(r.err, HasSubstr(c.note)) << c.dates.back();
    }
}

// With enough students the item analysis flags a question that the strong get wrong and the
// weak right, and choices nobody takes; a reliability below zero is shown, its standard
// error of measurement not.
TEST_F(ToolDir, QuestionsFlagsWeakQuestions) {
    ClassLogs logs;
    logs.Test("WORDS", TestBytes(3)); // right choices 1, 2 and 3
    for (int s = 0; s < 24; s++) {
        bool strong = s % 2 == 0;
        logs.Completed(
            "Student " + std::to_string(s), "WORDS",
            {{1, strong ? 1 : 2, 900}, {2, strong ? 2 : 1, 900}, {3, strong ? 1 : 3, 900}},
            {2026, 3, 1, 9, 0, 0});
    }
    logs.Save(dir.string());
    ToolRun r = Tool({"questions", dir.string(), "--csv"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_THAT(r.out, HasSubstr("\nWORDS,3,Question 3,24,12,50.0,a 3,12,0.9,3,12,0,12,0,0.500,"
                                 "-1.000,\"negative discrimination; choice 2 never taken; choice "
                                 "4 never taken\",24,1.500,0.500,-3.000,\n"));
    EXPECT_THAT(r.out, HasSubstr("\nWORDS,1,Question 1,24,12,50.0,b 1,12,0.9,1,12,12,0,0,0.500,,"
                                 "\"choice 3 never taken; choice 4 never taken\",24,"));
    r = Tool({"questions", dir.string()});
    EXPECT_THAT(r.out, HasSubstr("First completed runs of 24 students: mean 1.50 of 3 right, "
                                 "standard deviation\n  0.50, reliability (KR-20) -3.000.\n"
                                 "Question 1: choice 3 never taken, choice 4 never taken\n"));
}

// The item analysis at its bounds: from exactly 20 students on, with figures worked out by
// hand. PAIR: 5 students each right on both questions, on the first only, on the second
// only, on neither; its questions measure nothing in common (discrimination and KR-20
// exactly 0, flagged), and its second question has two choices only, whose missing ones are
// never flagged as not taken. EDGE, 22 students (6, 4, 6, 6 of the same kinds): a
// discrimination of exactly 0.1, not flagged, and every choice taken. The 42 students' runs
// of the two tests are more than the first room of the name cache holds.
TEST_F(ToolDir, QuestionsItemAnalysisAtItsBounds) {
    struct Kinds {
        const char* test;
        int bothRight, firstOnly, secondOnly, neither;
    } kinds[] = {{"PAIR", 5, 5, 5, 5}, {"EDGE", 6, 4, 6, 6}};
    ClassLogs logs;
    std::string pair = TestBytes(2); // right choices 1 and 2
    TestEntry second;
    std::memcpy(&second, pair.data() + sizeof second, sizeof second);
    second.Choices[2].Set(nullptr, 0);
    second.Choices[3].Set(nullptr, 0);
    std::memcpy(pair.data() + sizeof second, &second, sizeof second);
    logs.Test("PAIR", pair);
    logs.Test("EDGE", TestBytes(2));
    const int notTwo[] = {1, 3, 4};
    for (const Kinds& k : kinds) {
        int wrong1 = 0, wrong2 = 0; // EDGE's wrong answers take the other choices in turn
        bool edge = std::string(k.test) == "EDGE";
        int students = k.bothRight + k.firstOnly + k.secondOnly + k.neither;
        for (int s = 0; s < students; s++) {
            bool right1 = s < k.bothRight + k.firstOnly;
            bool right2 = s < k.bothRight || (s >= k.bothRight + k.firstOnly &&
                                              s < k.bothRight + k.firstOnly + k.secondOnly);
            int key1 = right1 ? 1 : edge ? 2 + wrong1++ % 3 : 2;
            int key2 = right2 ? 2 : edge ? notTwo[wrong2++ % 3] : 1;
            logs.Completed("Student " + std::to_string(s + 1), k.test,
                           {{1, key1, 1000}, {2, key2, 1000}}, {2026, 3, 1, 9, 0, 0});
        }
    }
    logs.Save(dir.string());
    ToolRun r = Tool({"questions", dir.string(), "--csv"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.substr(r.out.find('\n') + 1),
              "EDGE,1,Question 1,22,10,45.5,b 1,4,1.0,1,10,4,4,4,0.455,0.100,,22,1.000,0.739,"
              "0.182,0.668\n"
              "EDGE,2,Question 2,22,12,54.5,a 2,4,1.0,2,4,12,3,3,0.545,0.100,,22,1.000,0.739,"
              "0.182,0.668\n"
              "PAIR,1,Question 1,20,10,50.0,b 1,10,1.0,1,10,10,0,0,0.500,0.000,\"discrimination "
              "near zero; choice 3 never taken; choice 4 never taken\",20,1.000,0.707,0.000,"
              "0.707\n"
              "PAIR,2,Question 2,20,10,50.0,a 2,10,1.0,2,10,10,0,0,0.500,0.000,discrimination "
              "near zero,20,1.000,0.707,0.000,0.707\n");
}

// The median time of a question: exact to the hundredth up to 20 s, within a tenth to a
// minute and a second beyond; every time counts, however long, and none wraps around.
TEST_F(ToolDir, QuestionsMedianTimes) {
    auto Times = [](size_t a, uint32_t msA, size_t b, uint32_t msB) {
        std::vector<uint32_t> ms(a, msA);
        ms.resize(a + b, msB);
        return ms;
    };
    struct Case {
        const char* test;
        std::vector<uint32_t> ms;
        const char* median;
    } cases[] = {
        {"EVEN", {1040, 1050}, "1.0"},    // 1.045 s, where tenths would give 1.05
        {"ROUNDED", {1044, 1054}, "1.0"}, // each to its nearest hundredth, 1.04 and 1.05
        {"ZERO", {0, 1000}, "0.5"},       // a key typed ahead: no time at all
        {"ODD", {500, 19990, 3000}, "3.0"},
        {"NEAR20", {19940, 19980}, "20.0"},
        {"AT20", {19994, 19995}, "20.0"}, // the last hundredth and the first tenth
        {"PAST20", {20050}, "20.1"},      // the first step of tenths
        {"PAST20R", {20044}, "20.0"},     // 20.04 s, to its nearest hundredth first
        {"NEAR600", {599500}, "600.0"},   // the step at the end of the seconds
        {"TENTHS", {30000, 31000}, "30.5"},
        {"MINUTE", {59990, 60000}, "60.0"},
        {"SECONDS", {125400, 125400, 1000}, "125.0"},
        {"LONGFEW", {1000, 1000, 10800000}, "1.0"},
        {"LONG", {1000, 10800000, 10800000}, "7200.0"},
        {"LARGEST", {4294967295u}, "7200.0"},
        {"MANY", Times(257, 1000, 256, 3000), "1.0"}, // more in one bin than a byte holds
        {"MANYLATE", Times(200, 1000, 300, 3000), "3.0"},
        {"CARRIED", Times(256, 1000, 257, 3000), "3.0"}, // a full byte carried: no more
    };
    ClassLogs logs;
    for (const Case& c : cases) {
        logs.Test(c.test, TestBytes(1));
        for (uint32_t ms : c.ms) logs.Completed("Ann", c.test, {{1, 1, ms}}, {2026, 3, 1, 9, 0, 0});
    }
    logs.Save(dir.string());
    ToolRun r = Tool({"questions", dir.string(), "--csv"});
    EXPECT_EQ(r.status, 0) << r.err;
    std::string rows = FirstNine(r.out);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.test);
        std::string count = std::to_string(c.ms.size()), row = "\n";
        row.append(c.test).append(",1,Question 1,").append(count).append(",").append(count);
        EXPECT_THAT(rows, HasSubstr(row.append(",100.0,,0,").append(c.median).append("\n")));
    }
}

// A run of a 50-question test ended by a signal at its last question counts the answers it
// has and nothing more; with the file gone its questions are shown by number, the fiftieth
// too.
TEST_F(ToolDir, QuestionsOfFiftyQuestionsEndedByASignal) {
    ClassLogs logs;
    logs.Test("FIFTY", TestBytes(50));
    std::vector<Answer> all, upTo49;
    for (int q = 1; q <= 50; q++) all.push_back({q, 1 + (q - 1) % 4, 1000});
    upTo49.assign(all.begin(), all.end() - 1);
    upTo49.push_back({50, 0, 0});
    logs.Completed("Ann", "FIFTY", all, {2026, 3, 1, 9, 0, 0});
    logs.LeftEarly("Bob", "FIFTY", upTo49, {2026, 3, 1, 9, 5, 0},
                   {RunEnded, EndSignal, 15, AtQuestion});
    logs.Save(dir.string());
    ToolRun r = Tool({"questions", dir.string(), "--csv"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_THAT(r.out, HasSubstr("\nFIFTY,2,Question 2,2,2,100.0,,0,1.0,2,0,2,0,0,1.000,"));
    EXPECT_THAT(r.out, HasSubstr("\nFIFTY,50,Question 50,1,1,100.0,,0,1.0,2,0,1,0,0,1.000,"));
    std::filesystem::remove(Path("FIFTY.TST"));
    r = Tool({"questions", dir.string(), "--json"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_THAT(r.out, HasSubstr("{\"question\": 2, \"text\": \"\", \"asked\": 2, \"right\": 2, "
                                 "\"percent_right\": 100.0, \"top_wrong_choice\": null, "
                                 "\"top_wrong_text\": \"\", \"top_wrong_count\": 0, "
                                 "\"median_seconds\": 1.0, \"right_choice\": 2,"));
    EXPECT_THAT(r.out, HasSubstr("{\"question\": 50, \"text\": \"\", \"asked\": 1, "));
}

// The versions of a test are told apart by size as well as CRC-32: two with the same CRC
// (each file ending in its own CRC gives the same one) are counted apart. And the runs of
// versions that come in turn, as when two copies of each test are in use, are each counted
// with their own version, however many versions the tally holds.
TEST_F(ToolDir, QuestionsCountEachVersionWithAllItsRuns) {
    auto withCrc = [](std::string bytes) {
        uint32_t crc = ktool::VersionOf(bytes).crc;
        for (int i = 0; i < 4; i++) bytes += char(crc >> (8 * i));
        return bytes;
    };
    ClassLogs logs;
    logs.Test("WORDS", withCrc(TestBytes(2)));
    logs.Completed("Ann", "WORDS", {{1, 1, 1000}}, {2026, 3, 1, 9, 0, 0});
    logs.Test("WORDS", withCrc(TestBytes(3)));
    logs.Completed("Bob", "WORDS", {{1, 1, 1000}}, {2026, 3, 1, 9, 1, 0});
    logs.Test("WORDS", TestBytes(3));
    logs.Save(dir.string());
    ToolRun r = Tool({"questions", dir.string(), "--csv"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_THAT(r.err, HasSubstr("WORDS: 1 run of another version of the test file (366 bytes, "
                                 "CRC-32 2144DF1C), counted apart\n"));
    EXPECT_THAT(r.err, HasSubstr("WORDS: 1 run of another version of the test file (547 bytes, "
                                 "CRC-32 2144DF1C), counted apart\n"));

    ClassLogs turns;
    for (int pass = 0; pass < 2; pass++)
        for (int t = 1; t <= ktool::QuestionTally::OthersInAll; t++) {
            std::string test = std::string("T").append(std::to_string(t));
            turns.Test(test, TestBytes(1)); // the old copy
            turns.Completed("Ann", test, {{1, 1, 1000}}, {2026, 3, 1 + pass, 9, 0, 0});
            turns.Test(test, TestBytes(2)); // the file in the folder
            turns.Completed("Bob", test, {{1, 1, 1000}}, {2026, 3, 1 + pass, 9, 1, 0});
        }
    turns.Save(dir.string());
    r = Tool({"questions", dir.string(), "--csv"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_THAT(r.err, ::testing::Not(HasSubstr("left out"))) << r.err;
    size_t apart = 0;
    for (size_t at = 0; (at = r.err.find("2 runs of another version", at)) != std::string::npos;
         at++)
        apart++;
    EXPECT_EQ(apart, 16u) << r.err;
    EXPECT_THAT(r.out, HasSubstr("\nT16,1,Question 1,2,2,100.0,"));
}

// Forged or many edited versions of a test: the version in the folder keeps its figures
// even after them; of the others, the first 5 of a test and 16 in all are counted apart and
// the runs of the rest counted in a note.
TEST_F(ToolDir, QuestionsCountFewVersionsApart) {
    ClassLogs logs;
    for (int k = 4; k <= 10; k++) {
        logs.Test("WORDS", TestBytes(k));
        logs.Completed("Old", "WORDS", {{1, 1, 1000}}, {2026, 3, 1, 9, 0, 0});
    }
    logs.Test("WORDS", TestBytes(3));
    logs.Completed("Ann", "WORDS", {{1, 1, 1000}, {2, 1, 2000}}, {2026, 3, 2, 9, 0, 0});
    for (int k = 1; k <= 13; k++) {
        std::string test = std::string("T").append(std::to_string(k));
        logs.Test(test, TestBytes(1));
        logs.Completed("Old", test, {{1, 1, 1000}}, {2026, 3, 1, 9, 0, 0});
        logs.Test(test, TestBytes(2)); // the file now: another version
    }
    logs.Test("LAST", TestBytes(1));
    logs.Completed("Ann", "LAST", {{1, 2, 1500}}, {2026, 3, 2, 9, 0, 0});
    logs.Save(dir.string());
    ToolRun r = Tool({"questions", dir.string(), "--csv"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_THAT(FirstNine(r.out), HasSubstr("\nLAST,1,Question 1,1,0,0.0,b 1,1,1.5\n"));
    EXPECT_THAT(FirstNine(r.out), HasSubstr("\nWORDS,2,Question 2,1,0,0.0,a 2,1,2.0\n"));
    size_t apart = 0;
    for (size_t at = 0;
         (at = r.err.find("of another version of the test file", at)) != std::string::npos; at++)
        apart++;
    EXPECT_EQ(apart, 16u) << r.err;
    EXPECT_THAT(r.err, HasSubstr(": T11: 1 run of another version"));
    EXPECT_THAT(r.err, ::testing::Not(HasSubstr(": T12: 1 run")));
    EXPECT_THAT(r.err, HasSubstr(": WORDS: 2 runs of further versions of the test file, left out "
                                 "of the figures: only the first 5 other versions are counted "
                                 "apart\n"));
    EXPECT_THAT(r.err, HasSubstr(": 2 runs of further tests, left out of the figures: only the "
                                 "first 16 versions that differ from their test file are counted "
                                 "apart\n"));
}

// The questions' figures from the records as read and from the runs decoded (as the report
// counts them) are the same: every choice right and wrong, times on both sides of 20 s and
// past two hours, runs left at a question, first runs and others, and a test whose file is
// gone, whose right choices come from the answers alone.
TEST_F(ToolDir, QuestionsCountTheRecordsAsTheDecodedRuns) {
    ClassLogs logs;
    logs.Test("WORDS", TestBytes(5));
    logs.Test("GONE", TestBytes(3));
    const uint32_t times[] = {0, 9990, 19994, 19995, 20050, 125400, 10800000, 4294967295u};
    uint32_t k = 0;
    for (int s = 0; s < 12; s++) {
        std::string student = "Student " + std::to_string(s % 5);
        for (const char* test : {"WORDS", "GONE"}) {
            int questions = test[0] == 'W' ? 5 : 3;
            std::vector<Answer> answers;
            for (int q = questions; q >= 1; q--, k++)
                answers.push_back({q, int(k * 7 % 4) + 1, times[k % 8]});
            if (s % 3 == 2) {
                answers.back().key = 0;
                logs.Abandoned(student, test, answers, {2026, 3, 1 + s, 9, 0, 0}, {});
            } else {
                logs.Completed(student, test, answers, {2026, 3, 1 + s, 9, 0, 0});
            }
        }
    }
    logs.Save(dir.string());
    std::filesystem::remove(dir / "GONE.TST");
    ktool::QuestionTally byRecord(dir.string()), byRun(dir.string());
    ktool::AnswerReader records, runs;
    records.OpenBytes(logs.answerLog);
    runs.OpenBytes(logs.answerLog);
    int n = 0;
    while (const ktool::AnswerRun* run = runs.Next()) {
        const AnswerRecord* r = records.NextRecord();
        ASSERT_NE(r, nullptr);
        bool first = n++ % 3 != 1;
        byRecord.Add(*r, run->test, first);
        byRun.Add(*run, first);
    }
    EXPECT_EQ(n, 24);
    std::string json = ktool::QuestionsAsJson(byRecord.Report(dir.string()), dir.string());
    EXPECT_EQ(json, ktool::QuestionsAsJson(byRun.Report(dir.string()), dir.string()));
    EXPECT_THAT(json, HasSubstr("\"median_seconds\": 7200.0"));
    EXPECT_THAT(json, HasSubstr("\"test\": \"GONE\""));
}

// Where no test file tells a question's right choice, it is the key of the last right answer
// (not of the last answer); and a tally made without a folder takes its texts from the folder
// it is reported with.
TEST_F(ToolDir, QuestionsRightChoiceOfTheLastRightAnswerAndTextsFromTheFolderReported) {
    struct Item {
        int question, key;
        bool right;
    };
    // Question 3 has only key 4's answers, and no file to say it is there.
    const std::vector<std::vector<Item>> runs = {{{1, 2, true}, {2, 4, true}, {3, 4, false}},
                                                 {{1, 3, true}, {2, 1, false}},
                                                 {{2, 2, false}, {1, 1, false}}};
    std::string log;
    int minute = 0;
    for (const auto& items : runs) {
        ktool::AnswerRun run;
        run.questionCount = 3;
        run.start = run.end = {2026, 3, 1, 9, minute++, 0};
        run.student = "Ann";
        run.test = "GONE";
        run.testSize = 400;
        run.testCrc = 0x1234;
        run.grade = 0;
        for (const Item& it : items) run.items.push_back({it.question, it.key, it.right, 1000});
        log += ktool::AnswerRecordBytes(run);
    }
    Write("PLOXE.ANS", log);
    ToolRun r = Tool({"questions", dir.string(), "--json"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_THAT(r.out, HasSubstr("{\"question\": 1, \"text\": \"\", \"asked\": 3, \"right\": 2, "));
    EXPECT_THAT(
        r.out,
        HasSubstr("\"top_wrong_count\": 1, \"median_seconds\": 1.0, \"right_choice\": 3, "
                  "\"choices\": [{\"text\": \"\", \"count\": 1}, {\"text\": \"\", \"count\": 1}, "
                  "{\"text\": \"\", \"count\": 1}, {\"text\": \"\", \"count\": 0}]"));
    EXPECT_THAT(
        r.out,
        HasSubstr("\"top_wrong_count\": 1, \"median_seconds\": 1.0, \"right_choice\": 4, "
                  "\"choices\": [{\"text\": \"\", \"count\": 1}, {\"text\": \"\", \"count\": 1}, "
                  "{\"text\": \"\", \"count\": 0}, {\"text\": \"\", \"count\": 1}]"));
    EXPECT_THAT(r.out, HasSubstr("{\"question\": 3, \"text\": \"\", \"asked\": 1, \"right\": 0, "));

    ClassLogs logs;
    logs.Test("WORDS", TestBytes(1));
    logs.Completed("Ann", "WORDS", {{1, 1, 1000}}, {2026, 3, 1, 9, 0, 0});
    logs.Save(dir.string());
    ktool::QuestionTally tally; // no folder: its versions are met as they come
    ktool::AnswerReader reader;
    reader.OpenBytes(logs.answerLog);
    while (const ktool::AnswerRun* run = reader.Next()) tally.Add(*run, true);
    std::string csv = ktool::QuestionsAsCsv(tally.Report(dir.string()), ktool::PlainCsv);
    EXPECT_THAT(FirstNine(csv), HasSubstr("\nWORDS,1,Question 1,1,1,100.0,,0,1.0\n"));
}

// More students than the first slots of their name fields hold: each student's first
// completed run is the one taken, and only that one.
TEST_F(ToolDir, QuestionsTakeTheFirstRunsOfManyStudents) {
    ClassLogs logs;
    logs.Test("WORDS", TestBytes(2)); // right choices 1 and 2
    for (int pass = 0; pass < 2; pass++)
        for (int s = 0; s < 150; s++)
            logs.Completed("Pupil " + std::to_string(s), "WORDS",
                           {{1, pass == 0 ? 1 : 3, 1000}, {2, pass == 0 ? 2 : 4, 1000}},
                           {2026, 3, 1 + pass, 9, 0, 0});
    logs.Save(dir.string());
    ToolRun r = Tool({"questions", dir.string(), "--json"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_THAT(r.out, HasSubstr("\"runs\": 300, \"runs_left_early\": 0, \"students\": 150, "
                                 "\"mean\": 2.000, "));
}
