// Commands, options and help of keldrix-tool.
#include "cli.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <new>
#include <sstream>

#include "demo.h"
#include "files.h"
#include "questions.h"
#include "quiz/quiz.h"
#include "report.h"
#include "reportpage.h"
#include "runs.h"
#include "scorelog.h"
#include "testfile.h"
#include "text.h"

#ifndef KELDRIX_VERSION
#define KELDRIX_VERSION "0"
#endif

namespace ktool {

namespace {

const char* const Program = "keldrix-tool";

const char* const MainHelp = R"(Usage: keldrix-tool COMMAND [OPTION]... [ARGUMENT]...
Makes test files for the KELDRIX vocabulary test program and reads its logs.

Commands:
  make SOURCE [-o NAME.TST]   make a test file from a CSV or Aiken text file
  show NAME.TST               show a test's questions (also as CSV or Aiken text)
  check NAME.TST...           check test files, one line per problem
  scores [PLOXE.SCR]          the score log: every result (dated), and a summary
  questions [FOLDER] [TEST]   the questions a class got wrong, hardest first
  report [FOLDER]... [-o F]   one HTML page on a class: overview, charts, runs
  init [FOLDER]               make a folder ready: empty logs PLOXE.SCR, PLOXE.ANS
  help [COMMAND]              this text, or a command's

Options:
  -h, --help     show help (after a command: that command's help)
      --version  show the version

Exit status: 0 done, 1 bad data (the messages say where), 2 wrong call.
'keldrix-tool COMMAND --help' tells more about each command.
)";

struct Command {
    const char* name;
    const char* help;
    struct Option {
        const char* longName;
        char shortName;
        bool takesValue;
    };
    std::vector<Option> options;
    int (*run)(const std::map<std::string, std::string>& opts,
               const std::vector<std::string>& operands, std::ostream& out, std::ostream& err);
};

// ---- Messages ---------------------------------------------------------------------------

int WrongCall(std::ostream& err, const std::string& command, const std::string& what) {
    std::string full = command.empty() ? Program : std::string(Program) + " " + command;
    err << full << ": " << what << "\nTry '" << full << " --help'.\n";
    return ExitWrongCall;
}

int Fail(std::ostream& err, const std::string& what) {
    err << Program << ": " << what << "\n";
    return ExitBadData;
}

void Note(std::ostream& err, const std::string& what) {
    err << Program << ": " << what << "\n";
}

std::string Plural(size_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

// A file's problems, one "FILE: problem" line each, but no more than fit on a screen with
// the lines around them; then how many more there are.
constexpr size_t ProblemsShown = 20;
void ReportProblems(std::ostream& to, const std::string& file,
                    const std::vector<std::string>& problems) {
    for (size_t k = 0; k < problems.size() && k < ProblemsShown; k++)
        to << file << ": " << problems[k] << "\n";
    if (problems.size() > ProblemsShown)
        to << file << ": ... and "
           << Plural(problems.size() - ProblemsShown, "more problem", "more problems") << "\n";
}

// ---- Output -----------------------------------------------------------------------------

// The results on their way to out. Text for people never carries a control byte from a file
// to the terminal, so it is escaped; CSV and JSON (raw) keep their data (JSON escapes control
// characters itself). It goes out in pieces that end at a line break, where no UTF-8
// sequence can be cut, so a long output streams instead of waiting whole in memory.
class EscapingBuf : public std::streambuf {
  public:
    explicit EscapingBuf(std::ostream& to) : to_(to) {}
    bool raw = false;
    void Finish() { Drain(true); }

  protected:
    int_type overflow(int_type c) override {
        if (c != traits_type::eof()) pending_.push_back(char(c));
        Drain(false);
        return traits_type::not_eof(c);
    }
    std::streamsize xsputn(const char* s, std::streamsize n) override {
        pending_.append(s, size_t(n));
        Drain(false);
        return n;
    }

  private:
    void Drain(bool all) {
        if (!all && pending_.size() < (1u << 16)) return;
        size_t end = all ? pending_.size() : pending_.rfind('\n') + 1; // 0 without a break
        if (end == 0) return;
        std::string_view piece(pending_.data(), end);
        if (raw)
            to_.write(piece.data(), std::streamsize(piece.size()));
        else
            to_ << EscapeControls(piece);
        pending_.erase(0, end);
    }
    std::ostream& to_;
    std::string pending_;
};

// ---- make -------------------------------------------------------------------------------

const char* const MakeHelp =
    R"(Usage: keldrix-tool make SOURCE [-o NAME.TST] [--force] [--csv | --aiken]
Makes a test file from SOURCE, a UTF-8 text file ("-" reads standard input);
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

Options:
  -o, --output=NAME.TST  the test file to write (a folder part may come first)
  -f, --force            replace the test file if it exists
      --csv, --aiken     the format of SOURCE (otherwise: .csv files are CSV,
                         others Aiken when they hold an "ANSWER:" line)
      --separator=C      the CSV separator: , or ; or tab
  -h, --help             show this help

Exit status: 0 written, 1 problems in SOURCE or the file not written, 2 wrong call.
)";

// The file make writes: -o's name in capitals, or the source's name with .TST.
bool OutputPath(const std::map<std::string, std::string>& opts, const std::string& source,
                std::string& path, std::string& problem) {
    auto o = opts.find("output");
    if (o != opts.end()) {
        std::string base = BaseName(o->second);
        problem = TestNameProblem(base);
        path = JoinPath(o->second.size() == base.size() ? "." : FolderOf(o->second), Upper(base));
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

bool Separator(const std::map<std::string, std::string>& opts, char& sep) {
    auto s = opts.find("separator");
    sep = 0;
    if (s == opts.end()) return true;
    if (s->second == "tab" || s->second == "\t")
        sep = '\t';
    else if (s->second == "," || s->second == ";")
        sep = s->second[0];
    return sep != 0;
}

int RunMake(const std::map<std::string, std::string>& opts,
            const std::vector<std::string>& operands, std::ostream&, std::ostream& err) {
    if (operands.size() != 1)
        return WrongCall(err, "make", operands.empty() ? "no SOURCE given" : "one SOURCE only");
    const std::string& source = operands[0];
    std::string path, problem;
    if (!OutputPath(opts, source, path, problem)) return WrongCall(err, "make", problem);
    std::string outFolder = FolderOf(path);
    if (!IsFolder(outFolder))
        return Fail(err, "no folder " + outFolder +
                             " for the test file; make it first ('mkdir -p " + outFolder +
                             "', or 'keldrix-tool init " + outFolder +
                             "', which gives it a score log too)");
    if (opts.count("csv") && opts.count("aiken"))
        return WrongCall(err, "make", "--csv and --aiken exclude each other");
    char sep = 0;
    if (!Separator(opts, sep)) return WrongCall(err, "make", "--separator takes , or ; or tab");
    bool force = opts.count("force") > 0;
    if (!force && !FindDosName(FolderOf(path), BaseName(path)).empty())
        return Fail(err, path + " already exists; add --force to replace it");

    std::string text, error;
    std::string shown = source == "-" ? "standard input" : source;
    if (!ReadWholeFile(source, text, error, SourceLimit))
        return Fail(err, "cannot read " + shown + ": " + error);
    if (!SourceToUtf8(text, problem)) return Fail(err, shown + ": " + problem);
    bool csv = opts.count("csv") ||
               (!opts.count("aiken") &&
                (Upper(source).ends_with(".CSV") || GuessFormat(text) == SourceFormat::Csv));
    Source src = csv ? ReadCsvSource(text, sep) : ReadAikenSource(text);
    std::vector<TestEntry> entries = BuildEntries(src.drafts, src.problems, src.questions);
    if (!src.problems.empty()) {
        ReportProblems(err, shown, src.problems);
        return Fail(err, Plural(src.problems.size(), "problem", "problems") + " in " + shown +
                             "; " + path + " not written");
    }
    switch (WriteFileAtomic(path, TestFileBytes(entries), force, error)) {
    case WriteResult::Exists:
        return Fail(err, path + " already exists; add --force to replace it");
    case WriteResult::Failed:
        return Fail(err, "cannot write " + path + ": " + error);
    case WriteResult::Written:
        break;
    }
    Note(err, "wrote " + path + ": " + Plural(entries.size(), "question", "questions") +
                  (src.headerSkipped ? " (the header row skipped)" : ""));
    return ExitOk;
}

// ---- show and check ---------------------------------------------------------------------

const char* const ShowHelp = R"(Usage: keldrix-tool show NAME.TST [--csv | --aiken]
Shows the questions of a test file, the right choice of each marked with *.
With --csv or --aiken the test comes out as text that 'keldrix-tool make'
turns back into the same file. A damaged file is shown as far as it can be
read, and every problem is reported on standard error.

Options:
      --csv      the test as CSV, with a header row
      --aiken    the test as Aiken text
  -h, --help     show this help

Exit status: 0 a sound file, 1 a damaged or unreadable file, 2 wrong call.
)";

const char* const CheckHelp = R"(Usage: keldrix-tool check [--quiet] NAME.TST...
Checks test files and prints one line per problem, as "FILE: problem", and
"FILE: ok, N questions" for a sound file. A file is damaged when its length
is not a whole number of 181-byte records, when it holds no record or more
than 50, when a length byte is more than its field holds, or when an answer
is not 1 to 4; a name the program's Open dialog cannot take is a problem too.

Options:
  -q, --quiet    print only the problems
  -h, --help     show this help

Exit status: 0 all files sound, 1 a problem in any file, 2 wrong call.
)";

int RunShow(const std::map<std::string, std::string>& opts,
            const std::vector<std::string>& operands, std::ostream& out, std::ostream& err) {
    if (operands.size() != 1)
        return WrongCall(err, "show",
                         operands.empty() ? "no test file given" : "one test file only");
    if (opts.count("csv") && opts.count("aiken"))
        return WrongCall(err, "show", "--csv and --aiken exclude each other");
    const std::string& file = operands[0];
    std::string bytes, error;
    if (!ReadWholeFile(FindAsProgram(file), bytes, error, TestFileLimit))
        return Fail(err, "cannot read " + file + ": " + error);
    TestFileCheck check = CheckTestFile(bytes);
    if (opts.count("csv"))
        out << TestAsCsv(check.entries);
    else if (opts.count("aiken"))
        out << TestAsAiken(check.entries);
    else
        out << file << ": " << Plural(check.entries.size(), "question", "questions") << "\n\n"
            << TestAsListing(check.entries);
    ReportProblems(err, file, check.problems);
    if (check.problems.empty()) return ExitOk;
    return Fail(err, file + " is damaged: " + Plural(check.problems.size(), "problem", "problems"));
}

int RunCheck(const std::map<std::string, std::string>& opts,
             const std::vector<std::string>& operands, std::ostream& out, std::ostream& err) {
    if (operands.empty()) return WrongCall(err, "check", "no test file given");
    int status = ExitOk;
    for (const auto& file : operands) {
        std::string bytes, error;
        if (!ReadWholeFile(FindAsProgram(file), bytes, error, TestFileLimit)) {
            out << file << ": cannot read: " << error << "\n";
            status = ExitBadData;
            continue;
        }
        TestFileCheck check = CheckTestFile(bytes);
        std::string name = TestNameProblem(BaseName(file));
        if (!name.empty()) check.problems.push_back("the program cannot open this name: " + name);
        ReportProblems(out, file, check.problems);
        if (!check.problems.empty())
            status = ExitBadData;
        else if (!opts.count("quiet"))
            out << file << ": ok, " << Plural(check.entries.size(), "question", "questions")
                << "\n";
    }
    return status;
}

// ---- scores and init --------------------------------------------------------------------

const char* const ScoresHelp =
    R"(Usage: keldrix-tool scores [PLOXE.SCR | FOLDER] [--since DATE]
                           [--csv [--summary] [--excel] | --json]
Shows the score log (PLOXE.SCR in the current folder, or in FOLDER): every
result in the order written, with student, test and percentage, then a
summary per student and test: runs, best and last percentage (names that
differ only in capitals or surrounding spaces are one student). A partial
last record (a write cut short) is reported and never counted as a result. A
file that is no score log (a test file, a CSV) is refused.

With an answers log PLOXE.ANS beside it, every result shows the date and time
its run started; where some results have no answers record, a line counts them.

Options:
      --since DATE  only runs started on DATE (YYYY-MM-DD) or later
      --csv      the results as CSV (with a date column beside an answers log)
      --summary  with --csv: the summary instead of the results
      --excel    CSV for a spreadsheet that uses a decimal comma: a byte order
                 mark, ";" between fields, "95,50" (implies --csv)
      --json     results, summary and problems as JSON
  -h, --help     show this help

Exit status: 0 a sound log, 1 a damaged, missing or unreadable log, 2 wrong call.
)";

const char* const InitHelp =
    R"(Usage: keldrix-tool init [--demo [--force]] [--no-answers] [FOLDER]
Creates an empty score log PLOXE.SCR and an empty answers log PLOXE.ANS in
FOLDER (the current folder when none is given), and FOLDER itself with its
parents when they do not exist. The program appends one result to the score
log for every test taken, and one record to the answers log for every run
that showed a question (with its dates and every answer), but creates
neither. An existing log is never touched; a missing one is added beside it.

Options:
      --demo        copy the demo tests into FOLDER as well
  -f, --force       with --demo: replace tests of the same names in FOLDER
      --no-answers  leave the answers log out: the program then records the
                    results only, as before
  -h, --help     show this help

Exit status: 0 created, 1 a log or a demo test exists already (the missing
ones are created all the same) or the folder is unusable, 2 wrong call.
)";

