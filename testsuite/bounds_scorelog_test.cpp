// The score log at the bounds of what the tool reads from it: each length byte at its field's
// capacity and one past it, the percentage's text in the forms it can take, the partial tail
// from none to 61 bytes, a record across the reader's pieces, and how far into a file the
// check for a score log looks.
#include <gmock/gmock.h>

#include "answers_fixture.h"
#include "runs.h"
#include "tool_helpers.h"

using ::testing::ElementsAreArray;

namespace {

class ScoreLogBounds : public ToolDir {
  protected:
    // The log's rows and problems as the scores and report commands read it (streamed from
    // the file), checked against the reading of the same bytes in memory.
    std::vector<ktool::ScoreRow> ReadBack(const std::string& bytes,
                                          std::vector<std::string>& problems) {
        Write("PLOXE.SCR", bytes);
        std::vector<ktool::ScoreRow> rows;
        ktool::ClassReading reading;
        std::string error;
        EXPECT_TRUE(ktool::ReadClass(
            Path("PLOXE.SCR"), "", [&](const ktool::ClassRun& run) { rows.push_back(*run.score); },
            reading, error))
            << error;
        problems = reading.scoreProblems;
        ktool::ScoreLog memory = ktool::ReadScoreLog(bytes);
        EXPECT_EQ(memory.problems, problems) << "read from memory";
        EXPECT_EQ(memory.rows.size(), rows.size()) << "read from memory";
        EXPECT_EQ(reading.results, (long long)rows.size());
        return rows;
    }
};

const std::string Good = ScoreRecordBytes("Ann", "VOCAB", " 75.00");

std::string With(size_t at, const std::string& bytes) {
    std::string r = Good;
    std::copy(bytes.begin(), bytes.end(), r.begin() + long(at));
    return r;
}

// The problem of a percentage's text that is no percentage.
std::string NoPercentage(const std::string& text) {
    return "record 1: the percentage \"" + text + "\" is no percentage; left out of the summary";
}

// The name of the kth student of a long log.
std::string Student(size_t k) {
    return std::string(1, 'S') + std::to_string(k);
}

} // namespace

// Each field's length byte at its capacity and one past, and the percentage's forms: a field
// one past is named, a text that is no percentage is left out of the figures.
TEST_F(ScoreLogBounds, FieldsAndPercentages) {
    const std::string over = ", more than the ";
    struct Case {
        const char* what;
        std::string record;
        std::string student, test;
        double percent; // -1: no percentage
        std::vector<std::string> problems;
    } cases[] = {
        {"name of 40", With(0, "\x28"), "Ann", "VOCAB", 75, {}},
        {"name of 41",
         With(0, "\x29"),
         "Ann",
         "VOCAB",
         75,
         {"record 1: the student name's length byte is 41" + over +
          "40 characters its field "
          "holds"}},
        {"test name of 8", With(41, "\x08VOCABULA"), "Ann", "VOCABULA", 75, {}},
        {"test name of 9",
         With(41, "\x09VOCABULA"),
         "Ann",
         "VOCABULA",
         75,
         {"record 1: the test name's length byte is 9" + over + "8 characters its field holds"}},
        {"test name of 0", With(41, std::string(1, '\0')), "Ann", "", 75, {}},
        {"kind of 3",
         With(50, "\x03"),
         "Ann",
         "VOCAB",
         75,
         {"record 1: the kind is \"TST\", not the \"TST*\" the program writes"}},
        {"kind of 5",
         With(50, "\x05"),
         "Ann",
         "VOCAB",
         75,
         {"record 1: the kind's length byte is 5" + over + "4 characters its field holds"}},
        {"percentage of 7",
         With(55, "\x07"),
         "Ann",
         "VOCAB",
         75,
         {"record 1: the percentage's length byte is 7" + over + "6 characters its field holds"}},
        {"100.00",
         With(55, "\x06"
                  "100.00"),
         "Ann",
         "VOCAB",
         100,
         {}},
        {"100.01",
         With(55, "\x06"
                  "100.01"),
         "Ann",
         "VOCAB",
         -1,
         {NoPercentage("100.01")}},
        {"0.00", With(55, "\x06  0.00"), "Ann", "VOCAB", 0, {}},
        {"0.01", With(55, "\x06  0.01"), "Ann", "VOCAB", 0.01, {}},
        {"99.99", With(55, "\x06 99.99"), "Ann", "VOCAB", 99.99, {}},
        {"no space before",
         With(55, "\x05"
                  "75.00"),
         "Ann",
         "VOCAB",
         75,
         {}},
        {"one decimal", With(55, "\x06  75.0"), "Ann", "VOCAB", -1, {NoPercentage("  75.0")}},
        {"three decimals",
         With(55, "\x06"
                  "75.000"),
         "Ann",
         "VOCAB",
         -1,
         {NoPercentage("75.000")}},
        {"no digit before the point",
         With(55, "\x06   .50"),
         "Ann",
         "VOCAB",
         -1,
         {NoPercentage("   .50")}},
        {"a sign", With(55, "\x06 -0.00"), "Ann", "VOCAB", -1, {NoPercentage(" -0.00")}},
        {"a comma", With(55, "\x06 75,00"), "Ann", "VOCAB", -1, {NoPercentage(" 75,00")}},
        {"empty", With(55, std::string(1, '\0')), "Ann", "VOCAB", -1, {NoPercentage("")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> problems;
        std::vector<ktool::ScoreRow> rows = ReadBack(c.record, problems);
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0].student.substr(0, 3), c.student);
        EXPECT_EQ(rows[0].test, c.test);
        EXPECT_EQ(rows[0].percent.value_or(-1), c.percent);
        EXPECT_THAT(problems, ElementsAreArray(c.problems));
    }
}

