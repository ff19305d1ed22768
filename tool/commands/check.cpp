// check: test files checked, one line per problem.
#include "cli.h"
#include "commands/command.h"
#include "files.h"
#include "testfile.h"
#include "text.h"

namespace ktool {

namespace {

int RunCheck(const Call& call) {
    if (call.operands.empty()) return WrongCall(call.err, "check", "no test file given");
    // Only ever raised to ExitBadData, so one bad file decides the status while the files after it
    // are still checked.
    int status = ExitOk;
    for (const auto& file : call.operands) {
        std::string bytes, error;
        // The file is looked up through FindAsProgram, but messages show the name as it was typed.
        // A failed read goes to out like the other problems.
        if (!ReadWholeFile(FindAsProgram(file), bytes, error, TestFileLimit)) {
            call.out << file << ": cannot read: " << error << "\n";
            status = ExitBadData;
            continue;
        }
        TestFileCheck check = CheckTestFile(bytes);
        // The name joins the problems found in the contents, so a file with sound records but an
        // unusable name still fails.
        std::string name = TestNameProblem(BaseName(file));
        if (!name.empty()) check.problems.push_back("the program cannot open this name: " + name);
        ReportProblems(call.out, file, check.problems);
        // Judged by the whole list, not by the lines ReportProblems printed; --quiet drops the
        // "ok" lines and leaves the status alone.
        if (!check.problems.empty())
            status = ExitBadData;
        else if (!call.Has("quiet"))
            call.out << file << ": ok, "
                     << Plural((long long)check.entries.size(), "question", "questions") << "\n";
    }
    return status;
}

} // namespace

// The extern declaration in command.h lets cli.cpp link to this constant, which would otherwise be
// private to its file. The text of about ends in a newline, which gives the blank line before
// "Options:".
const CommandSpec CheckCommand = {
    .name = "check",
    .operands = "NAME.TST...",
    .summary = "check test files, one line per problem",
    .usage = "[--quiet] NAME.TST...",
    .about = R"(Checks test files and prints one line per problem, as "FILE: problem", and
"FILE: ok, N questions" for a sound file. A file is damaged when its length
is not a whole number of 181-byte records, when it holds no record or more
than 50, when a length byte is more than its field holds, or when an answer
is not 1 to 4; a name the program's Open dialog cannot take is a problem too.
)",
    .options = {{.name = "quiet", .letter = 'q', .help = "print only the problems"}},
    .exitStatus = "0 all files sound, 1 a problem in any file, 2 wrong call.",
    .run = RunCheck,
};

} // namespace ktool
