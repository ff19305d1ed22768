// The teacher's tool as a procedure: arguments in, text out, an exit status back.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace ktool {

constexpr int ExitOk = 0;
constexpr int ExitBadData = 1; // a source, test file or log with problems, or a file fault
constexpr int ExitWrongCall = 2;

// Runs one call of the tool; args excludes the program's own name. Results go to out,
// messages to err.
int RunTool(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

} // namespace ktool
