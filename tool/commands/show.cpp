// show: a test file's questions, as a listing or as the text make reads.
#include "cli.h"
#include "commands/command.h"
#include "files.h"
#include "testfile.h"
#include "text.h"

namespace ktool {

namespace {

int RunShow(const Call& call) {
    if (call.operands.size() != 1)
        return WrongCall(call.err, "show",
                         call.operands.empty() ? "no test file given" : "one test file only");
    if (Excluding(call, "csv", "aiken"))
        return WrongCall(call.err, "show", "--csv and --aiken exclude each other");
    const std::string& file = call.operands[0];
    std::string bytes, error;
    if (!ReadWholeFile(FindAsProgram(file), bytes, error, TestFileLimit))
        return Fail(call.err, "cannot read " + file + ": " + error);
    TestFileCheck check = CheckTestFile(bytes);
    if (call.Has("csv"))
        call.out << TestAsCsv(check.entries);
    else if (call.Has("aiken"))
        call.out << TestAsAiken(check.entries);
    else
        call.out << file << ": " << Plural((long long)check.entries.size(), "question", "questions")
                 << "\n\n"
                 << TestAsListing(check.entries);
    ReportProblems(call.err, file, check.problems);
    if (check.problems.empty()) return ExitOk;
    return Fail(call.err, file + " is damaged: " +
                              Plural((long long)check.problems.size(), "problem", "problems"));
}

} // namespace

const CommandSpec ShowCommand = {
    .name = "show",
    .operands = "NAME.TST",
    .summary = "show a test's questions (also as CSV or Aiken text)",
    .usage = "NAME.TST [--csv | --aiken]",
    .about = R"(Shows the questions of a test file, the right choice of each marked with *.
With --csv or --aiken the test comes out as text that 'keldrix-tool make'
turns back into the same file. A damaged file is shown as far as it can be
read, and every problem is reported on standard error.
)",
    .options = {{.name = "csv", .help = "the test as CSV, with a header row", .data = true},
                {.name = "aiken", .help = "the test as Aiken text", .data = true}},
    .exitStatus = "0 a sound file, 1 a damaged or unreadable file, 2 wrong call.",
    .run = RunShow,
};

} // namespace ktool