int RunScores(const std::map<std::string, std::string>& opts,
              const std::vector<std::string>& operands, std::ostream& out, std::ostream& err) {
    if (operands.size() > 1) return WrongCall(err, "scores", "one score log only");
    bool csv = opts.count("csv") || opts.count("excel");
    if (csv && opts.count("json"))
        return WrongCall(err, "scores", "--csv and --json exclude each other");
    if (opts.count("summary") && !csv) return WrongCall(err, "scores", "--summary goes with --csv");
    DateTime since;
    bool bySince = opts.count("since") > 0;
    if (bySince && !ParseDate(opts.at("since"), since))
        return WrongCall(err, "scores", "--since takes a date as YYYY-MM-DD");
    std::string given = operands.empty() ? "." : operands[0];
    bool folderGiven = IsFolder(given);
    std::string folder = folderGiven ? given : FolderOf(given);
    std::string name = folderGiven ? std::string(ScoreLogName) : BaseName(given);
    std::string found = FindDosName(folder, name);
    std::string file = JoinPath(folder, found.empty() ? name : found);
    if (found.empty() && (folderGiven || Upper(name).ends_with(".SCR")))
        return Fail(err, "no score log " + file + "; 'keldrix-tool init " + folder +
                             "' creates an empty one");
    if (found.empty())
        return Fail(err, "no folder or score log " + given + "; 'keldrix-tool init " + given +
                             "' makes the folder with an empty score log");
    // The shape is judged from the log's first records; the log itself is streamed below.
    std::string head, error;
    if (!ReadFileStart(file, head, error, 1 << 16))
        return Fail(err, "cannot read " + file + ": " + error);
    std::string looks = NotAScoreLog(head);
    if (!looks.empty()) return Fail(err, file + " is no score log: " + looks);
    std::string answers = AnswerLogIn(folder);
    if (bySince && answers.empty())
        return Fail(err, "--since needs the dates of the answers log " +
                             JoinPath(folder, AnswerLogName) + ", and there is none");
    std::error_code ec;
    ScoresOptions o;
    o.format = opts.count("json") ? ScoresFormat::Json
               : csv ? (opts.count("summary") ? ScoresFormat::CsvSummary : ScoresFormat::Csv)
                     : ScoresFormat::Table;
    o.style = opts.count("excel") ? ExcelCsv : PlainCsv;
    o.title = file;
    o.total = (long long)(std::filesystem::file_size(file, ec) / sizeof(ScoreRecord));
    o.dates = !answers.empty();
    ScoresWriter writer(out, o);
    long long shown = 0, earlier = 0, undated = 0;
    ClassReading reading;
    bool read = ReadClass(
        file, answers,
        [&](const ClassRun& run) {
            if (!run.score) return;
            const DateTime* start = run.answers ? &run.answers->start : nullptr;
            if (bySince && !start) {
                undated++;
                return;
            }
            if (bySince && start->Key() < since.Key()) {
                earlier++;
                return;
            }
            shown++;
            writer.Add(*run.score, start);
        },
        reading, error);
    if (!read) return Fail(err, error);
    std::vector<std::string> notes = reading.Notes();
    if (bySince)
        notes.push_back(Plural(size_t(shown), "result", "results") + " since " + since.Date() +
                        "; left out: " + Plural(size_t(earlier), "earlier one", "earlier ones") +
                        ", " + Plural(size_t(undated), "without a date", "without a date"));
    std::vector<std::string> problems = reading.Problems();
    writer.Finish(notes, problems);
    if (csv)
        for (const auto& n : notes) err << file << ": " << n << "\n";
    ReportProblems(err, file, reading.scoreProblems);
    ReportProblems(err, answers, reading.answers.problems);
    return problems.empty() ? ExitOk : ExitBadData;
}

