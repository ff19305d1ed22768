// Class folders for the tool's tests: a score log and an answers log written record by
// record as the program writes them, beside the test files they refer to. Texts are given
// in UTF-8 and stored in code page 437.
#pragma once

#include <string>
#include <vector>

#include "answers.h"

struct Answer {
    int record; // the question's record in the test file
    int key;    // 1 to 4, 0 where the run was left
    uint32_t ms;
};

class ClassLogs {
  public:
    // The test file's bytes give the version its runs name; right answers are read from it.
    void Test(const std::string& name, const std::string& bytes);
    // A completed run: its score record (the percentage from its answers), then its answers
    // record, unless withAnswers is false. Returns the score record's number.
    // The run ends when it starts unless an end is given.
    int Completed(const std::string& student, const std::string& test,
                  const std::vector<Answer>& answers, ktool::DateTime start,
                  bool withAnswers = true);
    int Completed(const std::string& student, const std::string& test,
                  const std::vector<Answer>& answers, ktool::DateTime start, ktool::DateTime end);
    void Abandoned(const std::string& student, const std::string& test,
                   const std::vector<Answer>& answers, ktool::DateTime start,
                   ktool::DateTime end = {});
    // A run left early however it ended (as the program's version 2 writes it).
    struct Ending {
        uint8_t status, ending = EndNone, signalNo = 0, endedAt = AtNone;
        uint16_t storeCode = 0;
    };
    void LeftEarly(const std::string& student, const std::string& test,
                   const std::vector<Answer>& answers, ktool::DateTime start, const Ending& how);
    // The last answers record with one byte changed at offset.
    void DamageLast(size_t offset);
    // Writes PLOXE.SCR and PLOXE.ANS (and the tests) into folder.
    void Save(const std::string& folder) const;

    std::string scores, answerLog;

  private:
    ktool::AnswerRun Run(const std::string& student, const std::string& test,
                         const std::vector<Answer>& answers, ktool::DateTime start,
                         ktool::DateTime end) const;
    int Complete(ktool::AnswerRun run, bool withAnswers);
    std::vector<std::pair<std::string, std::string>> tests_;
};

// A score record's bytes as the program writes them (texts given in UTF-8).
std::string ScoreRecordBytes(const std::string& student, const std::string& test,
                             const std::string& percent);
// A test file of n questions "Question k", choices "a k" to "d k", answers 1 to 4 in turn.
std::string TestBytes(int n);
