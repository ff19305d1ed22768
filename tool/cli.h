// The teacher's tool as a procedure: arguments in, text out, an exit status back.
#pragma once

#include <cstddef>
#include <ostream>
#include <string>
#include <vector>

namespace ktool {

constexpr int ExitOk = 0;
constexpr int ExitBadData = 1; // a source, test file or log with problems, or a file fault
constexpr int ExitWrongCall = 2;

// Runs one call of the tool; args excludes the program's own name. Results go to out,
// messages to err; tables fit width characters.
int RunTool(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
            size_t width = 80);

// The width in characters of what is written to fd: the terminal's own, asked of it; else
// columns (the COLUMNS variable) when that is a number from 20 to 1000; else 80, for a file,
// a pipe or a terminal that does not say.
size_t OutputWidth(int fd, const char* columns);

} // namespace ktool
