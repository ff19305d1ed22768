// questions: how a class answered each question, hardest first.
#include "questions.h"
#include "cli.h"
#include "commands/command.h"
#include "files.h"
#include "runs.h"
#include "text.h"

namespace ktool {

namespace {

// The folder and the test (its name without .TST, "" for all) that the operands name: a
// lone operand is the folder when there is one of that name.
void FolderAndTest(const std::vector<std::string>& operands, std::string& folder,
                   std::string& test) {
    // Two operands are always folder and test, even if the folder does not exist; RunQuestions
    // refuses that later. A lone "class7" is the folder if there is one of that name, with test ""
    // for all tests; a lone "words.tst" that is no folder gives folder "." and test "WORDS". With
    // no operand the result is "." and "". A test that shares its name with a folder can be
    // reached by giving both: ". words".
    bool lone = operands.size() == 1, loneFolder = lone && IsFolder(operands[0]);
    folder = operands.size() == 2 || loneFolder ? operands[0] : ".";
    test = operands.size() == 2 || (lone && !loneFolder) ? Upper(BaseName(operands.back())) : "";
    // Upper has run already, so ".tst" is cut as well, and 4 is the length of ".TST".
    if (test.ends_with(".TST")) test.resize(test.size() - 4);
}

// What is wrong with the call, or "".
std::string CallProblem(const Call& call, SinceFilter& since, UntilFilter& until) {
    // Checked before FolderAndTest runs, which would treat three operands like none and report on
    // the current folder.
    if (call.operands.size() > 2) return "a folder and a test at most";
    // --excel implies --csv, so it clashes with --json just the same.
    if ((call.Has("csv") || call.Has("excel")) && call.Has("json"))
        return "--csv and --json exclude each other";
    // These fill the caller's filters as well as checking them, so since and until are ready for
    // the tally once "" is returned.
    if (!ReadSince(call, since)) return SinceProblem;
    if (!ReadUntil(call, until)) return UntilProblem;
    return "";
}

// Wrong calls are refused first, then a missing folder, then a missing log, so each message names
// the first thing to put right. The report goes to call.out and messages to call.err.
int RunQuestions(const Call& call) {
    SinceFilter since;
    UntilFilter until;
    std::string problem = CallProblem(call, since, until), folder, test;
    if (!problem.empty()) return WrongCall(call.err, "questions", problem);
    FolderAndTest(call.operands, folder, test);
    if (!IsFolder(folder)) return Fail(call.err, "no folder " + folder);
    std::string file = AnswerLogIn(folder), error;
    // An empty name from AnswerLogIn means that the folder has no answers log. The message builds
    // the expected path itself, as file has nothing to show.
    if (file.empty())
        return Fail(call.err, "no answers log " + JoinPath(folder, AnswerLogName) +
                                  "; 'keldrix-tool init " + folder +
                                  "' creates an empty one, and the program then adds a record "
                                  "to it for every test taken");
    QuestionsReport report;
    LogReading reading;
    // False means that the log could not be read at all, and no report is printed. Damage inside a
    // readable log lands in reading.problems instead, and the report still comes out.
    if (!TallyAnswerLog(file, folder, test, since, until, report, reading, error))
        return Fail(call.err, "cannot read " + file + ": " + error);
    // --excel alone is enough to choose CSV; it then also picks the ExcelCsv style over PlainCsv.
    bool csv = call.Has("csv") || call.Has("excel");
    if (csv)
        call.out << QuestionsAsCsv(report, call.Has("excel") ? ExcelCsv : PlainCsv);
    else if (call.Has("json"))
        call.out << QuestionsAsJson(report, folder);
    else
        call.out << QuestionsAsTable(report, call.width);
    // Notes go to the error stream here, since a line of prose among CSV or JSON would break a
    // program that reads the output.
    if (csv || call.Has("json"))
        for (const auto& n : report.notes) call.err << file << ": " << n << "\n";
    ReportLogProblems(call.err, file, reading.problems);
    // A log with damaged records gives status 1 even though the report was printed, so a script
    // can tell a partial result from a sound one.
    return reading.problems.empty() ? ExitOk : ExitBadData;
}

} // namespace

// --since and --until come from SinceOption and UntilOption, which the report command uses too, so
// a change there shows in both commands' help.
const CommandSpec QuestionsCommand = {
    .name = "questions",
    .operands = "[FOLDER] [TEST]",
    .summary = "the questions a class got wrong, hardest first",
    .usage = "[FOLDER] [TEST] [--since=DATE] [--until=DATE]\n[--csv [--excel] | --json]",
    .about = R"(Shows, from the answers log PLOXE.ANS of FOLDER (the current folder when none
is given), how a class answered each question of each test, or of TEST only
(its name, with or without .TST): times asked, times right, percent right,
the wrong choice taken most often with its text and count, and the median
seconds to answer; hardest question first. Then the item analysis, over each
student's first completed run of the test: the right choice, the answers per
choice, the facility (share right) and the discrimination (the correlation of
the question with the rest of the test); per test the mean, the standard
deviation and the reliability KR-20 with its standard error of measurement
(the spread, the reliability and the discrimination from 20 students on). A
question is flagged whose discrimination is below 0.1, or with a choice that
nobody takes. Questions are those of the test
file as it stands now, matched by its size and CRC-32: runs of an older
version of the file are counted apart, by question number, and said so (the
first 5 other versions of a test and 16 in all; the runs of the rest counted).
Runs left early count with the questions they answered; a line for each test
counts them by how they ended (Esc, Ctrl+C, a signal, not stored, unfinished).
A damaged answers record is skipped and counted; a partial last one ignored.
The table fits the terminal's width (80 columns when output is no terminal):
a text too long for its column is cut, its last character shown as "~".
)",
    .options = {SinceOption(false),
                UntilOption(),
                {.name = "csv",
                 .help = "as CSV: test,question,text,asked,right,percent_right, "
                         "top_wrong_choice,top_wrong_count,median_seconds, then "
                         "right_choice,choice1_count..choice4_count,facility,"
                         "discrimination,flags,students,test_mean,test_sd,kr20,sem (the "
                         "current versions only; top_wrong_choice is the choice's text)",
                 .data = true},
                {.name = "excel",
                 .help = "CSV for a spreadsheet that uses a decimal comma: a byte order "
                         "mark, \";\" between fields, \"66,7\" (implies --csv)",
                 .data = true},
                {.name = "json",
                 .help = "every version, with the choice's number and text",
                 .data = true}},
    .exitStatus = "0 a sound log, 1 a damaged, missing or unreadable log, 2 wrong call.",
    .run = RunQuestions,
};

} // namespace ktool
