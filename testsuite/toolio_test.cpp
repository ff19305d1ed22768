// The tool's writes as the test build's table of its write calls records them: a test file
// written beside its target, synced before its rename, its folder synced after; an empty log
// created and synced; each call failing in turn, with nothing left behind and every
// descriptor closed; a read of an input file failing.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <set>

#include "hostioseam.h"
#include "tool_helpers.h"

using ktool::WriteCallMade;
using ktool::WriteFn;

namespace {

class ToolWrites : public ToolDir {
  protected:
    void SetUp() override {
        ToolDir::SetUp();
        Write("in.csv", CsvQuestions(3));
    }
    void TearDown() override {
        ktool::RecordWriteCalls(false);
        ktool::ClearWriteFaults();
        ToolDir::TearDown();
    }
    // One call of the tool, its write calls recorded.
    ToolRun Recorded(const std::vector<std::string>& args) {
        ktool::RecordWriteCalls(true);
        ToolRun r = Tool(args);
        ktool::RecordWriteCalls(false);
        return r;
    }
    std::vector<std::string> MakeArgs(bool force) const {
        std::vector<std::string> args = {"make", Path("in.csv"), "-o", Path("OUT.TST")};
        if (force) args.push_back("--force");
        return args;
    }
};

// The calls recorded but the reads (of a source, say), which come before any write.
const std::vector<WriteCallMade>& Calls() {
    static std::vector<WriteCallMade> writes;
    writes.clear();
    for (const WriteCallMade& c : ktool::WriteCallsMade())
        if (c.fn != WriteFn::Read) writes.push_back(c);
    return writes;
}

std::vector<std::string> CallNames(const std::vector<WriteCallMade>& calls) {
    std::vector<std::string> names;
    for (const WriteCallMade& c : calls) names.push_back(ktool::WriteFnName(c.fn));
    return names;
}

// The descriptors that calls opened and did not close.
std::set<long> LeftOpen(const std::vector<WriteCallMade>& calls) {
    std::set<long> open;
    for (const WriteCallMade& c : calls) {
        if ((c.fn == WriteFn::Mkstemp || c.fn == WriteFn::Open) && c.result >= 0)
            open.insert(c.result);
        if (c.fn == WriteFn::Close) open.erase(c.fd);
    }
    return open;
}

std::string Folder(const std::string& path) {
    return path.substr(0, path.rfind('/'));
}

// The written file's permission bits.
mode_t ModeOf(const std::string& path) {
    struct stat st {};
    stat(path.c_str(), &st);
    return st.st_mode & 07777;
}

} // namespace

// A new test file and one replaced: a temporary file beside the target, given the mode of a
// new file, written, synced and closed before it is renamed onto the target, which is never
// opened itself; then the folder is synced for the rename.
TEST_F(ToolWrites, MakeWritesBesideTheTargetSyncsRenamesThenSyncsTheFolder) {
    mode_t mask = umask(027);
    for (bool force : {false, true}) {
        SCOPED_TRACE(force ? "replacing" : "new");
        std::filesystem::remove(dir / "OUT.TST");
        if (force) Write("OUT.TST", "old");
        ToolRun r = Recorded(MakeArgs(force));
        ASSERT_EQ(r.status, 0) << r.err;
        const char* move = force ? "rename" : "renameat2";
        ASSERT_EQ(CallNames(Calls()),
                  (std::vector<std::string>{"mkstemp", "fchmod", "write", "fsync", "close", move,
                                            "open", "fsync", "close"}));
        const WriteCallMade& temp = Calls()[0];
        EXPECT_EQ(Folder(temp.path), dir.string()) << temp.path;
        EXPECT_EQ(temp.path.substr(dir.string().size(), 2), "/.") << "a hidden name";
        for (size_t i = 1; i <= 4; i++) EXPECT_EQ(Calls()[i].fd, temp.result) << i;
        EXPECT_EQ(Calls()[2].result, long(3 * 181)) << "the whole file in one write";
        EXPECT_EQ(Calls()[5].path, temp.path);
        EXPECT_EQ(Calls()[5].to, Path("OUT.TST"));
        EXPECT_EQ(Calls()[6].path, dir.string()) << "the folder opened";
        EXPECT_EQ(Calls()[7].fd, Calls()[6].result);
        EXPECT_EQ(Calls()[8].fd, Calls()[6].result);
        EXPECT_EQ(LeftOpen(Calls()), std::set<long>{});
        EXPECT_EQ(Read("OUT.TST").size(), 3 * 181u);
        EXPECT_EQ(ModeOf(Path("OUT.TST")), mode_t(0640));
        EXPECT_EQ(Names(), (std::vector<std::string>{"OUT.TST", "in.csv"}));
    }
    umask(mask);
}

