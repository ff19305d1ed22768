// The tool's commands: each one a table of its options, its help and its run function, in a
// file of its own. One table serves the option parser, the help text and the test that
// holds the manual to them.
#pragma once

#include <cstddef>
#include <map>
#include <ostream>
#include <string>
#include <vector>

namespace ktool {

struct OptionSpec {
    const char* name;       // the long name, without "--"
    char letter = 0;        // the short name, 0 for none
    const char* value = ""; // the value's name in the help ("NAME.TST"); "" for a flag
    const char* help = "";  // one line or more ("\n" between them)
    bool data = false;      // what goes to standard output is data (CSV, JSON), kept whole
};

// One call of a command, its options parsed.
struct Call {
    std::map<std::string, std::string> options; // by long name; a flag's value is ""
    std::vector<std::string> operands;
    std::ostream& out;
    std::ostream& err;
    size_t width; // of the terminal that out goes to, for tables
    bool Has(const char* name) const { return options.count(name) > 0; }
    const std::string& Value(const char* name) const { return options.at(name); }
};

struct CommandSpec {
    const char* name;
    const char* operands; // for the tool's help: "SOURCE", "[FOLDER] [TEST]"
    const char* summary;  // for the tool's help, one line
    const char* usage;    // after "Usage: keldrix-tool NAME ", every option in it ("\n"
                          // starts a line aligned under the first)
    const char* about;    // what the command does, before its options
    std::vector<OptionSpec> options;
    const char* exitStatus;
    int (*run)(const Call& call);
    bool data = false; // standard output is always data (a page)
};

extern const CommandSpec MakeCommand, ShowCommand, CheckCommand, ScoresCommand, QuestionsCommand,
    ReportCommand, InitCommand, HelpCommand;

// Every command, in the order the help lists them; null when there is no such name.
const std::vector<const CommandSpec*>& Commands();
const CommandSpec* FindCommand(const std::string& name);

// The tool's help and a command's, made from the tables.
std::string ToolHelp();
std::string CommandHelp(const CommandSpec& command);

// Sorts args (the command's name first) into options and operands: GNU style, --name,
// --name=value, --name value, -x, -xvalue, -x value; "--" ends the options and "-" alone is
// an operand. Returns "" or what is wrong.
std::string ParseOptions(const CommandSpec& command, const std::vector<std::string>& args,
                         std::map<std::string, std::string>& options,
                         std::vector<std::string>& operands);

// ---- Messages ---------------------------------------------------------------------------

extern const char* const Program;

// "keldrix-tool COMMAND: what" and where to find help; ExitWrongCall.
int WrongCall(std::ostream& err, const std::string& command, const std::string& what);
// "keldrix-tool: what"; ExitBadData.
int Fail(std::ostream& err, const std::string& what);
void Note(std::ostream& err, const std::string& what);
// A file's problems, one "FILE: problem" line each, but no more than fit on a screen with
// the lines around them; then how many more there are.
void ReportProblems(std::ostream& to, const std::string& file,
                    const std::vector<std::string>& problems);
// A log's problems, every line: its reader names the first ones and counts the rest in a
// line of its own, which must not be cut off.
void ReportLogProblems(std::ostream& to, const std::string& file,
                       const std::vector<std::string>& problems);

struct SinceFilter;
// --since DATE, for runs from a day on; its help names the results without a date where a
// command's runs can lack one.
OptionSpec SinceOption(bool canBeUndated);
// since set from the call's --since; false when its value is no date (SinceProblem says so).
bool ReadSince(const Call& call, SinceFilter& since);
extern const char* const SinceProblem;

// Both of two options given that exclude each other.
bool Excluding(const Call& call, const char* a, const char* b);

} // namespace ktool
