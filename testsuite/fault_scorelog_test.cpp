// Faults while the score log is appended to: real files, real limits and host faults. Earlier
// records never change, every failure shows its message, and a partial record left by a
// failed append is written over by the next good one.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "errors/errors.h"
#include "fault_helpers.h"
#include "quiz/quiz.h"

namespace {
class ScoreLogFaults : public ProgramFaults {
  protected:
    void SetUp() override {
        ProgramFaults::SetUp();
        Fill(0);
    }
    static void Fill(int n) {
        char name[41];
        std::snprintf(name, sizeof name, "STUDENT %d", n);
        Log.ScoreRec.StudentName.Set(PadRight(MakeStr<40>(name), 40));
        Log.ScoreRec.TestName.Set("VOCAB");
        Log.ScoreRec.Kind.Set("TST*");
        Log.ScoreRec.Percent.Set(" 75.00");
    }
    static std::string Record() {
        return std::string(reinterpret_cast<const char*>(&Log.ScoreRec), sizeof(ScoreRecord));
    }
    std::vector<std::string> Append() {
        return Shown([] { AppendScore(); });
    }
};

// A lower soft file-size limit with SIGXFSZ ignored, as a full disk: both put back after.
class FileSizeLimit {
  public:
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &saved);
        oldHandler = signal(SIGXFSZ, SIG_IGN);
        rlimit lower{bytes, saved.rlim_max};
        setrlimit(RLIMIT_FSIZE, &lower);
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &saved);
        signal(SIGXFSZ, oldHandler);
    }

  private:
    rlimit saved{};
    void (*oldHandler)(int) = nullptr;
};

const char* const NotFound = "File name as typed in not found on disk";
const char* const Denied = "File access denied";
const char* const NoMessage = "Error; no message found";
} // namespace

TEST_F(ScoreLogFaults, EachFaultShowsItsMessageAndKeepsEarlierRecords) {
    const std::string rec = Record();
    const std::string old(124, 'k');
    struct Case {
        const char* what;
        std::string before; // "<folder>", "<none>" or the log's bytes
        mode_t mode;
        HostCall call;
        int err;      // injected host fault, 0 for none
        rlim_t limit; // file-size limit, 0 for none
        std::vector<std::string> messages;
        std::string after;
        int closeErr = 0; // a host error of the close as well, 0 for none
    } cases[] = {
        {"a good append", old, 0644, HostCall::List, 0, 0, {}, old + rec},
        {"a partial tail is written over",
         old + "partial",
         0644,
         HostCall::List,
         0,
         0,
         {},
         old + rec},
        {"full disk",
         old,
         0644,
         HostCall::List,
         0,
         150,
         {"Drive not ready"},
         old + rec.substr(0, 26)},
        {"full disk at a record's end",
         old,
         0644,
         HostCall::List,
         0,
         124,
         {"Drive not ready"},
         old},
        {"read-only log", old, 0444, HostCall::List, 0, 0, {Denied}, old},
        {"no log", "<none>", 0, HostCall::List, 0, 0, {NotFound}, "<none>"},
        {"a folder named like the log",
         "<folder>",
         0,
         HostCall::List,
         0,
         0,
         {NotFound},
         "<folder>"},
        {"write-protected", old, 0644, HostCall::Open, EROFS, 0, {NoMessage}, old},
        {"write fault", old, 0644, HostCall::Write, EIO, 0, {NoMessage}, old},
        {"share gone during the write", old, 0644, HostCall::Write, ENXIO, 0, {NoMessage}, old},
        {"flush fault at the close", old, 0644, HostCall::Flush, EIO, 0, {NoMessage}, old + rec},
        {"quota at the close",
         old,
         0644,
         HostCall::Flush,
         EDQUOT,
         0,
         {"Drive not ready"},
         old + rec},
        {"write fault, then the close fails",
         old,
         0644,
         HostCall::Write,
         EIO,
         0,
         {NoMessage, "Drive not ready"},
         old,
         EDQUOT},
    };
    for (const Case& c : cases) {
        TearDown();
        SetUp();
        if (c.before == "<folder>")
            std::filesystem::create_directory(root / ScoreLogName);
        else if (c.before != "<none>")
            WriteFile(ScoreLogName, c.before);
        if (c.mode) chmod((root / ScoreLogName).c_str(), c.mode);
        if (c.err) InjectHostFault(c.call, c.err);
        static int closeErr;
        closeErr = c.closeErr;
        if (closeErr)
            SetHostCallHook([](HostCall call) {
                if (call == HostCall::Close) InjectHostFault(call, closeErr);
            });
        std::vector<std::string> messages;
        if (c.limit) {
            FileSizeLimit limit(c.limit);
            messages = Append();
        } else {
            messages = Append();
        }
        InjectHostFault(c.call, 0, 0);
        SetHostCallHook(nullptr);
        EXPECT_EQ(messages, c.messages) << c.what;
        EXPECT_EQ(OnDisk(ScoreLogName), c.after) << c.what;
    }
}

