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
    std::string since; // what a filter by date left out, as SinceFilter::Note says it
    // Lines for a person: results without answers, records that fit none, damage skipped.
    std::vector<std::string> Notes() const;
    std::vector<std::string> Problems() const; // the score log's, then the answers log's
};

// Runs started on a day or later. Those started earlier and those without a date are left
// out and counted, so that a note can say what the figures leave out.
struct SinceFilter {
    bool on = false;
    DateTime since;
    long long kept = 0, earlier = 0, undated = 0;
    // Whether a run that started at start (null: no date known) is kept; counts it.
    bool Keep(const DateTime* start);
    // "3 results since 2026-09-01; left out: 1 earlier one, 0 without a date"; the undated
    // are named only where a run can have no date.
    std::string Note(const char* one, const char* many, bool canBeUndated) const;
    // Why a folder without an answers log cannot be filtered by date.
    static std::string NoDates(const std::string& folder);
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

// The results of a score log (with their dates from answers, unless that is empty) through
// writer, only those that since keeps; the notes then say what was left out. False when a
// log cannot be read.
bool WriteClassScores(const std::string& file, const std::string& answers, SinceFilter& since,
                      ScoresWriter& writer, ClassReading& reading, std::string& error);

} // namespace ktool
