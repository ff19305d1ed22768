// scores: the score log's results, dated from the answers log, and a summary.
#include <filesystem>

#include "cli.h"
#include "commands/command.h"
#include "files.h"
#include "runs.h"
#include "scorelog.h"
#include "text.h"

namespace ktool {

namespace {

// The form of the output, or "" with what is wrong with the call in problem.
bool Format(const Call& call, ScoresOptions& o, std::string& problem) {
    // --excel implies --csv, so --excel alone gives CSV, and --excel with --json is refused by the
    // same test as --csv with --json.
    bool csv = call.Has("csv") || call.Has("excel");
    if (call.operands.size() > 1)
        problem = "one score log only";
    else if (csv && call.Has("json"))
        problem = "--csv and --json exclude each other";
    else if (call.Has("summary") && !csv)
        problem = "--summary goes with --csv";
    // The options are filled in even when problem is already set; RunScores returns before it uses
    // them. --json can come first here because a call that also asks for CSV has been refused
    // above.
    o.format = call.Has("json") ? ScoresFormat::Json
               : csv ? (call.Has("summary") ? ScoresFormat::CsvSummary : ScoresFormat::Csv)
                     : ScoresFormat::Table;
    o.style = call.Has("excel") ? ExcelCsv : PlainCsv;
    o.width = call.width;
    // The verdict is read off problem alone, so the caller must pass it in empty.
    return problem.empty();
}

// Checks the call in full before it touches a file, so a mistyped option ends as a wrong call and
// not as a failure to read. After that the order is: find the score log, find the answers log
// beside it, write the results, and last report the problems met while reading.
int RunScores(const Call& call) {
    ScoresOptions o;
    SinceFilter since;
    std::string problem, folder;
    if (!Format(call, o, problem)) return WrongCall(call.err, "scores", problem);
    if (!ReadSince(call, since)) return WrongCall(call.err, "scores", SinceProblem);
    std::string file =
        LocateScoreLog(call.operands.empty() ? "." : call.operands[0], folder, problem);
    if (file.empty()) return Fail(call.err, problem);
    std::string answers = AnswerLogIn(folder), error;
    // Dates come only from the answers log, so --since without one is refused rather than answered
    // with an empty result.
    if (since.on && answers.empty()) return Fail(call.err, SinceFilter::NoDates(folder));
    std::error_code ec;
    o.title = file;
    // Whole records only: the integer division drops a partial last one, so ten records and a few
    // stray bytes still give 10.
    o.total = (long long)(std::filesystem::file_size(file, ec) / sizeof(ScoreRecord));
    o.dates = !answers.empty();
    ScoresWriter writer(call.out, o);
    ClassReading reading;
    if (!WriteClassScores(file, answers, since, writer, reading, error))
        return Fail(call.err, error);
    if (o.format == ScoresFormat::Table && !reading.leftEarlyLines.empty()) {
        // leftEarlyKept can be larger than the number of lines held. With 30 runs and 10 lines the
        // heading says "The latest runs left early:", with 10 and 10 it says "Runs left early:".
        bool some = reading.leftEarlyKept > (long long)reading.leftEarlyLines.size();
        call.out << "\n" << (some ? "The latest runs left early:" : "Runs left early:") << "\n";
        for (const auto& line : reading.leftEarlyLines)
            call.out << Cut("  " + line, call.width) << "\n";
    }
    // In the CSV forms the notes go to the error stream, since a line of prose among the rows
    // would be read as data.
    if (o.format == ScoresFormat::Csv || o.format == ScoresFormat::CsvSummary)
        for (const auto& n : reading.ScoresNotes()) call.err << file << ": " << n << "\n";
    ReportLogProblems(call.err, file, reading.scoreProblems);
    ReportLogProblems(call.err, answers, reading.answers.problems);
    // Damage changes only the exit status: by now the results that could be read are already
    // written.
    return reading.Problems().empty() ? ExitOk : ExitBadData;
}

} // namespace

// The designated initializers must stay in the order in which CommandSpec declares its fields.
// Which options exclude or imply each other is decided in Format, so a change there must be
// repeated in the usage and help texts here.
const CommandSpec ScoresCommand = {
    .name = "scores",
    .operands = "[FOLDER | FILE]",
    .summary = "the score log: every result (dated), and a summary",
    .usage = "[FOLDER | FILE] [--since=DATE]\n[--csv [--summary] [--excel] | --json]",
    .about = R"(Shows the score log of a class folder (its PLOXE.SCR; the current folder when
none is given), or the score log FILE: every result in the order written, with
student, test and percentage, then a summary per student and test: runs, best
and last percentage (names that differ only in capitals or surrounding spaces
are one student). A partial last record (a write cut short) is reported and
never counted as a result. A file that is no score log (a test file, a CSV) is
refused.

With an answers log PLOXE.ANS beside it, every result shows the date and time
its run started; where some results have no answers record, a line counts them.
Runs left before their result was stored (Esc, Ctrl+C, a signal, the terminal
closed, a result the score log refused, a run never finished) are counted by
how they ended, and the table lists the latest of them. A run left early never
counts as a result.
The table fits the terminal's width (80 columns when output is no terminal):
a name too long for its column is cut, its last character shown as "~".
)",
    .options = {SinceOption(true),
                {.name = "csv",
                 .help = "the results as CSV (with a date column beside an answers log)",
                 .data = true},
                {.name = "summary", .help = "with --csv: the summary instead of the results"},
                {.name = "excel",
                 .help = "CSV for a spreadsheet that uses a decimal comma: a byte order "
                         "mark, \";\" between fields, \"95,50\" (implies --csv)",
                 .data = true},
                {.name = "json", .help = "results, summary and problems as JSON", .data = true}},
    .exitStatus = "0 a sound log, 1 a damaged, missing or unreadable log, 2 wrong call.",
    .run = RunScores,
};

} // namespace ktool
