// Which questions a class gets wrong: every answer of the answers log counted per test and
// question, the questions matched with the test file as it stands now.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "answers.h"
#include "csv.h"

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
    double medianSeconds = -1; // -1 when never answered
    double PercentRight() const { return asked ? 100.0 * double(right) / double(asked) : -1; }
};

// The figures of one test: the version in the folder now, or another one seen in the log.
struct TestQuestions {
    std::string test;
    bool current = false; // the questions of the test file as it stands
    TestVersion version;
    long long runs = 0;
    std::vector<QuestionLine> lines; // hardest first
    std::string kept;                // another version's copy that make kept, its questions' source
    std::string changes;             // what differs from the file now: "question 4 differs ..."
};

struct QuestionsReport {
    std::vector<TestQuestions> tests; // by test name; each test's current version first
    std::vector<std::string> notes;   // versions counted apart, test files missing
};

// Counts answers run by run; memory grows with tests, versions and questions only.
class QuestionTally {
  public:
    void Add(const AnswerRun& run);
    // The figures, with texts from the test files in folder.
    QuestionsReport Report(const std::string& folder) const;

  private:
    struct Stat {
        long long asked = 0, right = 0;
        std::array<long long, 5> keys{};
        // Answer times in hundredths of a second: a count for each up to a minute, the
        // rarer longer ones apart.
        std::vector<uint32_t> centis;
        std::map<uint32_t, uint32_t> longer;
    };
    struct Version {
        long long runs = 0;
        std::array<Stat, 51> byRecord{};
    };
    std::map<std::tuple<std::string, uint32_t, uint32_t>, Version> versions_;
};

struct SinceFilter;

// The figures of the answers log file of folder: every run, or those of test only (a name
// without .TST, "" for all) and of them those that since keeps, which the notes then say.
// False with error when the log cannot be read; reading says what was skipped.
bool TallyAnswerLog(const std::string& file, const std::string& folder, const std::string& test,
                    SinceFilter& since, QuestionsReport& report, LogReading& reading,
                    std::string& error);

// "hardest first": the lowest share right first, questions never answered last.
void SortHardestFirst(std::vector<QuestionLine>& lines);

// The table for a terminal width characters wide: texts too long for their column are cut
// (ending in CutMark), never wrapped.
std::string QuestionsAsTable(const QuestionsReport& report, size_t width = 80);
std::string QuestionsAsCsv(const QuestionsReport& report, CsvStyle style);
std::string QuestionsAsJson(const QuestionsReport& report, const std::string& folder);

// Number texts shared by the outputs: "66.7", "" for none.
std::string OneDecimal(double value);

} // namespace ktool
