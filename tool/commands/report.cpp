// report: one HTML page on one class folder or several.
#include "report.h"
#include "cli.h"
#include "commands/command.h"
#include "files.h"
#include "formats/records.h"
#include "reportpage.h"
#include "runs.h"
#include "text.h"

#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <optional>

namespace ktool {

namespace {

// Results beyond which one page would be too large to open comfortably (some 20 MB): the
// report is then a folder of pages.
constexpr long long ResultsForOnePage = 50000;

// The results the folders' score logs hold, from their sizes.
long long ResultsIn(const std::vector<std::string>& folders) {
    long long results = 0;
    for (const auto& f : folders) {
        struct stat st;
        if (stat(ScoreLogIn(f).c_str(), &st) == 0)
            results += st.st_size / (long long)sizeof(ScoreRecord);
    }
    return results;
}

// The folder of pages that stands for the page output: its name without .html or .htm, with
// "-pages" after it where that name is one of the class folders read (the pages never go
// among a class's own files).
std::string PagesFolder(const std::string& output, const std::vector<std::string>& classes) {
    std::string folder = output + "-pages";
    std::string upper = Upper(output);
    if (IsFolder(output)) folder = output;
    for (const char* ext : {".HTML", ".HTM"})
        if (upper.ends_with(ext) && upper.size() > std::strlen(ext))
            folder = output.substr(0, output.size() - std::strlen(ext));
    for (const auto& c : classes) {
        std::error_code ec;
        if (std::filesystem::equivalent(folder, c, ec)) return folder + "-pages";
    }
    return folder;
}

// The date and time the report is made, local; SOURCE_DATE_EPOCH (seconds, UTC) sets it
// for pages that must come out the same every time.
std::string MadeNow() {
    time_t now = time(nullptr);
    struct tm t {};
    if (const char* fixed = std::getenv("SOURCE_DATE_EPOCH")) {
        now = time_t(std::strtoll(fixed, nullptr, 10));
        gmtime_r(&now, &t);
    } else {
        localtime_r(&now, &t);
    }
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M", &t);
    return buf;
}

// What is wrong with the folders before anything is read, or "". dateOption: the option that
// filters by date, or nullptr.
std::string FolderProblem(const std::vector<std::string>& folders, const char* dateOption) {
    for (const auto& f : folders) {
        if (!IsFolder(f)) return "no folder " + f;
        if (ScoreLogIn(f).empty())
            return "no score log " + JoinPath(f, ScoreLogName) + "; 'keldrix-tool init " + f +
                   "' creates an empty one";
        if (dateOption && AnswerLogIn(f).empty()) return SinceFilter::NoDates(f, dateOption);
    }
    return "";
}

// What a report call asks for.
struct ReportCall {
    std::vector<std::string> folders;
    std::string output;
    SinceFilter since;
    UntilFilter until;
};

// The call read into r and checked, with its folders; the exit status where it is refused.
std::optional<int> ReadCall(const Call& call, ReportCall& r) {
    r.folders = call.operands.empty() ? std::vector<std::string>{"."} : call.operands;
    r.output = call.Has("output") ? call.Value("output") : "report.html";
    if (r.output.empty()) return WrongCall(call.err, "report", "-o needs a file name");
    if (!ReadSince(call, r.since)) return WrongCall(call.err, "report", SinceProblem);
    if (!ReadUntil(call, r.until)) return WrongCall(call.err, "report", UntilProblem);
    if (call.Has("pages") && r.output == "-")
        return WrongCall(call.err, "report", "--pages writes a folder, not standard output");
    const char* dateOption = r.since.on ? "--since" : r.until.on ? "--until" : nullptr;
    std::string problem = FolderProblem(r.folders, dateOption);
    if (!problem.empty()) return Fail(call.err, problem);
    return std::nullopt;
}

// What the classes gathered for the page add up to, and why gathering stopped.
struct Gathered {
    long long students = 0, tests = 0;
    bool problems = false;
    std::string failure;
};

// The classes gathered one at a time as the page is written, their logs' problems said.
ReportSource SourceOf(const Call& call, const ReportCall& r, Gathered& g) {
    return {r.folders,
            [&call, &r, &g](size_t i, ClassReport& c) {
                if (!GatherClass(r.folders[i], c, g.failure, r.since, r.until)) return false;
                ReportLogProblems(call.err, ScoreLogIn(r.folders[i]), c.reading.scoreProblems);
                ReportLogProblems(call.err, AnswerLogIn(r.folders[i]), c.reading.answers.problems);
                g.problems = g.problems || !c.reading.Problems().empty();
                g.students += (long long)c.students.size();
                g.tests += (long long)c.tests.size();
                return true;
            },
            MadeNow()};
}

// "2 classes, 40 students, 3 tests"
std::string CountsOf(const ReportCall& r, const Gathered& g) {
    return Plural((long long)r.folders.size(), "class", "classes") + ", " +
           Plural(g.students, "student", "students") + ", " + Plural(g.tests, "test", "tests");
}

// The page, or the folder of pages, written where the call asks: ExitOk, or the status of
// the failure, its message written.
int WriteOutput(const Call& call, const ReportCall& r, const ReportSource& source,
                const Gathered& g) {
    std::string error;
    if (r.output == "-") {
        if (!WriteReport(source, call.out) && !g.failure.empty()) return Fail(call.err, g.failure);
    } else if (bool large = ResultsIn(r.folders) > ResultsForOnePage; large || call.Has("pages")) {
        std::string folder = PagesFolder(r.output, r.folders);
        std::vector<std::string> written;
        if (WriteReportFolder(folder, source, written, error) != WriteResult::Written)
            return Fail(call.err,
                        g.failure.empty() ? "cannot write " + folder + ": " + error : g.failure);
        Note(call.err, "wrote " + JoinPath(folder, "index.html") + " and " +
                           Plural((long long)written.size() - 1, "more page", "more pages") +
                           (large ? " (too much for one page): " : ": ") + CountsOf(r, g));
    } else {
        if (WriteReportFile(r.output, source, error) != WriteResult::Written)
            return Fail(call.err,
                        g.failure.empty() ? "cannot write " + r.output + ": " + error : g.failure);
        Note(call.err, "wrote " + r.output + ": " + CountsOf(r, g));
    }
    return ExitOk;
}

int RunReport(const Call& call) {
    ReportCall r;
    if (std::optional<int> refused = ReadCall(call, r)) return *refused;
    Gathered g;
    ReportSource source = SourceOf(call, r, g);
    if (int status = WriteOutput(call, r, source, g); status != ExitOk) return status;
    return g.problems ? ExitBadData : ExitOk;
}

} // namespace

const CommandSpec ReportCommand = {
    .name = "report",
    .operands = "[FOLDER]... [-o FILE]",
    .summary = "one HTML page on a class: summary, charts, questions, runs",
    .usage = "[FOLDER]... [-o FILE] [--pages]\n[--since=DATE] [--until=DATE]",
    .about = R"(Makes one HTML page about one class folder or several (the current folder
when none is given), for reading in a browser or printing. Each class opens
with its summary: per test the students, completed runs and runs left early,
the median and mean of the students' best results, and the students whose
best is 75 % or below, named and marked; the date the page was made and the
dates its runs cover; the tests of the folder nobody has taken. Then an
overview (students by test: best and last percentage, runs, runs left early,
the date of the last run), each test's scores as a chart and its questions
with every choice counted and the item analysis (as 'keldrix-tool
questions'), each student's runs in time order, and a review sheet per
student: the questions they got wrong in their latest completed run, their
answer and the right one, each sheet printed on a page of its own.
The page holds everything it shows (no fonts, scripts or pictures come from
elsewhere) and opens offline; a click on a column's title sorts a table.
Classes of more than 50,000 results in all make a folder of pages instead.
Without an answers log PLOXE.ANS the page has no dates, questions or
runs left early. Damaged answers records are skipped, counted and said.
)",
    .options = {{.name = "output",
                 .letter = 'o',
                 .value = "FILE",
                 .help = "the page to write (replaced when it exists; \"-\" writes "
                         "standard output); report.html when not given"},
                {.name = "pages",
                 .help = "a folder of pages (index.html, a page per class, pages of "
                         "students), named as FILE without .html; made without asking when "
                         "the classes hold more than 50,000 results"},
                SinceOption(true),
                UntilOption()},
    .exitStatus = "0 written from sound logs, 1 a damaged, missing or unreadable log (the "
                  "page is written from what could be read, unless a score log is missing), "
                  "2 wrong call.",
    .run = RunReport,
    .data = true,
};

} // namespace ktool