// Copies the demo tests into folder; ExitBadData when one was left alone or a copy failed.
int InitDemo(const std::string& demo, const std::string& folder, bool force, std::ostream& err) {
    DemoCopy copy = CopyDemoTests(demo, folder, force);
    if (!copy.copied.empty()) {
        std::string names;
        for (const auto& n : copy.copied) names += (names.empty() ? "" : ", ") + n;
        Note(err, "copied " + Plural(copy.copied.size(), "demo test", "demo tests") + " into " +
                      folder + ": " + names);
    }
    for (const auto& n : copy.kept)
        Note(err, JoinPath(folder, n) + " already exists; left as it is (--force replaces it)");
    if (!copy.error.empty()) Note(err, copy.error);
    return copy.kept.empty() && copy.error.empty() ? ExitOk : ExitBadData;
}

int RunInit(const std::map<std::string, std::string>& opts,
            const std::vector<std::string>& operands, std::ostream&, std::ostream& err) {
    if (operands.size() > 1) return WrongCall(err, "init", "one folder only");
    bool demo = opts.count("demo") > 0;
    if (opts.count("force") && !demo) return WrongCall(err, "init", "--force goes with --demo");
    std::string folder = operands.empty() ? "." : operands[0], error, demoFolder, tried;
    if (demo && (demoFolder = FindDemoFolder(tried)).empty())
        return Fail(err, "no demo tests found; looked in " + tried);
    bool madeFolder = !IsFolder(folder);
    if (madeFolder && !MakeFolders(folder, error))
        return Fail(err, "cannot make the folder " + folder + ": " + error);
    int status = demo ? InitDemo(demoFolder, folder, opts.count("force") > 0, err) : ExitOk;
    struct Log {
        const char* name;
        size_t recordSize;
        const char* what;
        const char* one;
        const char* many;
    };
    std::vector<Log> logs = {{ScoreLogName, sizeof(ScoreRecord),
                              "an empty score log; the program adds a result to it for every "
                              "test taken",
                              "result", "results"}};
    if (!opts.count("no-answers"))
        logs.push_back({AnswerLogName, AnswerRecordSize,
                        "an empty answers log; the program adds a record to it for every run "
                        "that showed a question",
                        "run", "runs"});
    bool existed = false;
    for (const Log& log : logs) {
        std::string file = JoinPath(folder, log.name);
        switch (CreateEmptyFile(file, error)) {
        case WriteResult::Written:
            Note(err, "created " + (madeFolder ? "the folder " + folder + " and in it " : "") +
                          file + ", " + log.what);
            madeFolder = false;
            break;
        case WriteResult::Exists: {
            // Counted from its size: the log is not opened, so a FIFO there cannot hang this.
            std::string existing = JoinPath(folder, FindDosName(folder, log.name));
            std::error_code ec;
            auto size = std::filesystem::is_regular_file(existing, ec)
                            ? std::filesystem::file_size(existing, ec)
                            : std::uintmax_t(0);
            std::string what = std::filesystem::is_regular_file(existing, ec)
                                   ? Plural(size_t(size / log.recordSize), log.one, log.many)
                                   : std::string("not a regular file");
            Note(err, existing + " already exists (" + what + "); left as it is");
            existed = true;
            break;
        }
        case WriteResult::Failed:
            return Fail(err, "cannot create " + file + ": " + error);
        }
    }
    return existed ? ExitBadData : status;
}

