// The sections of the report pages, shared by the files that write them: the class's, the
// students' and the pages that hold them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "report.h"
#include "report/markup.h"

namespace ktool::reportpage {

using html::Page;
using html::Text;
using Student = ClassReport::Student;

// ---- Figures ----------------------------------------------------------------------------

// The cell of the time a run took as "m:ss" (empty when its clock was set back or it took
// over a day), sorted by its seconds.
void DurationCell(Page& h, const DateTime& a, const DateTime& b);
// Whether a percentage as the log writes it reads as a number, for sorting.
bool IsNumber(const char* text);
// The students in the order of their NameKey.
std::vector<const Student*> Sorted(const ClassReport& c);
// The tests' indices in the order of their names.
std::vector<uint16_t> TestsByName(const ClassReport& c);
// A cell of choice k (1 to 4): "2. its text" where l has it, "2" where not, empty for none (0).
void ChoiceTd(Page& h, const QuestionLine* l, int k);

// ---- A class ----------------------------------------------------------------------------

void SummaryTable(Page& h, const std::vector<TestSummary>& tests,
                  const std::vector<std::string>& untaken, const std::string& id);
// The students whose best is low, by test.
void LowList(Page& h, const std::vector<TestSummary>& tests);
// "3 students, 2 tests, 6 completed runs, 2 runs left early. Runs from ... to ...."
std::string CountsText(const ClassReport& c, const std::vector<TestSummary>& summary);
// The counts, the dates, the notes and the summary that open a class.
void ClassHead(Page& h, const ClassReport& c, const std::string& prefix,
               const std::vector<TestSummary>& summary);
// The table of the students' best and last results by test.
void Overview(Page& h, const ClassReport& c, const std::vector<const Student*>& students,
              const std::string& id);
// A section per test: its chart of scores and its questions' figures.
void Tests(Page& h, const ClassReport& c, const std::string& prefix);

// ---- Its students -----------------------------------------------------------------------

// Each student's runs in time order, numbered on from firstNumber.
void StudentRuns(Page& h, const ClassReport& c, const std::vector<const Student*>& students,
                 const std::string& prefix, size_t firstNumber);
// One sheet per student, each printed on a page of its own: what they got wrong in their
// latest completed run of each test.
void ReviewSheets(Page& h, const ClassReport& c, const std::vector<const Student*>& students,
                  const std::string& prefix, size_t firstNumber);

} // namespace ktool::reportpage
