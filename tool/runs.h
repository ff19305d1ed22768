// A class folder's runs: the score log and the answers log read side by side, in the order
// the runs ended. A result is joined with its answers record through the record's score
// record number; both logs grow in the same order, so one pass over each serves.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "answers.h"
#include "scorelog.h"

namespace ktool {

// A completed run has its score row and, where the answers log has it, its answers; an
// abandoned run has its answers only.
struct ClassRun {
    const ScoreRow* score = nullptr;
    const AnswerRun* answers = nullptr;
};

struct ClassReading {
    bool answersLog = false;      // the folder has one
    long long results = 0;        // whole score records
    long long withoutAnswers = 0; // results with no answers record
    long long unmatched = 0;      // completed answers records that fit no result
    long long abandoned = 0;
    LogReading answers;
    std::vector<std::string> scoreProblems;
    // Lines for a person: results without answers, records that fit none, damage skipped.
    std::vector<std::string> Notes() const;
    std::vector<std::string> Problems() const; // the score log's, then the answers log's
};

// The files of a class folder, found as the program finds them (letter case aside); empty
// when there is none.
std::string ScoreLogIn(const std::string& folder);
std::string AnswerLogIn(const std::string& folder);

// Reads scorePath and, unless answersPath is empty, answersPath, calling each for every run.
// False when a file cannot be read (error says which and why).
bool ReadClass(const std::string& scorePath, const std::string& answersPath,
               const std::function<void(const ClassRun&)>& each, ClassReading& reading,
               std::string& error);

} // namespace ktool