// ---- questions --------------------------------------------------------------------------

const char* const QuestionsHelp =
    R"(Usage: keldrix-tool questions [FOLDER] [TEST] [--csv [--excel] | --json]
Shows, from the answers log PLOXE.ANS of FOLDER (the current folder when none
is given), how a class answered each question of each test, or of TEST only
(its name, with or without .TST): times asked, times right, percent right,
the wrong choice taken most often with its text and count, and the median
seconds to answer; hardest question first. Questions are those of the test
file as it stands now, matched by its size and CRC-32: runs of an older
version of the file are counted apart, by question number, and said so.
A damaged answers record is skipped and counted; a partial last one ignored.

Options:
      --csv      as CSV: test,question,text,asked,right,percent_right,
                 top_wrong_choice,top_wrong_count,median_seconds (the current
                 versions only; top_wrong_choice is the choice's text)
      --excel    CSV for a spreadsheet that uses a decimal comma: a byte order
                 mark, ";" between fields, "66,7" (implies --csv)
      --json     every version, with the choice's number and text
  -h, --help     show this help

Exit status: 0 a sound log, 1 a damaged, missing or unreadable log, 2 wrong call.
)";

int RunQuestions(const std::map<std::string, std::string>& opts,
                 const std::vector<std::string>& operands, std::ostream& out, std::ostream& err) {
    if (operands.size() > 2) return WrongCall(err, "questions", "a folder and a test at most");
    bool csv = opts.count("csv") || opts.count("excel");
    if (csv && opts.count("json"))
        return WrongCall(err, "questions", "--csv and --json exclude each other");
    std::string folder = ".", test;
    if (operands.size() == 2 || (operands.size() == 1 && IsFolder(operands[0])))
        folder = operands[0];
    if (operands.size() == 2 || (operands.size() == 1 && !IsFolder(operands[0])))
        test = Upper(BaseName(operands.back()));
    if (test.ends_with(".TST")) test.resize(test.size() - 4);
    if (!IsFolder(folder)) return Fail(err, "no folder " + folder);
    std::string file = AnswerLogIn(folder), error;
    if (file.empty())
        return Fail(err, "no answers log " + JoinPath(folder, AnswerLogName) +
                             "; 'keldrix-tool init " + folder +
                             "' creates an empty one, and the program then adds a record to it "
                             "for every test taken");
    AnswerReader reader;
    if (!reader.Open(file, error)) return Fail(err, "cannot read " + file + ": " + error);
    QuestionTally tally;
    while (const AnswerRun* run = reader.Next())
        if (test.empty() || Upper(run->test) == test) tally.Add(*run);
    QuestionsReport report = tally.Report(folder);
    if (!test.empty() && report.tests.empty())
        report.notes.push_back("no answers for the test " + test);
    if (csv)
        out << QuestionsAsCsv(report, opts.count("excel") ? ExcelCsv : PlainCsv);
    else if (opts.count("json"))
        out << QuestionsAsJson(report, folder);
    else
        out << QuestionsAsTable(report);
    if (csv || opts.count("json"))
        for (const auto& n : report.notes) err << file << ": " << n << "\n";
    for (const auto& p : reader.Reading().problems) err << file << ": " << p << "\n";
    return reader.Reading().problems.empty() ? ExitOk : ExitBadData;
}