// A partial tail of 1 to 61 bytes is said and never read as a result; 62 bytes are one. The
// streamed reader takes its pieces of 1 MiB, which no whole number of records fills: the
// record across the first piece's end, and a tail after it, read as any other.
TEST_F(ScoreLogBounds, PartialTailsAndARecordAcrossTheReadersPieces) {
    const size_t AcrossPieces = (size_t(1) << 20) / 62 + 1; // record 16913
    std::string two =
        ScoreRecordBytes("Ann", "VOCAB", " 75.00") + ScoreRecordBytes("Bob", "VOCAB", " 50.00");
    std::string many;
    for (size_t k = 1; k <= AcrossPieces; k++)
        many += ScoreRecordBytes(Student(k), "VOCAB", "100.00");
    struct Case {
        size_t records;
        size_t tail;
    } cases[] = {
        {2, 0},           {2, 1}, {2, 61}, {3, 0}, {AcrossPieces, 0}, {AcrossPieces - 1, 61},
        {AcrossPieces, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.records) + " records + " + std::to_string(c.tail));
        std::string bytes = c.records <= 3 ? two + (c.records == 3 ? Good : "") : many;
        bytes = bytes.substr(0, c.records * 62) + Good.substr(0, c.tail);
        std::vector<std::string> problems;
        std::vector<ktool::ScoreRow> rows = ReadBack(bytes, problems);
        ASSERT_EQ(rows.size(), c.records);
        EXPECT_EQ(rows.back().record, int(c.records));
        if (c.records > 3) {
            EXPECT_EQ(rows.back().student, Student(c.records));
        }
        std::vector<std::string> said;
        if (c.tail) said.push_back(ktool::PartialScoreTail(c.tail, c.records));
        EXPECT_EQ(problems, said);
    }
}

// A file is taken for a score log when one of its first 8 records has the kind "TST*", or,
// shorter than a record, when it is empty or starts with a name's length byte 40.
TEST_F(ScoreLogBounds, WhatIsTakenForAScoreLog) {
    std::string noKind = With(50, "\x04TSX*");
    auto kindAt = [&](int k) {
        std::string log;
        for (int i = 1; i < k; i++) log += noKind;
        return log + Good;
    };
    struct Case {
        const char* what;
        std::string bytes;
        bool log;
    } cases[] = {
        {"empty", "", true},
        {"61 bytes starting with 40", Good.substr(0, 61), true},
        {"61 bytes starting with 41", With(0, "\x29").substr(0, 61), false},
        {"1 byte 40", Good.substr(0, 1), true},
        {"one record without the kind", noKind, false},
        {"the kind first in record 8", kindAt(8), true},
        {"the kind first in record 9", kindAt(9), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Write("CLASS.SCR", c.bytes);
        std::string folder, problem;
        std::string found = ktool::LocateScoreLog(Path("CLASS.SCR"), folder, problem);
        EXPECT_EQ(!found.empty(), c.log) << problem;
        EXPECT_EQ(problem.empty(), c.log) << problem;
    }
}
