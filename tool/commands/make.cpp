// make: a test file from a CSV or Aiken source.
#include "cli.h"
#include "commands/command.h"
#include "files.h"
#include "testfile.h"
#include "text.h"
#include "versions.h"

namespace ktool {

namespace {

// The file make writes: -o's name in capitals, or the source's name with .TST.
bool OutputPath(const Call& call, const std::string& source, std::string& path,
                std::string& problem) {
    if (call.Has("output")) {
        const std::string& given = call.Value("output");
        std::string base = BaseName(given);
        problem = TestNameProblem(base);
        path = JoinPath(given.size() == base.size() ? "." : FolderOf(given), Upper(base));
        return problem.empty();
    }
    if (source == "-") {
        problem = "reading standard input, give the test file's name with -o NAME.TST";
        return false;
    }
    std::string base = BaseName(source);
    base = Upper(base.substr(0, base.rfind('.'))) + ".TST";
    problem = TestNameProblem(base);
    if (!problem.empty())
        problem = "the name " + base + " made from SOURCE's cannot be used: " + problem +
                  "; give one with -o NAME.TST";
    path = base;
    return problem.empty();
}

bool Separator(const Call& call, char& sep) {
    sep = 0;
    if (!call.Has("separator")) return true;
    const std::string& s = call.Value("separator");
    if (s == "tab" || s == "\t")
        sep = '\t';
    else if (s == "," || s == ";")
        sep = s[0];
    return sep != 0;
}

// What is wrong with the call before anything is read, or "".
std::string CallProblem(const Call& call, char& sep) {
    if (call.operands.size() != 1)
        return call.operands.empty() ? "no SOURCE given" : "one SOURCE only";
    if (Excluding(call, "csv", "aiken")) return "--csv and --aiken exclude each other";
    if (!Separator(call, sep)) return "--separator takes , or ; or tab";
    return "";
}

int Write(const Call& call, const std::string& path, const std::string& shown, Source src) {
    std::vector<TestEntry> entries = BuildEntries(src.drafts, src.problems, src.questions);
    if (!src.problems.empty()) {
        ReportProblems(call.err, shown, src.problems);
        return Fail(call.err, Plural((long long)src.problems.size(), "problem", "problems") +
                                  " in " + shown + "; " + path + " not written");
    }
    std::string error, kept, bytes = TestFileBytes(entries);
    KeepResult keep =
        call.Has("force") ? KeepReplaced(path, bytes, kept, error) : KeepResult::Nothing;
    if (keep == KeepResult::Failed)
        return Fail(call.err, "cannot keep the version of " + path + " that it would replace: " +
                                  error + "; " + path + " not replaced");
    switch (WriteFileAtomic(path, bytes, call.Has("force"), error)) {
    case WriteResult::Exists:
        return Fail(call.err, path + " already exists; add --force to replace it");
    case WriteResult::Failed:
        return Fail(call.err, "cannot write " + path + ": " + error);
    case WriteResult::Written:
        break;
    }
    Note(call.err, "wrote " + path + ": " +
                       Plural((long long)entries.size(), "question", "questions") +
                       (src.headerSkipped ? " (the header row skipped)" : ""));
    if (keep == KeepResult::Kept) Note(call.err, "the version it replaced is kept as " + kept);
    if (keep == KeepResult::Unusable)
        Note(call.err, "the file it replaced is not kept: the program could not load it");
    return ExitOk;
}

int RunMake(const Call& call) {
    char sep = 0;
    std::string path, problem = CallProblem(call, sep);
    if (!problem.empty()) return WrongCall(call.err, "make", problem);
    const std::string& source = call.operands[0];
    if (!OutputPath(call, source, path, problem)) return WrongCall(call.err, "make", problem);
    std::string outFolder = FolderOf(path);
    if (!IsFolder(outFolder))
        return Fail(call.err, "no folder " + outFolder +
                                  " for the test file; make it first ('mkdir -p " + outFolder +
                                  "', or 'keldrix-tool init " + outFolder +
                                  "', which gives it a score log too)");
    if (!call.Has("force") && !FindDosName(FolderOf(path), BaseName(path)).empty())
        return Fail(call.err, path + " already exists; add --force to replace it");
    std::string text, error;
    std::string shown = source == "-" ? "standard input" : source;
    if (!ReadWholeFile(source, text, error, SourceLimit))
        return Fail(call.err, "cannot read " + shown + ": " + error);
    if (!SourceToUtf8(text, problem)) return Fail(call.err, shown + ": " + problem);
    bool csv = call.Has("csv") || (!call.Has("aiken") && (Upper(source).ends_with(".CSV") ||
                                                          GuessFormat(text) == SourceFormat::Csv));
    return Write(call, path, shown, csv ? ReadCsvSource(text, sep) : ReadAikenSource(text));
}

} // namespace

const CommandSpec MakeCommand = {
    .name = "make",
    .operands = "SOURCE [-o NAME.TST]",
    .summary = "make a test file from a CSV or Aiken text file",
    .usage = "SOURCE [-o NAME.TST] [--force] [--csv | --aiken]\n[--separator=C]",
    .about = R"(Makes a test file from SOURCE, a UTF-8 text file ("-" reads standard input);
UTF-16 with a byte order mark ("Unicode text") is read as well.

CSV (a spreadsheet's export): one question a row, six columns: the question,
choices 1 to 4, and the number (1 to 4) of the right choice. A first row that
does not end in a number is taken as a header and skipped; empty rows are
skipped. Fields may be quoted ("..."), with commas, quotes ("") and line
breaks inside; a line break inside a field becomes a space. Commas,
semicolons or tabs separate the fields (found from the first row).

Aiken (the multiple-choice text of learning platforms): a question on one
line, its four choices on the next lines as "A. text" to "D. text", then
"ANSWER: X" with the right choice's letter; blank lines between questions.

Every text is turned into code page 437, the program's character set; a
question holds at most 74 characters, a choice at most 25, and a test 1 to 50
questions. Every problem is reported with its row (CSV) or line (Aiken), the
first 20 of them, and nothing is written while there is one. A SOURCE over
1 MiB is refused unread.

The file is written whole or not at all. Its name is 1 to 8 letters and
digits followed by .TST (written in capitals): the names the program's Open
dialog takes. Without -o it is SOURCE's name with .TST, in the current folder.
The folder must exist ('keldrix-tool init FOLDER' makes one).

A test file replaced with --force is kept first, unless its bytes are the same,
in the folder VERSIONS beside it, named by the test, its CRC-32 and its size
(VERSIONS/WORDS-01197F06-1810.TST). The program never lists it; 'keldrix-tool
questions' and 'report' show the runs taken with it with its own questions.
Nothing is replaced when the copy cannot be written.
)",
    .options = {{.name = "output",
                 .letter = 'o',
                 .value = "NAME.TST",
                 .help = "the test file to write (a folder part may come first)"},
                {.name = "force",
                 .letter = 'f',
                 .help = "replace the test file if it exists (the old one is kept)"},
                {.name = "csv",
                 .help = "SOURCE is CSV (otherwise: a .csv file is CSV, another "
                         "Aiken text when it holds an \"ANSWER:\" line)"},
                {.name = "aiken", .help = "SOURCE is Aiken text"},
                {.name = "separator", .value = "C", .help = "the CSV separator: , or ; or tab"}},
    .exitStatus = "0 written, 1 problems in SOURCE or the file not written, 2 wrong call.",
    .run = RunMake,
};

} // namespace ktool
