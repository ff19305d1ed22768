// keldrix-tool's reading of score records in place: the summary told apart on the record's
// bytes as the names read, decoding into kept room, and the pieces that go eight bytes at a
// time (control bytes, characters, code page 437) wherever their bytes stand.
#include <cstdio>
#include <cstring>

#include "formats/records.h"
#include "scorelog.h"
#include "text.h"
#include "tool_helpers.h"

namespace {

// A record with the name and test bytes exactly as given (zeros and all), padded with
// spaces to their fields as the program pads the name.
std::string RawRecord(const std::string& student, const std::string& test,
                      const char* percent = " 50.00") {
    ScoreRecord r;
    std::memset(&r, 0, sizeof r);
    r.StudentName.Set(reinterpret_cast<const uint8_t*>(student.data()), int(student.size()));
    while (r.StudentName.Length() < 40) r.StudentName.Append(uint8_t(' '));
    r.TestName.Set(reinterpret_cast<const uint8_t*>(test.data()), int(test.size()));
    r.Kind = MakeStr<4>("TST*");
    r.Percent = MakeStr<6>(percent);
    return std::string(reinterpret_cast<const char*>(&r), sizeof r);
}

using Bytes = std::string;

class Decode : public ToolDir {};

} // namespace

TEST_F(Decode, TheSummaryTellsStudentsAndTestsApartAsTheirNamesRead) {
    struct Case {
        Bytes a, b, testA, testB;
        bool one; // one line of the summary
    } cases[] = {
        {"Zoe Martin", "zoe martin", "FRENCH", "FRENCH", true},
        {"Zoe Martin", "  Zoe Martin", "FRENCH", "FRENCH", true},
        {Bytes("\0Zoe Martin", 11), "Zoe Martin", "FRENCH", "FRENCH", true}, // 0 shows blank
        {Bytes("Zoe\0Martin", 10), "Zoe Martin", "FRENCH", "FRENCH", true},
        {"ALEXANDRA KONSTANTINOPOULOU-WEISS", "alexandra konstantinopoulou-weiss", "T", "T", true},
        {"Zoe  Martin", "Zoe Martin", "FRENCH", "FRENCH", false},
        {"\x82mile", "\x90mile", "FRENCH", "FRENCH", false}, // only A to Z have a case here
        {"Zoe[", "Zoe{", "FRENCH", "FRENCH", false},         // beside Z and A, no letters
        {"Zoe@", "Zoe`", "FRENCH", "FRENCH", false},
        {"Zo\xC5", "Zo\xE5", "FRENCH", "FRENCH", false}, // high bytes over letters' codes
        {"Abcdefghij"
         "Abcdefghij"
         "Abcdefghij"
         "AbcdefghiJ",
         "abcdefghij"
         "abcdefghij"
         "abcdefghij"
         "abcdefghij",
         "T", "T", true},
        {"Zoe Martin", "Zoe Martin", "FRENCH", Bytes("FRENCH\0", 7), true},
        {"Zoe Martin", "Zoe Martin", Bytes("FR\0NCH", 6), "FR NCH", true},
        {"Zoe Martin", "Zoe Martin", "FRENCH", "french", false}, // tests as written
        {"Zoe Martin", "Zoe Martin", "FRENCH", " FRENCH", false},
    };
    for (const Case& c : cases) {
        Write("PLOXE.SCR", RawRecord(c.a, c.testA) + RawRecord(c.b, c.testB, " 70.00"));
        ToolRun r = Tool({"scores", dir.string(), "--csv", "--summary"});
        EXPECT_EQ(r.status, 0) << r.err;
        size_t lines = size_t(std::count(r.out.begin(), r.out.end(), '\n')) - 1;
        EXPECT_EQ(lines, c.one ? 1u : 2u) << c.a << " / " << c.b << "\n" << r.out;
        if (c.one) { // two runs, the best and the last
            EXPECT_NE(r.out.find(",2,70.00,70.00\n"), std::string::npos) << r.out;
        }
    }
}