// ---- report -----------------------------------------------------------------------------

const char* const ReportHelp =
    R"(Usage: keldrix-tool report [FOLDER]... [-o REPORT.HTML]
Makes one HTML page about one class folder or several (the current folder
when none is given), for reading in a browser or printing: a class overview
(students by test: best and last percentage, runs, abandoned runs, the date
of the last run), each test's scores as a chart and its questions hardest
first (as 'keldrix-tool questions'), and each student's runs in time order.
The page holds everything it shows (no fonts, scripts or pictures come from
elsewhere) and opens offline; a click on a column's title sorts a table.
Without an answers log PLOXE.ANS the page has no dates, questions or
abandoned runs. Damaged answers records are skipped, counted and said.

Options:
  -o, --output=FILE  the page to write (replaced when it exists; "-" writes
                     standard output); report.html when not given
  -h, --help         show this help

Exit status: 0 written from sound logs, 1 a damaged, missing or unreadable
log (the page is written from what could be read, unless a score log is
missing), 2 wrong call.
)";

int RunReport(const std::map<std::string, std::string>& opts,
              const std::vector<std::string>& operands, std::ostream& out, std::ostream& err) {
    std::vector<std::string> folders = operands.empty() ? std::vector<std::string>{"."} : operands;
    std::string output = opts.count("output") ? opts.at("output") : "report.html";
    if (output.empty()) return WrongCall(err, "report", "-o needs a file name");
    std::vector<ClassReport> classes(folders.size());
    bool problems = false;
    for (size_t i = 0; i < folders.size(); i++) {
        std::string error;
        if (!IsFolder(folders[i])) return Fail(err, "no folder " + folders[i]);
        if (!GatherClass(folders[i], classes[i], error)) return Fail(err, error);
        ReportProblems(err, ScoreLogIn(folders[i]), classes[i].reading.scoreProblems);
        ReportProblems(err, AnswerLogIn(folders[i]), classes[i].reading.answers.problems);
        problems = problems || !classes[i].reading.Problems().empty();
    }
    std::string error;
    if (output == "-") {
        WriteReport(classes, out);
    } else {
        if (WriteReportFile(output, classes, error) != WriteResult::Written)
            return Fail(err, "cannot write " + output + ": " + error);
        size_t students = 0, tests = 0;
        for (const auto& c : classes) {
            students += c.students.size();
            tests += c.tests.size();
        }
        Note(err, "wrote " + output + ": " + Plural(folders.size(), "class", "classes") + ", " +
                      Plural(students, "student", "students") + ", " +
                      Plural(tests, "test", "tests"));
    }
    return problems ? ExitBadData : ExitOk;
}

