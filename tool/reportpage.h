// The class report's pages, written as they are made: a megabyte at most is held at a time,
// never a whole page, and of the classes only the one being written. Their style sheet and
// script come from tool/report/, built into the tool.
#pragma once

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "files.h"
#include "report.h"

namespace ktool {

// What a report is made of: the class folders in the order given, each gathered only when
// its part is written (gather fills the report of folder i; false stops the report, the
// caller keeping the reason), and the date and time it is made ("2026-12-24 17:02").
struct ReportSource {
    std::vector<std::string> folders;
    std::function<bool(size_t, ClassReport&)> gather;
    std::string made;
};

// One page for every class; false when gathering or out failed.
bool WriteReport(const ReportSource& source, std::ostream& out);

// The same page written to path whole or not at all: a temporary file in the same folder,
// flushed to disk and renamed over what stands there, the folder flushed after. A file the
// program would take for it (the same name in other letter case) is not replaced. On failure
// nothing is left behind and error says why.
WriteResult WriteReportFile(const std::string& path, const ReportSource& source,
                            std::string& error);

// The students on one page of a folder of pages.
constexpr size_t StudentsPerPage = 500;

// A folder of pages, for a report too large for one: index.html with each class's summary
// and a link to its page, one page per class (its summary and tests) and, for its students,
// pages of StudentsPerPage students each (their overview, runs and review sheets). Each page
// is written whole or not at all; written receives the pages' names.
WriteResult WriteReportFolder(const std::string& folder, const ReportSource& source,
                              std::vector<std::string>& written, std::string& error);

} // namespace ktool