TEST_F(Decode, ARowDecodedIntoKeepsNothingOfTheRecordBefore) {
    std::string first = RawRecord("Maximilian Alexander von Oberhausen", "SYNONYMS", "100.00"),
                second = RawRecord("Al", "FR", "  5.05");
    std::vector<std::string> problems;
    ktool::ScoreRow row;
    ktool::DecodeScoreRecord(reinterpret_cast<const uint8_t*>(first.data()), 1, row, problems);
    ktool::DecodeScoreRecord(reinterpret_cast<const uint8_t*>(second.data()), 2, row, problems);
    EXPECT_EQ(row.record, 2);
    EXPECT_EQ(row.student, "Al");
    EXPECT_EQ(row.test, "FR");
    EXPECT_EQ(row.percentText, "  5.05");
    EXPECT_EQ(row.percent, 5.05);
    EXPECT_TRUE(problems.empty());
    // Names of every length, their padding spaces or zeros: the name is what comes before.
    for (int length = 0; length <= 40; length++)
        for (char pad : {' ', '\0'}) {
            std::string name(size_t(length), 'n');
            if (length > 2) name[size_t(length) / 2] = ' ';
            std::string bytes = RawRecord(name + std::string(size_t(40 - length), pad), "T");
            ktool::DecodeScoreRecord(reinterpret_cast<const uint8_t*>(bytes.data()), 3, row,
                                     problems);
            EXPECT_EQ(row.student, name) << length;
        }
}

TEST_F(Decode, PercentagesComeOutAsTheyReadInJson) {
    struct Case {
        const char *text, *json;
    } cases[] = {{"100.00", "100.00"}, {"  0.05", "0.05"},  {" 07.50", "7.50"},
                 {"  0.00", "0.00"},   {" 99.99", "99.99"}, {" 10.10", "10.10"}};
    for (const Case& c : cases) {
        Write("PLOXE.SCR", RawRecord("Zoe", "T", c.text));
        std::string json = Tool({"scores", dir.string(), "--json"}).out;
        EXPECT_NE(json.find(std::string("\"percent\": ") + c.json + "}"), std::string::npos)
            << c.text << "\n"
            << json;
        EXPECT_NE(json.find(std::string("\"best\": ") + c.json + ","), std::string::npos) << json;
    }
}

// Every control byte is escaped wherever it stands among printable ones, a line break
// before it or not: the scan takes eight bytes at a time.
TEST(EightBytesAtATime, ControlBytesAreEscapedWhereverTheyStand) {
    for (unsigned control : {0x00u, 0x01u, 0x09u, 0x0Bu, 0x0Du, 0x1Bu, 0x1Fu, 0x7Fu})
        for (size_t at = 0; at < 40; at++) // in and after a group of four words
            for (bool lineBreakBefore : {false, true}) {
                std::string text(40, 'x');
                text[at] = char(control);
                if (lineBreakBefore && at > 0) text[at - 1] = '\n';
                char hex[8];
                std::snprintf(hex, sizeof hex, "\\x%02x", control);
                std::string want = text.substr(0, at) + hex + text.substr(at + 1);
                EXPECT_EQ(ktool::EscapeControls(text), want) << control << " at " << at;
            }
    std::string c1 = std::string(13, 'a') + "\xC2\x9B" + std::string(9, 'b');
    EXPECT_EQ(ktool::EscapeControls(c1), std::string(13, 'a') + "\\xc2\\x9b" + std::string(9, 'b'));
    std::string plain = "abc\ndef ghij\nklmnop~ {}|\n";
    EXPECT_EQ(ktool::EscapeControls(plain), plain);
    // A byte that starts no character is escaped alone, and what follows it goes on.
    EXPECT_EQ(ktool::EscapeControls("a\xFF"
                                    "bc\xC3"),
              "a\\xffbc\\xc3");
}