int RunHelp(const std::map<std::string, std::string>&, const std::vector<std::string>& operands,
            std::ostream& out, std::ostream& err);

const std::vector<Command>& Commands() {
    static const std::vector<Command> commands = {
        {"make",
         MakeHelp,
         {{"output", 'o', true},
          {"force", 'f', false},
          {"csv", 0, false},
          {"aiken", 0, false},
          {"separator", 0, true}},
         RunMake},
        {"show", ShowHelp, {{"csv", 0, false}, {"aiken", 0, false}}, RunShow},
        {"check", CheckHelp, {{"quiet", 'q', false}}, RunCheck},
        {"scores",
         ScoresHelp,
         {{"csv", 0, false},
          {"summary", 0, false},
          {"excel", 0, false},
          {"json", 0, false},
          {"since", 0, true}},
         RunScores},
        {"questions",
         QuestionsHelp,
         {{"csv", 0, false}, {"excel", 0, false}, {"json", 0, false}},
         RunQuestions},
        {"report", ReportHelp, {{"output", 'o', true}}, RunReport},
        {"init",
         InitHelp,
         {{"demo", 0, false}, {"force", 'f', false}, {"no-answers", 0, false}},
         RunInit},
        {"help", MainHelp, {}, RunHelp},
    };
    return commands;
}