TEST_F(ScoreLogFaults, LogDeletedBetweenTwoRunsIsNotCreatedAgain) {
    WriteFile(ScoreLogName, "");
    EXPECT_EQ(Append(), std::vector<std::string>{});
    EXPECT_EQ(OnDisk(ScoreLogName), Record());
    std::filesystem::remove(root / ScoreLogName);
    EXPECT_EQ(Append(), std::vector<std::string>{NotFound});
    EXPECT_EQ(OnDisk(ScoreLogName), "<none>");
}

// Killed at any moment, a program leaves whole records and at most part of the one it was
// writing, and the next append writes over that part.
TEST_F(ScoreLogFaults, KilledAtAnyMomentLeavesWholeRecordsAndOnePartAtMost) {
    WriteFile(ScoreLogName, "");
    size_t whole = 0;
    for (int round = 0; round < 20; round++) {
        pid_t pid = fork();
        if (pid == 0) {
            for (int n = 1;; n++) {
                Fill(n);
                Append();
            }
        }
        usleep(useconds_t(1000 + round * 700));
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        std::string log = OnDisk(ScoreLogName);
        size_t records = log.size() / sizeof(ScoreRecord);
        ASSERT_GE(records, whole) << "round " << round << ": a record was lost";
        whole = records;
        // Whole records are numbered 1, 2, ... within each run; check each is intact.
        for (size_t at = 0; at + sizeof(ScoreRecord) <= log.size(); at += sizeof(ScoreRecord)) {
            ScoreRecord r;
            std::memcpy(&r, log.data() + at, sizeof r);
            EXPECT_EQ(r.StudentName.Length(), 40) << at;
            EXPECT_EQ(std::string(reinterpret_cast<char*>(r.StudentName.ch), 8), "STUDENT ") << at;
            EXPECT_TRUE(r.TestName.Equals("VOCAB") && r.Kind.Equals("TST*")) << at;
        }
        std::string tail = log.substr(records * sizeof(ScoreRecord));
        std::string start = std::string(1, char(40)) + "STUDENT ";
        EXPECT_EQ(tail.substr(0, start.size()), start.substr(0, tail.size())) << round;
    }
    Fill(0);
    std::string before = OnDisk(ScoreLogName);
    EXPECT_EQ(Append(), std::vector<std::string>{});
    EXPECT_EQ(OnDisk(ScoreLogName), before.substr(0, whole * sizeof(ScoreRecord)) + Record());
}

// Positions on the drive are 32-bit: a log whose end is past what they reach takes no record,
// and nothing is written anywhere but at its end.
TEST_F(ScoreLogFaults, LogTooLongForItsPositionsRefusesTheAppendAsAFullDisk) {
    const off_t reach = off_t(UINT32_MAX); // the last byte a 32-bit position can end at
    const off_t fits = (reach / 62 - 1) * 62;
    struct Case {
        const char* what;
        off_t size;
        std::vector<std::string> messages;
        off_t after;
    } cases[] = {
        {"past 4 GiB", reach + 101, {"Drive not ready"}, reach + 101},
        {"no room for a record below 4 GiB", reach - 1, {"Drive not ready"}, reach - 1},
        {"the last record that fits", fits, {}, fits + 62},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        std::string path = (root / ScoreLogName).string();
        int fd = open(path.c_str(), O_CREAT | O_WRONLY, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(ftruncate(fd, c.size), 0);
        close(fd);
        EXPECT_EQ(Append(), c.messages);
        struct stat st;
        ASSERT_EQ(stat(path.c_str(), &st), 0);
        EXPECT_EQ(st.st_size, c.after);
        // A sparse log holds zeros only, but for a record appended at its end.
        fd = open(path.c_str(), O_RDONLY);
        std::string tail(4096, 'x');
        ssize_t n = pread(fd, tail.data(), tail.size(), c.size - 4000);
        close(fd);
        ASSERT_EQ(n, std::min<ssize_t>(4096, ssize_t(c.after - (c.size - 4000))));
        tail.resize(size_t(n));
        std::string want(4000, '\0');
        if (c.after > c.size)
            want += Record();
        else
            want.resize(size_t(n), '\0');
        EXPECT_TRUE(tail == want) << "the bytes near the end changed";
    }
}