// A log is created where none stands, given its mode, synced and closed; then its folder is
// synced.
TEST_F(ToolWrites, InitCreatesSyncsAndClosesTheLogThenSyncsTheFolder) {
    ToolRun r = Recorded({"init", "--no-answers", dir.string()});
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_EQ(CallNames(Calls()), (std::vector<std::string>{"open", "fchmod", "fsync", "close",
                                                            "open", "fsync", "close"}));
    EXPECT_EQ(Calls()[0].path, Path("PLOXE.SCR"));
    for (size_t i = 1; i <= 3; i++) EXPECT_EQ(Calls()[i].fd, Calls()[0].result) << i;
    EXPECT_EQ(Calls()[4].path, dir.string());
    EXPECT_EQ(LeftOpen(Calls()), std::set<long>{});
}

// Each call of a write failing in turn: the write is reported with the call's error, the old
// file stands as it was (or none), no temporary file is left, nothing is renamed after a
// failed sync, and every descriptor opened is closed. Where renaming cannot keep what stands
// (EINVAL), a link takes its place. A folder that cannot be synced after the rename leaves the
// file written: it stands in place already.
TEST_F(ToolWrites, EachCallOfAWriteFailingInTurn) {
    const char* const Cannot = "cannot write ";
    struct Case {
        const char* what;
        bool force;
        WriteFn fn;
        int nth, err;
        const char* says;       // the start of the message after "keldrix-tool: "; null: written
        bool noReplace = false; // renaming that keeps what stands is refused (EINVAL)
    } cases[] = {
        {"the temporary file", false, WriteFn::Mkstemp, 1, EACCES, Cannot},
        {"its mode", true, WriteFn::Fchmod, 1, EPERM, Cannot},
        {"its write", true, WriteFn::Write, 1, ENOSPC, Cannot},
        {"its sync", false, WriteFn::Fsync, 1, EDQUOT, Cannot},
        {"its sync, replacing", true, WriteFn::Fsync, 1, EIO, Cannot},
        {"its close", true, WriteFn::Close, 1, EIO, Cannot},
        {"the rename without replacing", false, WriteFn::Renameat2, 1, EXDEV, Cannot},
        {"the rename over the old file", true, WriteFn::Rename, 1, EACCES, Cannot},
        {"the link in place of the rename", false, WriteFn::Link, 1, EPERM, Cannot, true},
        {"the temporary name's removal after the link", false, WriteFn::Unlink, 1, EIO, nullptr,
         true},
        {"the folder's open", false, WriteFn::Open, 1, EACCES, nullptr},
        {"the folder's sync", false, WriteFn::Fsync, 2, EIO, nullptr},
        {"the folder's close", false, WriteFn::Close, 2, EIO, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(dir / "OUT.TST");
        if (c.force) Write("OUT.TST", "old");
        if (c.noReplace) ktool::FailWriteCall(WriteFn::Renameat2, EINVAL);
        ktool::FailWriteCall(c.fn, c.err, c.nth);
        ToolRun r = Recorded(MakeArgs(c.force));
        ktool::ClearWriteFaults();
        std::vector<std::string> names = CallNames(Calls());
        auto failed = std::find_if(Calls().begin(), Calls().end(),
                                   [&](const WriteCallMade& m) { return m.err == c.err; });
        ASSERT_NE(failed, Calls().end()) << "the failing call made";
        EXPECT_EQ(failed->fn, c.fn);
        EXPECT_EQ(LeftOpen(Calls()), std::set<long>{});
        if (!c.says) {
            EXPECT_EQ(r.status, 0) << r.err;
            EXPECT_EQ(Read("OUT.TST").size(), 3 * 181u);
            if (c.fn == WriteFn::Unlink) {
                // The hidden second name of the written file stays: the write itself is done.
                for (const std::string& n : Names())
                    if (n.starts_with(".")) std::filesystem::remove(dir / n);
            }
            EXPECT_EQ(Names(), (std::vector<std::string>{"OUT.TST", "in.csv"}));
            continue;
        }
        EXPECT_EQ(r.status, 1);
        std::string want = std::string("keldrix-tool: ") + c.says;
        EXPECT_EQ(r.err.substr(0, want.size()), want) << r.err;
        EXPECT_NE(r.err.find(std::strerror(c.err)), std::string::npos) << r.err;
        if (c.fn == WriteFn::Fsync) {
            EXPECT_EQ(std::count(names.begin(), names.end(), "rename") +
                          std::count(names.begin(), names.end(), "renameat2"),
                      0)
                << "nothing renamed after a failed sync";
        }
        bool stands = std::filesystem::exists(dir / "OUT.TST");
        EXPECT_EQ(stands ? Read("OUT.TST") : "<none>", c.force ? "old" : "<none>");
        EXPECT_EQ(Names(), c.force ? (std::vector<std::string>{"OUT.TST", "in.csv"})
                                   : (std::vector<std::string>{"in.csv"}))
            << "no temporary file left";
    }
}

// Creating a log failing at each call: reported, no log left half made, every descriptor
// closed.
TEST_F(ToolWrites, EachCallOfALogsCreationFailingInTurn) {
    struct Case {
        WriteFn fn;
        int err;
    } cases[] = {{WriteFn::Open, EACCES}, {WriteFn::Fsync, EIO}, {WriteFn::Close, EIO}};
    for (const Case& c : cases) {
        SCOPED_TRACE(ktool::WriteFnName(c.fn));
        ktool::FailWriteCall(c.fn, c.err);
        ToolRun r = Recorded({"init", "--no-answers", dir.string()});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "keldrix-tool: cannot create " + Path("PLOXE.SCR") + ": " +
                             std::strerror(c.err) + "\n");
        EXPECT_FALSE(std::filesystem::exists(dir / "PLOXE.SCR"));
        EXPECT_EQ(LeftOpen(Calls()), std::set<long>{});
    }
}