const Command* FindCommand(const std::string& name) {
    for (const auto& c : Commands())
        if (name == c.name) return &c;
    return nullptr;
}

int RunHelp(const std::map<std::string, std::string>&, const std::vector<std::string>& operands,
            std::ostream& out, std::ostream& err) {
    if (operands.empty()) {
        out << MainHelp;
        return ExitOk;
    }
    const Command* c = FindCommand(operands[0]);
    if (!c || operands.size() > 1) return WrongCall(err, "help", "no command " + operands[0]);
    out << c->help;
    return ExitOk;
}

// GNU-style options: --name, --name=value, --name value, -x, -xvalue, -x value; "--" ends
// them, and "-" alone is an operand. Returns "" or what is wrong.
std::string ParseOptions(const Command& c, const std::vector<std::string>& args,
                         std::map<std::string, std::string>& opts,
                         std::vector<std::string>& operands) {
    bool optionsEnd = false;
    for (size_t i = 1; i < args.size(); i++) {
        const std::string& a = args[i];
        if (optionsEnd || a == "-" || a[0] != '-') {
            operands.push_back(a);
            continue;
        }
        if (a == "--") {
            optionsEnd = true;
            continue;
        }
        bool isLong = a[1] == '-';
        std::string key = isLong ? a.substr(2, a.find('=') - 2) : a.substr(1, 1);
        if (key == "help" || key == "h") {
            opts["help"];
            continue;
        }
        const Command::Option* found = nullptr;
        for (const auto& o : c.options)
            if (isLong ? key == o.longName : key[0] == o.shortName) found = &o;
        if (!found) return "unknown option '" + (isLong ? "--" + key : "-" + key) + "'";
        std::string value;
        bool inlineValue = isLong ? a.find('=') != std::string::npos : a.size() > 2;
        if (inlineValue) value = isLong ? a.substr(a.find('=') + 1) : a.substr(2);
        if (found->takesValue && !inlineValue) {
            if (i + 1 >= args.size()) return "option '" + a + "' needs a value";
            value = args[++i];
        } else if (!found->takesValue && inlineValue) {
            return "option '" + a + "' takes no value";
        }
        opts[found->longName] = value;
    }
    return "";
}

