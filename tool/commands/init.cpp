// init: a folder made ready for the program: its empty logs, the demo tests on request.
#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>

#include "answers.h"
#include "cli.h"
#include "commands/command.h"
#include "demo.h"
#include "files.h"
#include "hostio.h"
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

// Who may do what with the logs. The program opens them for writing only, so a student
// needs the write bit alone; the read bit stays the teacher's, and no student reads another's
// results. Without a class group every user who can reach the folder may add to them; with
// one, its members alone, and the folder gets the group too: listed and entered by the class
// (the program lists the tests and opens them for reading), not written, and closed to
// everyone else; its set-group-ID bit gives new files (tests made later) the class's group.
struct Access {
    bool classGroup = false;
    gid_t gid = 0;
    std::string group; // as given
    mode_t LogMode() const { return classGroup ? 0620 : 0622; }
    std::string LogWords() const {
        return classGroup ? "mode 0620 (rw--w----), group " + group +
                                ": the class adds to it, only you read it"
                          : "mode 0622 (rw--w--w-): everyone who can reach the folder adds to it, "
                            "only you read it";
    }
};

constexpr mode_t ClassFolderBits = S_ISGID | S_IRGRP | S_IXGRP;

// The group a --class value names: a group's name or number; false when there is none.
bool FindGroup(const std::string& name, gid_t& gid) {
    if (!name.empty() && name.find_first_not_of("0123456789") == std::string::npos) {
        gid = gid_t(std::stoul(name));
        return true;
    }
    const group* g = getgrnam(name.c_str());
    if (g) gid = g->gr_gid;
    return g != nullptr;
}

// Gives path the class group and mode; "" or why it could not. A log's last name is never
// followed: a link put in its place cannot lead init to change a file elsewhere.
std::string SetAccess(const std::string& path, const Access& access, mode_t mode, bool follow) {
    int flags = follow ? 0 : AT_SYMLINK_NOFOLLOW;
    if (access.classGroup &&
        ToolHost.fchownat(AT_FDCWD, path.c_str(), uid_t(-1), access.gid, flags) != 0)
        return "cannot give " + path + " the group " + access.group + ": " + std::strerror(errno) +
               " (the folder and the logs must be yours, and you a member of the group)";
    if (fchmodat(AT_FDCWD, path.c_str(), mode, flags) != 0)
        return "cannot set the mode of " + path + ": " + std::strerror(errno);
    return "";
}

// The folder made ready for the class group: its owner's rights kept, the group's read and
// enter, nothing for others; "" or why it could not.
std::string ClassFolder(const std::string& folder, const Access& access, std::ostream& err) {
    struct stat st;
    if (stat(folder.c_str(), &st) != 0)
        return "cannot look at " + folder + ": " + std::strerror(errno);
    mode_t mode = (st.st_mode & S_IRWXU) | ClassFolderBits;
    std::string problem = SetAccess(folder, access, mode, true);
    if (problem.empty()) {
        char octal[8];
        std::snprintf(octal, sizeof octal, "%04o", unsigned(mode));
        Note(err, "gave " + folder + " the group " + access.group + ", mode " + octal +
                      ": the class lists it and reads its tests, others cannot enter it, and "
                      "files made in it take the group");
    }
    return problem;
}

// Creates one log in folder, unless it exists; madeFolder says the folder was made for it.
// ExitBadData when it exists, and -1 when it could not be created. An existing log keeps its
// bytes; with a class group it gets the class's group and mode, and without one a log that
// no one but its owner may write is said to be closed to the class.
int CreateLog(const std::string& folder, const Log& log, const Access& access, bool& madeFolder,
              std::ostream& err) {
    std::string file = JoinPath(folder, log.name), error;
    switch (CreateEmptyFile(file, error, int(access.LogMode()))) {
    case WriteResult::Written:
        error = access.classGroup ? SetAccess(file, access, access.LogMode(), false) : "";
        if (!error.empty()) break;
        Note(err, "created " + (madeFolder ? "the folder " + folder + " and in it " : "") + file +
                      ", " + log.what + "; " + access.LogWords());
        madeFolder = false;
        return ExitOk;
    case WriteResult::Exists: {
        std::string existing = JoinPath(folder, FindDosName(folder, log.name));
        struct stat st;
        bool regular = lstat(existing.c_str(), &st) == 0 && S_ISREG(st.st_mode);
        std::string kept = existing + " already exists (" + Existing(existing, log) +
                           "); its records left as they are";
        if (access.classGroup && regular) {
            error = SetAccess(existing, access, access.LogMode(), false);
            if (!error.empty()) break;
            Note(err, kept + "; " + access.LogWords());
        } else if (regular && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0) {
            Note(err, kept + ", but only its owner may add to it: 'chmod 0622 " + existing +
                          "' lets everyone, 'keldrix-tool init --class=GROUP' a class group");
        } else {
            Note(err, kept);
        }
        return ExitBadData;
    }
    case WriteResult::Failed:
        break;
    }
    Fail(err, error.starts_with("cannot ") ? error : "cannot create " + file + ": " + error);
    return -1;
}

int RunInit(const Call& call) {
    if (call.operands.size() > 1) return WrongCall(call.err, "init", "one folder only");
    bool demo = call.Has("demo");
    if (call.Has("force") && !demo) return WrongCall(call.err, "init", "--force goes with --demo");
    std::string folder = call.operands.empty() ? "." : call.operands[0], error, demoFolder, tried;
    if (demo && (demoFolder = FindDemoFolder(tried)).empty())
        return Fail(call.err, "no demo tests found; looked in " + tried);
    Access access;
    if (call.Has("class")) {
        access.classGroup = true;
        access.group = call.Value("class");
        if (!FindGroup(access.group, access.gid))
            return WrongCall(call.err, "init", "no group " + access.group + " on this machine");
    }
    bool madeFolder = !IsFolder(folder);
    if (madeFolder && !MakeFolders(folder, error))
        return Fail(call.err, "cannot make the folder " + folder + ": " + error);
    if (access.classGroup && !(error = ClassFolder(folder, access, call.err)).empty())
        return Fail(call.err, error);
    int status = demo ? InitDemo(demoFolder, folder, call.Has("force"), call.err) : ExitOk;
    bool existed = false;
    for (const Log* log : {&ScoreLog, call.Has("no-answers") ? nullptr : &AnswerLog}) {
        if (!log) continue;
        int made = CreateLog(folder, *log, access, madeFolder, call.err);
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
    .usage = "[--class=GROUP] [--demo [--force]] [--no-answers]\n[FOLDER]",
    .about = R"(Creates an empty score log PLOXE.SCR and an empty answers log PLOXE.ANS in
FOLDER (the current folder when none is given), and FOLDER itself with its
parents when they do not exist. The program appends one result to the score
log for every test taken, and one record to the answers log for every run
that showed a question (with its dates and every answer), but creates
neither. An existing log's records are never touched; a missing log is added
beside it.

The program only ever writes the logs, so they are made for writing by the
class and reading by you alone: mode 0622 (every user who can reach the folder
adds results). With --class=GROUP only the members of GROUP (a group's name or
number) add them: the logs get the group and mode 0620, even when they exist
already, and FOLDER gets the group and mode 2750 (its owner's rights kept, the
class lists it and reads its tests, others cannot enter it, and files made in
it later take the group). init says what it set.
)",
    .options = {{.name = "class",
                 .value = "GROUP",
                 .help = "only the members of GROUP add to the logs, and none but you reads "
                         "them or enters FOLDER"},
                {.name = "demo", .help = "copy the demo tests into FOLDER as well"},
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
