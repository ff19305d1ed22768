// keldrix-tool scores and init: the results in order, the summary, a cut log, a log that
// is never clobbered, and the demo tests copied.
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>

#include "demo.h"
#include "formats/records.h"
#include "scorelog.h"
#include "text.h"
#include "tool_helpers.h"

namespace {
// A record as the program writes it: the name padded to 40, the kind "TST*".
std::string Record(const char* student, const char* test, const char* percent) {
    ScoreRecord r;
    std::memset(&r, 0, sizeof r);
    r.StudentName = MakeStr<40>(student);
    while (r.StudentName.Length() < 40) r.StudentName.Append(uint8_t(' '));
    r.TestName = MakeStr<8>(test);
    r.Kind = MakeStr<4>("TST*");
    r.Percent = MakeStr<6>(percent);
    return std::string(reinterpret_cast<const char*>(&r), sizeof r);
}

class Scores : public ToolDir {
  protected:
    void SetUp() override {
        ToolDir::SetUp();
        Write("PLOXE.SCR", Record("Zoe Martin", "SYNONYMS", " 70.00") +
                               Record("Anna B\x82rard", "FRENCH", "100.00") +
                               Record("Zoe Martin", "SYNONYMS", " 95.50") +
                               Record("Zoe Martin", "FRENCH", "  3.13") +
                               Record("Zoe Martin", "SYNONYMS", " 80.00"));
    }
};
} // namespace

TEST_F(Scores, TableInTheOrderWrittenThenTheSummary) {
    ToolRun r = Tool({"scores", dir.string()});
    EXPECT_EQ(r.status, 0) << r.err;
    std::string pad30(30, ' ');
    EXPECT_EQ(
        r.out,
        Path("PLOXE.SCR") +
            ": 5 results\n"
            "\n"
            "   #  Student                                   Test      Percent\n"
            "   1  Zoe Martin" +
            pad30 +
            "  SYNONYMS    70.00\n"
            "   2  Anna Bérard" +
            std::string(29, ' ') +
            "  FRENCH     100.00\n"
            "   3  Zoe Martin" +
            pad30 +
            "  SYNONYMS    95.50\n"
            "   4  Zoe Martin" +
            pad30 +
            "  FRENCH       3.13\n"
            "   5  Zoe Martin" +
            pad30 +
            "  SYNONYMS    80.00\n"
            "\n"
            "Summary per student and test\n"
            "\n"
            "      Student                                   Test      Runs     Best     Last\n"
            "      Anna Bérard" +
            std::string(29, ' ') +
            "  FRENCH       1   100.00   100.00\n"
            "      Zoe Martin" +
            pad30 +
            "  FRENCH       1     3.13     3.13\n"
            "      Zoe Martin" +
            pad30 + "  SYNONYMS     3    95.50    80.00\n");
}

TEST_F(Scores, CsvAndJson) {
    EXPECT_EQ(Tool({"scores", Path("PLOXE.SCR"), "--csv"}).out,
              "record,student,test,percent\n1,Zoe Martin,SYNONYMS,70.00\n"
              "2,Anna Bérard,FRENCH,100.00\n3,Zoe Martin,SYNONYMS,95.50\n"
              "4,Zoe Martin,FRENCH,3.13\n5,Zoe Martin,SYNONYMS,80.00\n");
    EXPECT_EQ(Tool({"scores", Path("PLOXE.SCR"), "--csv", "--summary"}).out,
              "student,test,runs,best,last\nAnna Bérard,FRENCH,1,100.00,100.00\n"
              "Zoe Martin,FRENCH,1,3.13,3.13\nZoe Martin,SYNONYMS,3,95.50,80.00\n");
    std::string json = Tool({"scores", Path("PLOXE.SCR"), "--json"}).out;
    EXPECT_NE(json.find("{\"record\": 2, \"student\": \"Anna Bérard\", \"test\": \"FRENCH\", "
                        "\"percent\": 100.00}"),
              std::string::npos)
        << json;
    EXPECT_NE(json.find("{\"student\": \"Zoe Martin\", \"test\": \"SYNONYMS\", \"runs\": 3, "
                        "\"best\": 95.50, \"last\": 80.00}"),
              std::string::npos)
        << json;
    EXPECT_NE(json.find("\"problems\": [\n  ]"), std::string::npos) << json;
    Write("PLOXE.SCR", Record("Jo \"Ace\" O\\Neil", "VOCAB", " 50.00"));
    json = Tool({"scores", Path("PLOXE.SCR"), "--json"}).out;
    EXPECT_NE(json.find("\"student\": \"Jo \\\"Ace\\\" O\\\\Neil\""), std::string::npos) << json;
}