// One call; rawOut is set when what goes to out is data (CSV, JSON) rather than text for people.
int Dispatch(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
             bool& rawOut) {
    if (args.empty()) {
        err << MainHelp;
        return ExitWrongCall;
    }
    const std::string& first = args[0];
    if (first == "--help" || first == "-h") {
        out << MainHelp;
        return ExitOk;
    }
    if (first == "--version") {
        out << Program << " (KELDRIX) " << KELDRIX_VERSION << "\n";
        return ExitOk;
    }
    const Command* c = FindCommand(first);
    if (!c)
        return WrongCall(
            err, "", (first[0] == '-' ? "unknown option '" : "unknown command '") + first + "'");
    std::map<std::string, std::string> opts;
    std::vector<std::string> operands;
    std::string problem = ParseOptions(*c, args, opts, operands);
    if (!problem.empty()) return WrongCall(err, c->name, problem);
    if (opts.count("help")) {
        out << c->help;
        return ExitOk;
    }
    rawOut = opts.count("csv") || opts.count("json") || opts.count("excel") ||
             std::string(c->name) == "report";
    return c->run(opts, operands, out, err);
}

} // namespace

int RunTool(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    EscapingBuf ob(out);
    std::ostream o(&ob);
    std::ostringstream e;
    int status;
    try {
        status = Dispatch(args, o, e, ob.raw);
    } catch (const std::bad_alloc&) {
        e << Program << ": out of memory; the input is more than this machine can take\n";
        status = ExitBadData;
    }
    ob.Finish();
    err << EscapeControls(e.str());
    return status;
}

} // namespace ktool
