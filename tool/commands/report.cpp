// report: one HTML page on one class folder or several.
#include "report.h"
#include "reportpage.h"
#include "cli.h"
#include "commands/command.h"
#include "files.h"
#include "runs.h"
#include "text.h"

namespace ktool {

namespace {

// "wrote FILE: 2 classes, 41 students, 3 tests".
std::string Written(const std::string& output, const std::vector<ClassReport>& classes) {
    size_t students = 0, tests = 0;
    for (const auto& c : classes) {
        students += c.students.size();
        tests += c.tests.size();
    }
    return "wrote " + output + ": " + Plural((long long)classes.size(), "class", "classes") + ", " +
           Plural((long long)students, "student", "students") + ", " +
           Plural((long long)tests, "test", "tests");
}

int RunReport(const Call& call) {
    std::vector<std::string> folders =
        call.operands.empty() ? std::vector<std::string>{"."} : call.operands;
    std::string output = call.Has("output") ? call.Value("output") : "report.html";
    if (output.empty()) return WrongCall(call.err, "report", "-o needs a file name");
    SinceFilter since;
    if (!ReadSince(call, since)) return WrongCall(call.err, "report", SinceProblem);
    std::vector<ClassReport> classes(folders.size());
    bool problems = false;
    for (size_t i = 0; i < folders.size(); i++) {
        std::string error;
        if (!IsFolder(folders[i])) return Fail(call.err, "no folder " + folders[i]);
        if (!GatherClass(folders[i], classes[i], error, since)) return Fail(call.err, error);
        ReportProblems(call.err, ScoreLogIn(folders[i]), classes[i].reading.scoreProblems);
        ReportProblems(call.err, AnswerLogIn(folders[i]), classes[i].reading.answers.problems);
        problems = problems || !classes[i].reading.Problems().empty();
    }
    std::string error;
    if (output == "-") {
        WriteReport(classes, call.out);
    } else {
        if (WriteReportFile(output, classes, error) != WriteResult::Written)
            return Fail(call.err, "cannot write " + output + ": " + error);
        Note(call.err, Written(output, classes));
    }
    return problems ? ExitBadData : ExitOk;
}

} // namespace

const CommandSpec ReportCommand = {
    .name = "report",
    .operands = "[FOLDER]... [-o FILE]",
    .summary = "one HTML page on a class: overview, charts, runs",
    .usage = "[FOLDER]... [-o FILE] [--since=DATE]",
    .about = R"(Makes one HTML page about one class folder or several (the current folder
when none is given), for reading in a browser or printing: a class overview
(students by test: best and last percentage, runs, runs left early, the date
of the last run), each test's scores as a chart and its questions hardest
first (as 'keldrix-tool questions'), and each student's runs in time order,
a run left early with how it ended. Best, last and the date are those of the
results: a run left early never replaces one.
The page holds everything it shows (no fonts, scripts or pictures come from
elsewhere) and opens offline; a click on a column's title sorts a table.
Without an answers log PLOXE.ANS the page has no dates, questions or
runs left early. Damaged answers records are skipped, counted and said.
)",
    .options = {{.name = "output",
                 .letter = 'o',
                 .value = "FILE",
                 .help = "the page to write (replaced when it exists; \"-\" writes "
                         "standard output); report.html when not given"},
                SinceOption(true)},
    .exitStatus = "0 written from sound logs, 1 a damaged, missing or unreadable log (the "
                  "page is written from what could be read, unless a score log is missing), "
                  "2 wrong call.",
    .run = RunReport,
    .data = true,
};

} // namespace ktool
