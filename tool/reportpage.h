// The class report's page, written as it is made: a few kilobytes are held at a time, never
// the whole page. Its style sheet and script come from tool/report/, built into the tool.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "files.h"
#include "report.h"

namespace ktool {

// The page for the classes, in the order given; false when out failed.
bool WriteReport(const std::vector<ClassReport>& classes, std::ostream& out);

// The same page written to path whole or not at all: a temporary file in the same folder,
// flushed to disk and renamed over what stands there, the folder flushed after. A file the
// program would take for it (the same name in other letter case) is not replaced. On failure
// nothing is left behind and error says why.
WriteResult WriteReportFile(const std::string& path, const std::vector<ClassReport>& classes,
                            std::string& error);

} // namespace ktool