TEST(EightBytesAtATime, CharactersAndCodePageTextAcrossWords) {
    // 'é' takes two bytes, '─' three: characters whose bytes straddle groups of eight.
    EXPECT_EQ(ktool::Columns("abcdefg\xC3\xA9hijklmn"), 15u);
    EXPECT_EQ(ktool::Columns("\xE2\x94\x80\xE2\x94\x80\xE2\x94\x80xyz\xC3\xA9"), 7u);
    EXPECT_EQ(ktool::Columns(std::string(17, 'a')), 17u);
    EXPECT_EQ(ktool::Columns("abcdef\xC3\x87"), 7u); // 'Ç' within a group of eight
    // Printable ASCII goes over whole, the rest through the code page, a zero as a space.
    EXPECT_EQ(ktool::Cp437ToUtf8("Student Number\x82\x01z"), "Student Number\xC3\xA9\xE2\x98\xBAz");
    EXPECT_EQ(ktool::Cp437ToUtf8(std::string("abcdefgh\0ijk\x7F", 13)), "abcdefgh ijk\xE2\x8C\x82");
}

// A field of four to seven bytes is looked at as two overlapping groups of four: a control
// byte anywhere in it goes through the code page (0x10 is "\u25BA"), whatever its neighbours.
TEST(EightBytesAtATime, AControlByteAnywhereInAShortField) {
    std::vector<std::string> problems;
    for (size_t n = 4; n <= 7; n++)
        for (size_t at = 0; at < n; at++) {
            std::string test = std::string("1234567").substr(0, n), shown = test;
            test[at] = '\x10';
            shown.replace(at, 1, "\xE2\x96\xBA");
            ktool::ScoreRow row = ktool::DecodeScoreRecord(
                reinterpret_cast<const uint8_t*>(RawRecord("Ann", test).data()), 1, problems);
            EXPECT_EQ(row.test, shown) << n << " bytes, at " << at;
            EXPECT_FALSE(row.ascii);
        }
    // A name of whole and part groups of eight, the control byte at its first or last.
    for (size_t n : {8u, 9u, 16u, 17u, 40u})
        for (size_t at : {size_t(0), n - 1}) {
            std::string name(n, 'n'), shown = name;
            name[at] = '\x10';
            shown.replace(at, 1, "\xE2\x96\xBA");
            ktool::ScoreRow row = ktool::DecodeScoreRecord(
                reinterpret_cast<const uint8_t*>(RawRecord(name, "WORDS").data()), 1, problems);
            EXPECT_EQ(row.student, shown) << n << " bytes, at " << at;
        }
}

// A row made otherwise than from a record may hold longer texts than a record can: the table
// takes them whole (the name cut to its column) and the summary keys them on their texts.
TEST(RowsMadeOtherwise, TakeTextsLongerThanARecordHolds) {
    ktool::ScoreLog log;
    std::string test(300, 'T'), name(90, 'N');
    log.rows.push_back({1, name, test, "TST*", " 50.00", 50.0, {}});
    log.rows.push_back({2, "  n" + std::string(89, 'N'), test, "TST*", " 70.00", 70.0, {}});
    std::string table = ktool::ScoresAsTable(log, "LOG", 400);
    EXPECT_EQ(table.rfind("LOG: 2 results\n", 0), 0u) << table;
    EXPECT_NE(table.find("   1  " + std::string(39, 'N') + "~  " + test + "    50.00\n"),
              std::string::npos)
        << table;
    EXPECT_NE(table.find("     2    70.00    70.00\n"), std::string::npos) << "one student\n"
                                                                           << table;
}

