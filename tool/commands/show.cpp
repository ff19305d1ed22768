// show: a test file's questions, as a listing or as the text make reads.
#include "cli.h"
#include "commands/command.h"
#include "files.h"
#include "gift.h"
#include "testfile.h"
#include "text.h"
#include "versions.h"

namespace ktool {

namespace {

// Finds the file, reads it whole, checks it and prints the entries the check could recover, and
// only then reports the problems. A damaged file is therefore shown first and still ends in a
// failure.
int RunShow(const Call& call) {
    if (call.operands.size() != 1)
        return WrongCall(call.err, "show",
                         call.operands.empty() ? "no test file given" : "one test file only");
    const char* form = nullptr;
    // Stops at the second form given. The names are tried in this fixed order, so --gift --csv is
    // reported as "--csv and --gift exclude each other" whatever the order on the command line.
    for (const char* f : {"csv", "aiken", "gift"}) {
        if (!call.Has(f)) continue;
        if (form)
            return WrongCall(call.err, "show",
                             std::string("--") + form + " and --" + f + " exclude each other");
        form = f;
    }
    std::string file = call.operands[0], bytes, error;
    uint32_t crc = 0;
    // A malformed CRC is a wrong call; a well-formed one that matches no kept version is a
    // failure, with the other exit status.
    if (call.Has("version") && !ParseCrc(call.Value("version"), crc))
        return WrongCall(call.err, "show", "--version takes a CRC-32 as 8 hexadecimal digits");
    // file goes in twice, as the test's name and as the place for the path found, so the reading
    // and the messages below concern the kept version.
    if (call.Has("version") && !FindKeptVersion(file, crc, file, error))
        return Fail(call.err, error);
    // The name found by FindAsProgram is used for reading only; messages keep the name in file.
    if (!ReadWholeFile(FindAsProgram(file), bytes, error, TestFileLimit))
        return Fail(call.err, "cannot read " + file + ": " + error);
    TestFileCheck check = CheckTestFile(bytes);
    // Added to the check's own problems before they are reported and counted, so this one alone is
    // enough to make the command fail.
    if (std::string kept = KeptCopyProblem(file, bytes); !kept.empty())
        check.problems.push_back(kept);
    // The three text forms come out without a heading, because make must be able to read them
    // back; only the listing starts with the file name and the number of questions.
    if (call.Has("csv"))
        call.out << TestAsCsv(check.entries);
    else if (call.Has("aiken"))
        call.out << TestAsAiken(check.entries);
    else if (call.Has("gift"))
        call.out << TestAsGift(check.entries);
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

// The names csv, aiken and gift appear here, in the loop of RunShow and in its choice of output; a
// new form needs all three places.
const CommandSpec ShowCommand = {
    .name = "show",
    .operands = "NAME.TST",
    .summary = "show a test (also as CSV, Aiken or GIFT text)",
    .usage = "NAME.TST [--version=CRC] [--csv | --aiken | --gift]",
    .about = R"(Shows the questions of a test file, the right choice of each marked with *.
With --csv, --aiken or --gift the test comes out as text that 'keldrix-tool
make' turns back into the same file; Aiken and GIFT take it to a learning
platform. A damaged file is shown as far as it can be read, and every problem
is reported on standard error. An earlier version that make kept (in the
folder VERSIONS beside the file) is shown by its CRC-32 with --version, or by
its path.
)",
    .options = {{.name = "version",
                 .value = "CRC",
                 .help = "the version of NAME.TST kept with this CRC-32 (8 hexadecimal "
                         "digits, as questions names it)"},
                {.name = "csv", .help = "the test as CSV, with a header row", .data = true},
                {.name = "aiken", .help = "the test as Aiken text", .data = true},
                {.name = "gift", .help = "the test as GIFT text", .data = true}},
    .exitStatus = "0 a sound file, 1 a damaged or unreadable file, 2 wrong call.",
    .run = RunShow,
};

} // namespace ktool