// One line per student and test, whatever the names hold: names and tests of the fields' full
// length, a name that begins like another, a blank name, and more pairs than the first room of
// the summary's table, each seen twice.
TEST_F(Scores, TheSummaryHasALinePerStudentAndTest) {
    const std::string alexandra = "Alexandra Maximiliana Fitzgerald-Brownin",
                      bartholomew = "Bartholomew Augustin Delacroix-Whitfield";
    ASSERT_EQ(alexandra.size(), 40u);
    ASSERT_EQ(bartholomew.size(), 40u);
    struct {
        std::string student, test;
    } pairs[] = {{alexandra, "WORDS"}, {bartholomew, "WORDS"}, {"Cy", "SYNONYMS"},
                 {"Cy", "ANTONYMS"},   {"Ann Bo", "WORDS"},    {"Ann", "WORDS"},
                 {"", "WORDS"}};
    std::string log, expect;
    for (int run = 0; run < 2; run++) {
        const char* percent = run ? " 50.00" : "100.00";
        for (const auto& p : pairs) log += Record(p.student.c_str(), p.test.c_str(), percent);
        for (int k = 1; k <= 40; k++) {
            std::string student = "Student " + std::to_string(100 + k);
            log += Record(student.c_str(), "WORDS", percent);
        }
    }
    Write("PLOXE.SCR", log);
    expect = "student,test,runs,best,last\n,WORDS,2,100.00,50.00\n" + alexandra +
             ",WORDS,2,100.00,50.00\nAnn,WORDS,2,100.00,50.00\nAnn Bo,WORDS,2,100.00,50.00\n" +
             bartholomew +
             ",WORDS,2,100.00,50.00\nCy,ANTONYMS,2,100.00,50.00\n"
             "Cy,SYNONYMS,2,100.00,50.00\n";
    for (int k = 1; k <= 40; k++)
        expect += "Student " + std::to_string(100 + k) + ",WORDS,2,100.00,50.00\n";
    ToolRun r = Tool({"scores", dir.string(), "--csv", "--summary"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, expect);
}

// A blank name or test is its own line whatever else its field still holds: bytes of zeros,
// or the bytes of another's text after a length of zero. Enough names and tests that the
// summary's tables of records' bytes grow and fill.
TEST_F(Scores, ABlankNameOrTestIsItsOwnLineWhateverItsFieldHolds) {
    constexpr size_t NameLen = 0, NameAt = 1, TestLen = 41, TestAt = 42;
    std::string log, expect = "student,test,runs,best,last\n";
    std::vector<std::string> students, tests;
    for (int k = 1; k <= 40; k++) students.push_back("Student " + std::to_string(100 + k));
    for (int length = 1; length <= 8; length++)
        for (char c = 'A'; c < 'A' + 8; c++) tests.push_back(std::string(size_t(length), c));
    std::sort(tests.begin(), tests.end());
    for (const auto& s : students) log += Record(s.c_str(), "WORDS", " 30.00");
    for (const auto& t : tests) log += Record("Al", t.c_str(), " 30.00");
    int blankName = 0, blankTest = 0;
    for (const auto& s : students) { // the name's bytes kept, its length zero
        std::string r = Record(s.c_str(), "WORDS", " 10.00");
        r[NameLen] = 0;
        log += r, blankName++;
    }
    std::string zeros = Record("Al", "WORDS", " 10.00");
    std::fill_n(zeros.begin() + NameAt, 40, '\0');
    log += zeros, blankName++;
    for (const auto& t : tests) {
        std::string r = Record("Al", t.c_str(), " 10.00");
        r[TestLen] = 0;
        log += r, blankTest++;
        std::fill_n(r.begin() + TestAt, 8, '\0');
        r[TestLen] = char(t.size());
        log += r, blankTest++;
    }
    Write("PLOXE.SCR", log);
    expect += ",WORDS," + std::to_string(blankName) + ",10.00,10.00\n";
    expect += "Al,," + std::to_string(blankTest) + ",10.00,10.00\n";
    for (const auto& t : tests) expect += "Al," + t + ",1,30.00,30.00\n";
    for (const auto& s : students) expect += s + ",WORDS,1,30.00,30.00\n";
    ToolRun r = Tool({"scores", dir.string(), "--csv", "--summary"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, expect);
}

// The best result keeps the text of its first run; a later run of the same figure written
// otherwise changes only the last.
TEST_F(Scores, TheBestKeepsTheTextItWasFirstWrittenIn) {
    Write("PLOXE.SCR", Record("Al", "WORDS", " 50.00") + Record("Al", "WORDS", "050.00"));
    EXPECT_EQ(Tool({"scores", dir.string(), "--csv", "--summary"}).out,
              "student,test,runs,best,last\nAl,WORDS,2,50.00,050.00\n");
}

// The summary of a log as its meaning goes, from the decoder's rows: a line per student (the
// name without letter case and surrounding spaces, shown as first written) and test, of the
// results whose percentage reads as one, ordered by name and test.
std::string SummaryOf(const std::string& log) {
    struct Line {
        int runs = 0;
        double best = -1;
        std::string bestText, lastText;
    };
    std::map<std::pair<std::string, std::string>, Line> lines;
    std::map<std::string, std::string> spellings;
    for (const ktool::ScoreRow& row : ktool::ReadScoreLog(log).rows) {
        if (!row.percent) continue;
        std::string name = ktool::NameKey(row.student);
        spellings.try_emplace(name, ktool::Trim(row.student));
        Line& l = lines[{name, row.test}];
        l.runs++;
        l.lastText = ktool::Trim(row.percentText);
        if (*row.percent > l.best) l.best = *row.percent, l.bestText = l.lastText;
    }
    std::string csv = "student,test,runs,best,last\n";
    for (const auto& [key, l] : lines)
        csv += spellings[key.first] + "," + key.second + "," + std::to_string(l.runs) + "," +
               l.bestText + "," + l.lastText + "\n";
    return csv;
}

// A record's bytes: the fields' length bytes as given and what each field holds.
std::string Raw(int nameLength, const std::string& name, int testLength, const std::string& test,
                const std::string& percent, const char* kind = "TST*") {
    ScoreRecord r;
    std::memset(&r, 0, sizeof r);
    std::memcpy(r.StudentName.ch, name.data(), std::min<size_t>(name.size(), 40));
    std::memcpy(r.TestName.ch, test.data(), std::min<size_t>(test.size(), 8));
    r.StudentName.len = uint8_t(nameLength);
    r.TestName.len = uint8_t(testLength);
    r.Kind = MakeStr<4>(kind);
    r.Percent = MakeStr<6>(percent.c_str());
    return std::string(reinterpret_cast<const char*>(&r), sizeof r);
}

// The summary is the same whatever order the results come in and whatever their fields hold
// beyond their texts: one student written in every case and padding, a code page letter, a
// name's length past its field, a test padded with zeros, another kind, a percentage that is
// none or written otherwise; among a class whose results run student by student, test by test,
// in turns broken off, or at random; tests and names apart by their last byte; first records
// of zeros; and one student in more forms of the same bytes than the summary keeps apart.
TEST_F(Scores, TheSummaryIsTheSameInAnyOrderAndAnyBytesBeyondTheTexts) {
    const std::string zoe = "Zoe Martin";
    std::vector<std::string> odd = {
        Record("Zoe Martin", "VOCAB", " 70.00"),
        Record("zoe martin", "VOCAB", "075.00"),
        Record("  ZOE MARTIN", "VOCAB", " 75.00"),
        Raw(10, zoe, 5, "VOCAB", " 60.00"), // padded with zeros
        Raw(10, zoe + "ABC", 5, "VOCABXYZ", "100.00"),
        Raw(3, zoe, 5, "VOCAB", " 20.00"), // "Zoe"
        Raw(0, zoe, 5, "VOCAB", " 30.00"),
        Raw(10, zoe, 0, "VOCAB", " 40.00"),
        Raw(10, zoe, 8, "VOCAB", " 45.00"), // the test's zeros count as its spaces
        Raw(10, zoe, 6, " VOCAB", " 50.00"),
        Record("Anna B\x82rard", "VOCAB", " 90.00"),
        Record("anna b\x82rard ", "VOCAB", " 95.00"),
        Raw(41, std::string(40, 'L'), 5, "VOCAB", " 10.00"),
        Raw(40, std::string(40, 'l'), 5, "VOCAB", " 15.00"),
        Raw(10, zoe, 5, "VOCAB", " 99.00", "TSX*"),
        Record("Zoe Martin", "VOCAB", "abc"),
        Record("Zoe Martin", "VOCAB", "75.00"),
    };
    for (int k = 1; k <= 40; k++) {
        std::string student = "Student " + std::to_string(k);
        odd.push_back(Record(student.c_str(), k % 2 ? "VOCAB" : "WORDS", " 55.00"));
        odd.push_back(Raw(int(student.size()), student + "\x01", 5, "WORDS", " 65.00"));
    }
    std::vector<std::string> logs;
    for (int order = 0; order < 4; order++) {
        std::vector<std::string> records = odd;
        if (order == 1) std::reverse(records.begin(), records.end());
        if (order == 2) std::sort(records.begin(), records.end());
        unsigned seed = 7;
        if (order == 3)
            for (size_t i = records.size(); i > 1; i--) {
                seed = seed * 1103515245u + 12345u;
                std::swap(records[i - 1], records[(seed >> 8) % i]);
            }
        std::string log;
        for (int turn = 0; turn < 3; turn++) {
            for (const std::string& r : records) log += r;
            log += records[size_t(turn) * 7 % records.size()]; // the turn broken off
        }
        logs.push_back(log);
    }
    // Tests, and names, apart by their last byte only, each after the same record in turn.
    std::string last, full = std::string(39, 'x');
    for (int turn = 0; turn < 4; turn++)
        for (const char* end : {"1", "2"})
            last += Record("Al", "VOCAB", " 50.00") +
                    Record("Al", (std::string("WORDS00") + end).c_str(), " 10.00") +
                    Record("Al", "WORDS", " 50.00") +
                    Record((full + end).c_str(), "VOCAB", end[0] == '1' ? " 20.00" : " 30.00");
    logs.push_back(last);
    // First records whose name and test fields are zeros, but for a byte after a blank name.
    logs.push_back(Raw(0, "\xFF", 0, "", " 10.00") + Raw(0, "", 0, "", " 20.00") +
                   Raw(0, "", 0, "", " 25.00") + Record("Al", "WORDS", " 30.00"));
    logs.push_back(Raw(0, "", 0, "", " 10.00") + Record("Al", "WORDS", " 30.00"));
    std::string forms;
    for (int k = 0; k < 5000; k++) {
        char bytes[8];
        std::snprintf(bytes, sizeof bytes, "%05d", k);
        forms += Raw(2, std::string("Al") + bytes, 5, "WORDS", k % 3 ? " 50.00" : " 80.00") +
                 Record("Bo", "WORDS", k == 4000 ? "100.00" : " 10.00");
    }
    logs.push_back(forms);
    for (size_t i = 0; i < logs.size(); i++) {
        Write("PLOXE.SCR", logs[i]);
        EXPECT_EQ(Tool({"scores", dir.string(), "--csv", "--summary"}).out, SummaryOf(logs[i]))
            << "log " << i;
    }
}

// A name a row made otherwise than from a record holds a zero byte in: the lines are ordered
// as the texts of the name, a zero byte and the test run together.
TEST(ScoresRowsMadeOtherwise, ANameWithAZeroByteIsOrderedAsItsTextRunsOn) {
    ktool::ScoreLog log;
    for (const auto& [student, test] : std::vector<std::pair<std::string, std::string>>{
             {"a", "c"}, {std::string("a\0b", 3), "T"}, {"a", "A"}})
        log.rows.push_back({int(log.rows.size() + 1), student, test, "TST*", " 50.00", 50, {}});
    std::vector<std::string> lines;
    for (const auto& s : ktool::Summarize(log)) lines.push_back(s.student + "|" + s.test);
    EXPECT_EQ(lines, (std::vector<std::string>{"a|A", std::string("a\0b|T", 5), "a|c"}));
}

TEST_F(Scores, ExcelCsvHasABomSemicolonsAndDecimalCommas) {
    for (std::vector<std::string> excel :
         {std::vector<std::string>{"--excel"}, {"--csv", "--excel"}}) {
        std::vector<std::string> args = {"scores", dir.string(), "--summary"};
        args.insert(args.end(), excel.begin(), excel.end());
        ToolRun r = Tool(args);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out,
                  "\xEF\xBB\xBFstudent;test;runs;best;last\nAnna Bérard;FRENCH;1;100,00;100,00\n"
                  "Zoe Martin;FRENCH;1;3,13;3,13\nZoe Martin;SYNONYMS;3;95,50;80,00\n");
    }
    std::string results = Tool({"scores", dir.string(), "--excel"}).out;
    EXPECT_EQ(results.substr(0, 59),
              "\xEF\xBB\xBFrecord;student;test;percent\n1;Zoe Martin;SYNONYMS;70,00\n");
    EXPECT_EQ(Tool({"scores", dir.string(), "--excel", "--json"}).status, 2);
}

// A student types the name; a spreadsheet must show it, never compute it.
TEST_F(Scores, ANameThatLooksLikeAFormulaStaysTextInCsv) {
    Write("PLOXE.SCR", Record("=HYPERLINK(\"x\")", "SYNONYMS", " 70.00") +
                           Record("@SUM(A1)", "FRENCH", " 50.00") +
                           Record("Ann-Marie", "FRENCH", " 60.00"));
    EXPECT_EQ(Tool({"scores", dir.string(), "--csv"}).out,
              "record,student,test,percent\n1,\"'=HYPERLINK(\"\"x\"\")\",SYNONYMS,70.00\n"
              "2,'@SUM(A1),FRENCH,50.00\n3,Ann-Marie,FRENCH,60.00\n");
    EXPECT_EQ(Tool({"scores", dir.string(), "--excel", "--summary"}).out,
              "\xEF\xBB\xBFstudent;test;runs;best;last\n\"'=HYPERLINK(\"\"x\"\")\";SYNONYMS;1;"
              "70,00;70,00\n'@SUM(A1);FRENCH;1;50,00;50,00\nAnn-Marie;FRENCH;1;60,00;60,00\n");
    // Forged records: a test name and percentage, a name after a space, and a percentage that
    // starts as a number and goes on as a formula.
    Write("PLOXE.SCR", Record(" =1+1", "=A1+1", "=1+1") + Record("Al", "WORDS", "-1.+A1"));
    EXPECT_EQ(Tool({"scores", dir.string(), "--csv"}).out,
              "record,student,test,percent\n1,' =1+1,'=A1+1,'=1+1\n2,Al,WORDS,'-1.+A1\n");
}

TEST_F(Scores, APartialLastRecordIsReportedNeverCounted) {
    std::string log = Read("PLOXE.SCR");
    Write("PLOXE.SCR", log + Record("Cut Short", "SYNONYMS", "100.00").substr(0, 45));
    ToolRun r = Tool({"scores", Path("PLOXE.SCR"), "--csv", "--summary"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out.find("Cut"), std::string::npos);
    EXPECT_NE(r.out.find("Zoe Martin,SYNONYMS,3,95.50,80.00\n"), std::string::npos);
    EXPECT_EQ(r.err, Path("PLOXE.SCR") + ": the last 45 bytes are a partial record (45 of 62 "
                                         "bytes, after record 5), not a result: a write was cut "
                                         "short\n");
    // The whole JSON of one result and the cut tail.
    Write("PLOXE.SCR", Record("Jo", "VOCAB", " 50.00") + std::string(10, 'x'));
    EXPECT_EQ(
        Tool({"scores", Path("PLOXE.SCR"), "--json"}).out,
        "{\n  \"file\": \"" + Path("PLOXE.SCR") +
            "\",\n  \"results\": [\n    {\"record\": 1, \"student\": \"Jo\", \"test\": "
            "\"VOCAB\", \"percent\": 50.00}\n  ],\n  \"summary\": [\n    {\"student\": \"Jo\", "
            "\"test\": \"VOCAB\", \"runs\": 1, \"best\": 50.00, \"last\": 50.00}\n  ],\n  "
            "\"problems\": [\n    \"the last 10 bytes are a partial record (10 of 62 bytes, "
            "after record 1), not a result: a write was cut short\"\n  ]\n}\n");
}

TEST_F(Scores, DamagedRecordsAreNamed) {
    std::string bad = Record("Al", "SYNONYMS", "lots");
    bad[0] = char(41); // the name's length byte
    Write("PLOXE.SCR", Record("Al", "SYNONYMS", " 50.00") + bad);
    ToolRun r = Tool({"scores", Path("PLOXE.SCR"), "--csv", "--summary"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "student,test,runs,best,last\nAl,SYNONYMS,1,50.00,50.00\n");
    EXPECT_EQ(r.err, Path("PLOXE.SCR") +
                         ": record 2: the student name's length byte is 41, more than the 40 "
                         "characters its field holds\n" +
                         Path("PLOXE.SCR") +
                         ": record 2: the percentage \"lots\" is no percentage; left out of the "
                         "summary\n");
}

TEST_F(Scores, AMissingLogSaysHowToMakeOne) {
    std::filesystem::remove(dir / "PLOXE.SCR");
    ToolRun r = Tool({"scores", dir.string()});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "keldrix-tool: no score log " + Path("PLOXE.SCR") + "; 'keldrix-tool init " +
                         dir.string() + "' creates an empty one\n");
}

TEST_F(Scores, InitCreatesAnEmptyLogAndNeverClobbersOne) {
    std::string log = Read("PLOXE.SCR");
    ToolRun again = Tool({"init", "--no-answers", dir.string()});
    EXPECT_EQ(again.status, 1);
    EXPECT_EQ(again.err, "keldrix-tool: " + Path("PLOXE.SCR") +
                             " already exists (5 results); its records left as they are, but "
                             "only its owner may add to it: 'chmod 0622 " +
                             Path("PLOXE.SCR") +
                             "' lets everyone, 'keldrix-tool init --class=GROUP' a class group\n");
    EXPECT_EQ(Read("PLOXE.SCR"), log);

    std::filesystem::remove(dir / "PLOXE.SCR");
    ToolRun made = Tool({"init", "--no-answers", dir.string()});
    EXPECT_EQ(made.status, 0);
    EXPECT_EQ(
        made.err.rfind("keldrix-tool: created " + Path("PLOXE.SCR") + ", an empty score log", 0),
        0u);
    EXPECT_TRUE(std::filesystem::exists(dir / "PLOXE.SCR"));
    EXPECT_EQ(std::filesystem::file_size(dir / "PLOXE.SCR"), 0u);
    EXPECT_EQ(Tool({"scores", dir.string()}).out, Path("PLOXE.SCR") + ": 0 results\n");

    // The program sees ploxe.scr as its log too.
    std::filesystem::rename(dir / "PLOXE.SCR", dir / "ploxe.scr");
    EXPECT_EQ(Tool({"init", "--no-answers", dir.string()}).status, 1);
    EXPECT_EQ(Names(), std::vector<std::string>{"ploxe.scr"});
    EXPECT_EQ(Tool({"scores", dir.string()}).status, 0);

    // A folder that does not exist yet is made.
    EXPECT_EQ(Tool({"init", Path("no-such-folder")}).status, 0);
    EXPECT_TRUE(std::filesystem::exists(dir / "no-such-folder/PLOXE.SCR"));
}

TEST_F(Scores, InitDemoCopiesTheDemoTestsAndNeverReplacesOne) {
    std::vector<std::string> demo;
    for (const auto& e : std::filesystem::directory_iterator(KELDRIX_DEMO_DIR))
        if (e.path().extension() == ".TST") demo.push_back(e.path().filename().string());
    ASSERT_GE(demo.size(), 3u) << "the build makes the demo tests";
    auto sameAsDemo = [&](const std::string& name) {
        std::ifstream in(std::filesystem::path(KELDRIX_DEMO_DIR) / name, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return Read("room/" + name) == s.str();
    };

    mode_t mask = umask(022);
    ToolRun made = Tool({"init", "--demo", Path("room")});
    EXPECT_EQ(umask(mask), 022u) << "the tool leaves the umask as it found it";
    EXPECT_EQ(made.status, 0) << made.err;
    for (const auto& name : demo) EXPECT_TRUE(sameAsDemo(name)) << name;
    EXPECT_EQ(std::filesystem::file_size(dir / "room/PLOXE.SCR"), 0u);
    // It names what it copied, in name order, and nothing as left alone.
    std::sort(demo.begin(), demo.end());
    std::string copied = "keldrix-tool: copied " + std::to_string(demo.size()) +
                         " demo tests into " + Path("room") + ": ";
    for (size_t k = 0; k < demo.size(); k++) copied += (k ? ", " : "") + demo[k];
    EXPECT_EQ(made.err.substr(0, copied.size() + 1), copied + "\n") << made.err;
    EXPECT_EQ(made.err.find("left as it is"), std::string::npos) << made.err;
    EXPECT_EQ(made.err.find("keldrix-tool: \n"), std::string::npos) << made.err;
    using std::filesystem::perms;
    const perms rw =
        perms::owner_read | perms::owner_write | perms::group_read | perms::others_read;
    for (const auto& name : demo)
        EXPECT_EQ(std::filesystem::status(dir / "room" / name).permissions(), rw) << name;
    // The log is for the class to write and the teacher alone to read, whatever the umask.
    EXPECT_EQ(std::filesystem::status(dir / "room/PLOXE.SCR").permissions(),
              perms::owner_read | perms::owner_write | perms::group_write | perms::others_write);

    // A test of the same name, in any letter case, is left alone without --force.
    std::filesystem::remove(dir / "room" / demo[0]);
    std::string mine = "room/" + demo[0];
    for (char& c : mine) c = char(std::tolower(uint8_t(c)));
    Write(mine, "mine");
    ToolRun again = Tool({"init", "--demo", Path("room")});
    EXPECT_EQ(again.status, 1);
    EXPECT_EQ(again.err.find("copied"), std::string::npos) << again.err;
    for (size_t k = 1; k < demo.size(); k++)
        EXPECT_NE(again.err.find(demo[k] + " already exists; left as it is"), std::string::npos)
            << again.err;
    EXPECT_NE(again.err.find(demo[0] + " already exists; left as it is"), std::string::npos)
        << again.err;
    EXPECT_EQ(Read(mine), "mine");
    EXPECT_EQ(Tool({"init", "--force", Path("room")}).status, 2);
    std::filesystem::remove(dir / "room/PLOXE.SCR");
    std::filesystem::remove(dir / "room/PLOXE.ANS");
    std::filesystem::remove(dir / mine);
    EXPECT_EQ(Tool({"init", "--demo", "--force", Path("room")}).status, 0);
    for (const auto& name : demo) EXPECT_TRUE(sameAsDemo(name)) << name;
}

// The demo tests are taken from the first place that holds one; when none does, every place
// looked in is named, in order, for the message that says so.
TEST_F(Scores, DemoFolderIsTheFirstPlaceWithATestElseEveryPlaceIsNamed) {
    for (const char* folder : {"empty", "notes", "demo"})
        std::filesystem::create_directory(dir / folder);
    Write("notes/README.txt", "not a test");
    Write("demo/WORDS.TST", "a test by its name");
    const struct {
        std::vector<std::string> places;
        std::string found, tried;
    } cases[] = {
        {{Path("empty"), Path("notes"), Path("missing")},
         "",
         Path("empty") + " or " + Path("notes") + " or " + Path("missing")},
        {{Path("empty"), Path("demo"), Path("notes")}, Path("demo"), Path("empty")},
        {{Path("demo")}, Path("demo"), ""},
        {{}, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.places.size());
        std::string tried = "left from before";
        EXPECT_EQ(ktool::FirstDemoFolder(c.places, tried), c.found);
        EXPECT_EQ(tried, c.tried);
    }
}