// A row made otherwise joins the records of the same student and test, a name of the field's
// full 40 characters too; rows whose texts no record can hold (a character code page 437
// lacks) are told apart by student and test, however their texts run together.
TEST(RowsMadeOtherwise, JoinTheRecordsOfTheirStudentAndTest) {
    const std::string full = "Maximilian Alexander Fitzgerald-Browning", euro = "\xE2\x82\xAC";
    ASSERT_EQ(full.size(), 40u);
    ktool::ScoreLog log;
    std::vector<std::string> problems;
    auto record = [&](const std::string& student, const std::string& test, const char* percent) {
        log.rows.push_back(ktool::DecodeScoreRecord(
            reinterpret_cast<const uint8_t*>(RawRecord(student, test, percent).data()),
            int(log.rows.size() + 1), problems));
    };
    auto made = [&](const std::string& student, const std::string& test, double percent) {
        char text[8];
        std::snprintf(text, sizeof text, "%6.2f", percent);
        log.rows.push_back({int(log.rows.size() + 1), student, test, "TST*", text, percent, {}});
    };
    record("Ann", "WORDS", " 50.00");
    made("ann ", "WORDS", 70);
    made(full, "WORDS", 60);
    record(full, "WORDS", " 80.00");
    made(euro + "1", "2", 10);
    made(euro, "12", 20);
    made(euro, "CD", 30);
    std::vector<std::string> lines;
    for (const auto& s : ktool::Summarize(log))
        lines.push_back(s.student + "|" + s.test + "|" + std::to_string(s.runs) + "|" + s.best +
                        "|" + s.last);
    EXPECT_EQ(lines,
              (std::vector<std::string>{"Ann|WORDS|2|70.00|70.00", full + "|WORDS|2|80.00|80.00",
                                        euro + "|12|1|20.00|20.00", euro + "|CD|1|30.00|30.00",
                                        euro + "1|2|1|10.00|10.00"}));
    EXPECT_TRUE(problems.empty());
    EXPECT_EQ(ktool::ScoresAsCsv(log, true, ktool::ExcelCsv).substr(0, 58),
              "\xEF\xBB\xBFstudent;test;runs;best;last\nAnn;WORDS;2;70,00;70,00\nMax");
    EXPECT_EQ(ktool::ScoresAsJson(log, "LOG").rfind("{\n  \"file\": \"LOG\",\n  \"results\": [", 0),
              0u);
}

// A percentage is read from the field's bytes as its text reads: spaces and zeros around
// it, digits, a point and two digits, 0 to 100.
TEST(ScorePercent, ReadFromTheFieldsBytes) {
    struct Case {
        Bytes field;
        double value; // -1: no percentage
    } cases[] = {
        {" 75.00", 75},
        {"100.00", 100},
        {"  0.05", 0.05},
        {"75.00 ", 75},
        {Bytes("\0 5.00", 6), 5},
        {Bytes("5.00\0", 5), 5},
        {"0.00", 0},
        {"100.01", -1},
        {"7.500", -1},
        {".50", -1},
        {"  .50", -1},
        {"1.2.30", -1},
        {"7,50", -1},
        {"\x82"
         "5.00",
         -1},
        {Bytes("5\0.00", 5), -1},
        {"", -1},
        {"   ", -1},
        {"5. 00", -1},
        {"-5.00", -1},
    };
    for (const Case& c : cases) {
        ScoreRecord r;
        std::memset(&r, 0, sizeof r);
        r.StudentName = MakeStr<40>("Zoe");
        r.TestName = MakeStr<8>("T");
        r.Kind = MakeStr<4>("TST*");
        r.Percent.Set(reinterpret_cast<const uint8_t*>(c.field.data()), int(c.field.size()));
        std::vector<std::string> problems;
        ktool::ScoreRow row =
            ktool::DecodeScoreRecord(reinterpret_cast<const uint8_t*>(&r), 1, problems);
        if (c.value < 0) {
            EXPECT_FALSE(row.percent) << c.field;
            EXPECT_EQ(problems.size(), 1u) << c.field;
        } else {
            EXPECT_EQ(row.percent, c.value) << c.field;
            EXPECT_TRUE(problems.empty()) << c.field;
        }
    }
}
