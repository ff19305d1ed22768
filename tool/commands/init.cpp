// init: a folder made ready for the program: its empty logs, the demo tests on request.
#include <cstdint>
#include <filesystem>

#include "answers.h"
#include "cli.h"
#include "commands/command.h"
#include "demo.h"
#include "files.h"
#include "scorelog.h"
#include "text.h"

namespace ktool {

namespace {

// Copies the demo tests into folder; ExitBadData when one was left alone or a copy failed.
int InitDemo(const std::string& demo, const std::string& folder, bool force, std::ostream& err) {
    DemoCopy copy = CopyDemoTests(demo, folder, force);
    if (!copy.copied.empty()) {
        std::string names;
        for (const auto& n : copy.copied) names += (names.empty() ? "" : ", ") + n;
        Note(err, "copied " + Plural((long long)copy.copied.size(), "demo test", "demo tests") +
                      " into " + folder + ": " + names);
    }
    for (const auto& n : copy.kept)
        Note(err, JoinPath(folder, n) + " already exists; left as it is (--force replaces it)");
    if (!copy.error.empty()) Note(err, copy.error);
    return copy.kept.empty() && copy.error.empty() ? ExitOk : ExitBadData;
}

struct Log {
    const char* name;
    size_t recordSize;
    const char* what;
    const char* one;
    const char* many;
};

const Log ScoreLog{ScoreLogName, sizeof(ScoreRecord),
                   "an empty score log; the program adds a result to it for every test taken",
                   "result", "results"};
const Log AnswerLog{AnswerLogName, AnswerRecordSize,
                    "an empty answers log; the program adds a record to it for every run that "
                    "showed a question",
                    "run", "runs"};

// "3 results", counted from the log's size: it is not opened, so a FIFO there cannot hang
// this.
std::string Existing(const std::string& file, const Log& log) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec)) return "not a regular file";
    auto size = std::filesystem::file_size(file, ec);
    return Plural((long long)(ec ? std::uintmax_t(0) : size / log.recordSize), log.one, log.many);
}

// Creates one log in folder, unless it exists; madeFolder says the folder was made for it.
// ExitBadData when it exists, and -1 when it could not be created.
int CreateLog(const std::string& folder, const Log& log, bool& madeFolder, std::ostream& err) {
    std::string file = JoinPath(folder, log.name), error;
    switch (CreateEmptyFile(file, error)) {
    case WriteResult::Written:
        Note(err, "created " + (madeFolder ? "the folder " + folder + " and in it " : "") + file +
                      ", " + log.what);
        madeFolder = false;
        return ExitOk;
    case WriteResult::Exists: {
        std::string existing = JoinPath(folder, FindDosName(folder, log.name));
        Note(err, existing + " already exists (" + Existing(existing, log) + "); left as it is");
        return ExitBadData;
    }
    case WriteResult::Failed:
        break;
    }
    Fail(err, "cannot create " + file + ": " + error);
    return -1;
}

int RunInit(const Call& call) {
    if (call.operands.size() > 1) return WrongCall(call.err, "init", "one folder only");
    bool demo = call.Has("demo");
    if (call.Has("force") && !demo) return WrongCall(call.err, "init", "--force goes with --demo");
    std::string folder = call.operands.empty() ? "." : call.operands[0], error, demoFolder, tried;
    if (demo && (demoFolder = FindDemoFolder(tried)).empty())
        return Fail(call.err, "no demo tests found; looked in " + tried);
    bool madeFolder = !IsFolder(folder);
    if (madeFolder && !MakeFolders(folder, error))
        return Fail(call.err, "cannot make the folder " + folder + ": " + error);
    int status = demo ? InitDemo(demoFolder, folder, call.Has("force"), call.err) : ExitOk;
    bool existed = false;
    for (const Log* log : {&ScoreLog, call.Has("no-answers") ? nullptr : &AnswerLog}) {
        if (!log) continue;
        int made = CreateLog(folder, *log, madeFolder, call.err);
        if (made < 0) return ExitBadData;
        existed = existed || made == ExitBadData;
    }
    return existed ? ExitBadData : status;
}

} // namespace

const CommandSpec InitCommand = {
    .name = "init",
    .operands = "[FOLDER]",
    .summary = "make a folder ready: empty logs PLOXE.SCR, PLOXE.ANS",
    .usage = "[--demo [--force]] [--no-answers] [FOLDER]",
    .about = R"(Creates an empty score log PLOXE.SCR and an empty answers log PLOXE.ANS in
FOLDER (the current folder when none is given), and FOLDER itself with its
parents when they do not exist. The program appends one result to the score
log for every test taken, and one record to the answers log for every run
that showed a question (with its dates and every answer), but creates
neither. An existing log is never touched; a missing one is added beside it.
)",
    .options = {{.name = "demo", .help = "copy the demo tests into FOLDER as well"},
                {.name = "force",
                 .letter = 'f',
                 .help = "with --demo: replace tests of the same names in FOLDER"},
                {.name = "no-answers",
                 .help = "leave the answers log out: the program then records the "
                         "results only, as before"}},
    .exitStatus = "0 created, 1 a log or a demo test exists already (the missing ones are "
                  "created all the same) or the folder is unusable, 2 wrong call.",
    .run = RunInit,
};

} // namespace ktool