// init --class giving the folder, or then its log, the class group failing: the command says
// why and fails, and never says it gave the folder the group when it did not.
TEST_F(ToolWrites, GivingTheClassGroupFailing) {
    const std::string group = std::to_string(getegid()); // one that its owner may always give
    const std::string why = ": " + std::string(std::strerror(EPERM)) +
                            " (the folder and the logs must be yours, and you a member of the "
                            "group)\n";
    const struct {
        int nth; // the fchownat that fails: the folder's, then the score log's
        std::string path;
        bool folderGiven;
    } cases[] = {{1, Path("class"), false}, {2, Path("class/PLOXE.SCR"), true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        std::filesystem::remove_all(dir / "class");
        ktool::FailWriteCall(WriteFn::Fchownat, EPERM, c.nth);
        ToolRun r = Tool({"init", "--class=" + group, Path("class")});
        ktool::ClearWriteFaults();
        EXPECT_EQ(r.status, 1);
        std::string failed = "keldrix-tool: cannot give " + c.path + " the group " + group + why;
        ASSERT_GE(r.err.size(), failed.size()) << r.err;
        EXPECT_EQ(r.err.substr(r.err.size() - failed.size()), failed) << r.err;
        EXPECT_EQ(r.err.find("keldrix-tool: gave " + Path("class") + " the group ") == 0,
                  c.folderGiven)
            << r.err;
        EXPECT_EQ(r.err.find("created"), std::string::npos) << r.err;
    }
}

// A demo test whose copy fails, or whose name another file takes meanwhile: named, the command
// fails, nothing half made, every descriptor closed.
TEST_F(ToolWrites, ADemoCopyFailingOrFindingItsNameTaken) {
    std::vector<std::string> demo;
    for (const auto& e : std::filesystem::directory_iterator(KELDRIX_DEMO_DIR))
        if (e.path().extension() == ".TST") demo.push_back(e.path().filename().string());
    ASSERT_FALSE(demo.empty());
    std::sort(demo.begin(), demo.end());
    std::string first = Path("room/" + demo[0]);
    struct Case {
        WriteFn fn;
        int err;
        std::string message;
    } cases[] = {
        {WriteFn::Fsync, EIO, "keldrix-tool: cannot write " + first + ": " + std::strerror(EIO)},
        {WriteFn::Renameat2, EEXIST,
         "keldrix-tool: " + first + " already exists; left as it is (--force replaces it)"},
        {WriteFn::Read, EIO,
         "keldrix-tool: cannot read " +
             (std::filesystem::path(KELDRIX_DEMO_DIR) / demo[0]).string() + ": " +
             std::strerror(EIO)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(ktool::WriteFnName(c.fn));
        std::filesystem::remove_all(dir / "room");
        ktool::FailWriteCall(c.fn, c.err);
        ToolRun r = Recorded({"init", "--demo", Path("room")});
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find(c.message + "\n"), std::string::npos) << r.err;
        EXPECT_FALSE(std::filesystem::exists(first)) << "no copy made of it";
        EXPECT_EQ(LeftOpen(Calls()), std::set<long>{});
    }
}

// A file that fails while it is read, as a failing disk does: the command names the file and
// the error (check on its report, the others as their message) and fails, and what it would
// have written is not written.
TEST_F(ToolWrites, AReadErrorOfAnInputFileIsNamedAndFailsTheCommand) {
    ASSERT_EQ(Tool(MakeArgs(false)).status, 0);
    ASSERT_EQ(Tool({"init", "--no-answers", Path("class")}).status, 0);
    struct Case {
        std::vector<std::string> args;
        std::string file;
    } cases[] = {
        {{"make", Path("in.csv"), "-o", Path("NEW.TST")}, Path("in.csv")},
        {{"show", Path("OUT.TST")}, Path("OUT.TST")},
        {{"check", Path("OUT.TST")}, Path("OUT.TST")}, // "FILE: cannot read: ERROR"
        {{"scores", Path("class")}, Path("class/PLOXE.SCR")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0]);
        ktool::FailWriteCall(WriteFn::Read, EIO);
        ToolRun r = Tool(c.args);
        EXPECT_EQ(r.status, 1);
        std::string said = r.out + r.err, error = std::strerror(EIO);
        EXPECT_NE(said.find(c.file + ": "), std::string::npos) << said;
        EXPECT_NE(said.find(": " + error + "\n"), std::string::npos) << said;
        EXPECT_FALSE(std::filesystem::exists(dir / "NEW.TST"));
        ktool::ClearWriteFaults();
    }
}

// A read interrupted by a signal before it read anything is made again: the command does its
// work as if nothing had happened, and ends.
TEST_F(ToolWrites, AnInterruptedReadIsMadeAgain) {
    ASSERT_EQ(Tool(MakeArgs(false)).status, 0);
    ASSERT_EQ(Tool({"init", "--no-answers", Path("class")}).status, 0);
    const std::vector<std::string> calls[] = {
        {"make", Path("in.csv"), "-o", Path("NEW.TST")},
        {"show", Path("OUT.TST")},
        {"scores", Path("class")},
    };
    for (const auto& args : calls) {
        SCOPED_TRACE(args[0]);
        ktool::FailWriteCall(WriteFn::Read, EINTR);
        ToolRun r = Tool(args);
        EXPECT_EQ(r.status, 0) << r.err;
        ktool::ClearWriteFaults();
    }
    EXPECT_EQ(Read("NEW.TST"), Read("OUT.TST"));
}
