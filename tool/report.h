// The class report: one self-contained HTML page for people to read and print, made from
// one or more class folders (their score log, answers log and test files).
#pragma once

#include <deque>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "questions.h"
#include "runs.h"

namespace ktool {

// What the page shows of one class folder, gathered in one pass over its logs. Memory grows
// with students, tests and questions; of each student's runs only the latest are kept.
struct ClassReport {
    struct Cell {          // one student on one test
        int runs = 0;      // completed runs, whose results the score log holds
        int leftEarly = 0; // runs left before their result was stored, however they ended
        int abandoned = 0; // of those, the ones left with Esc
        // Best, last and the last run's date are of completed runs only, so that leaving a
        // run early never hides a result.
        double best = -1, last = -1;
        long long lastKey = 0; // the latest completed run's start, 0 when none has a date
        DateTime lastDate;
    };
    struct RunLine { // kept small: a long log passes through a line per run
        std::string test, percent;
        std::string ending; // how a run left early ended (EndingText), "" for a completed one
        bool dated = false, abandoned = false; // abandoned: left early, however
        DateTime start, end;
        int right = 0, answered = 0, shown = 0, questions = 0;
    };
    struct Student {
        std::string name; // as first written
        std::map<std::string, Cell> tests;
        std::deque<RunLine> runs; // the latest, in time order
        long long earlier = 0;    // runs older than those kept
    };
    struct Distribution {
        int bins[10] = {}; // 0-9, 10-19, ..., 80-89, 90-100
        int runs = 0;
    };
    std::string folder;
    std::unordered_map<std::string, Student> students; // by NameKey
    std::map<std::string, Distribution> tests;
    QuestionsReport questions;
    ClassReading reading;
};

// The most runs shown for one student; the page says how many earlier ones are left out.
constexpr size_t RunsShownPerStudent = 100;

// Reads a class folder; false with the reason when its score log is missing or unreadable.
// With since on, only the runs it keeps; what it left out is then one of the notes, and a
// folder without an answers log (no dates) is refused.
bool GatherClass(const std::string& folder, ClassReport& report, std::string& error,
                 SinceFilter since = {});

} // namespace ktool
