// The host calls of the score log's append, as the test build's host-call table records them:
// their order, the lock around the write and the sync, and every descriptor closed.
#include <fcntl.h>
#include <unistd.h>

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "dosfile_helpers.h"
#include "errors/errors.h"
#include "fault_helpers.h"
#include "quiz/quiz.h"

namespace {

class AppendCalls : public ProgramFaults {
  protected:
    // Whether another open of the score log finds it locked, at each write and sync.
    static inline std::vector<bool> lockedAt;
    static inline std::string logPath;

    void SetUp() override {
        ProgramFaults::SetUp();
        WriteFile(ScoreLogName, std::string(62, 'r'));
        Log.ScoreRec.StudentName.Set("ANNA");
        Log.ScoreRec.TestName.Set("VOCAB");
        lockedAt.clear();
        logPath = (root / ScoreLogName).string();
        SetHostCallHook([](HostCall call) {
            if (call == HostCall::Write || call == HostCall::Flush) lockedAt.push_back(Locked());
        });
    }
    void TearDown() override {
        RecordHostCalls(false);
        ProgramFaults::TearDown();
    }
    // Asks for the lock through an open of the log's own (not through the table).
    static bool Locked() {
        int fd = open(logPath.c_str(), O_RDONLY | O_CLOEXEC);
        struct flock probe {};
        probe.l_type = F_WRLCK;
        probe.l_whence = SEEK_SET;
        bool locked = fd >= 0 && fcntl(fd, F_OFD_GETLK, &probe) == 0 && probe.l_type != F_UNLCK;
        if (fd >= 0) close(fd);
        return locked;
    }
    // The calls the append made, and the messages it showed.
    std::vector<HostCallMade> Append(std::vector<std::string>& messages) {
        RecordHostCalls(true);
        messages = Shown([] { AppendScore(); });
        RecordHostCalls(false);
        return HostCallsMade();
    }
};

// How many calls of fn an open of name that succeeds makes (-1 when it does not succeed), the
// file closed again: a test fails the last of them to reach the open's last checks.
int CallsOfACleanOpen(DosFile& f, const char* name, HostFn fn) {
    RecordHostCalls(true);
    uint16_t code = OpenFile(f, name, 1, FileMode::ReadOnly);
    RecordHostCalls(false);
    EXPECT_EQ(code, 0) << name;
    FileClose(f);
    uint16_t closed = IoResult();
    EXPECT_EQ(closed, 0) << name;
    if (code != 0 || closed != 0) return -1;
    const std::vector<HostCallMade>& calls = HostCallsMade();
    return int(std::count_if(calls.begin(), calls.end(),
                             [&](const HostCallMade& c) { return c.fn == fn; }));
}

// The calls on the descriptor of the log's open, from the open on, named.
std::vector<std::string> OnLog(const std::vector<HostCallMade>& calls, std::vector<long>& results) {
    std::vector<std::string> names;
    int fd = -1;
    for (const HostCallMade& c : calls) {
        if (fd < 0 && c.fn == HostFn::Openat && c.path == ScoreLogName && c.result >= 0) {
            fd = int(c.result);
        } else if (fd >= 0 && c.fd == fd) {
            names.push_back(HostFnName(c.fn));
            results.push_back(c.result);
            if (c.fn == HostFn::Close) break;
        }
    }
    return names;
}

// The descriptors that calls opened and did not close.
std::set<long> LeftOpen(const std::vector<HostCallMade>& calls) {
    std::set<long> open;
    for (const HostCallMade& c : calls) {
        bool opens = c.fn == HostFn::Open || c.fn == HostFn::Openat ||
                     (c.fn == HostFn::Fcntl && c.result > 2 && c.result != c.fd);
        if (opens && c.result >= 0) open.insert(c.result);
        if (c.fn == HostFn::Close) open.erase(c.fd);
    }
    return open;
}

size_t First(const std::vector<std::string>& names, const char* name) {
    return size_t(std::find(names.begin(), names.end(), name) - names.begin());
}
size_t Last(const std::vector<std::string>& names, const char* name) {
    auto at = std::find(names.rbegin(), names.rend(), name);
    return at == names.rend() ? names.size() : size_t(names.rend() - at - 1);
}

} // namespace

// The record reaches stable storage before the close reports success, and no other program can
// take the log between the lock and the close: the write and the sync happen under the lock.
TEST_F(AppendCalls, TheLogIsWrittenAndSyncedUnderItsLockThenClosed) {
    std::vector<std::string> messages;
    std::vector<HostCallMade> calls = Append(messages);
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(ReadFile(ScoreLogName).size(), 124u);
    std::vector<long> results;
    std::vector<std::string> names = OnLog(calls, results);
    ASSERT_FALSE(names.empty());
    size_t lock = First(names, "fcntl lock"), write = First(names, "write");
    size_t sync = Last(names, "fsync"), close = names.size() - 1;
    EXPECT_EQ(names[close], "close");
    ASSERT_LT(lock, write);
    ASSERT_LT(Last(names, "write"), sync) << "synced after the last write";
    ASSERT_LT(sync, close) << "synced before the close";
    EXPECT_EQ(results[lock], 0);
    EXPECT_EQ(results[write], 62);
    EXPECT_EQ(results[sync], 0);
    EXPECT_EQ(results[close], 0);
    EXPECT_EQ(lockedAt, (std::vector<bool>{true, true})) << "locked at the write and the sync";
    EXPECT_EQ(LeftOpen(calls), std::set<long>{});
}

// A sync that fails is what the close reports, and the log is let go of all the same: its
// descriptor, and every other one the append opened, is closed.
TEST_F(AppendCalls, AFailedSyncIsReportedAndTheLogStillClosed) {
    FailHostCall(HostFn::Fsync, EIO);
    std::vector<std::string> messages;
    std::vector<HostCallMade> calls = Append(messages);
    EXPECT_EQ(messages.size(), 1u);
    std::vector<long> results;
    std::vector<std::string> names = OnLog(calls, results);
    ASSERT_GE(names.size(), 2u);
    EXPECT_EQ(names[names.size() - 2], "fsync");
    EXPECT_EQ(results[names.size() - 2], -1);
    EXPECT_EQ(names.back(), "close");
    EXPECT_EQ(LeftOpen(calls), std::set<long>{});
}

// A search opens the folder once, for its snapshot, however many names it lists, and lets go
// of it when it ends.
using SearchCalls = DriveTest;
TEST_F(SearchCalls, ASearchOpensTheFolderOnceAndLetsGoOfItAtTheEnd) {
    constexpr int Files = 30;
    for (int i = 0; i < Files; i++) {
        char name[16];
        std::snprintf(name, sizeof name, "F%03d.TST", i);
        Put(name, "x");
    }
    uint8_t dta[43];
    DosSetDta(dta);
    RecordHostCalls(true);
    int listed = 0;
    for (uint8_t rc = DosFindFirst("*.TST", 0); rc == 0; rc = DosFindNext()) listed++;
    RecordHostCalls(false);
    EXPECT_EQ(listed, Files);
    const std::vector<HostCallMade>& calls = HostCallsMade();
    auto count = [&](HostFn fn) {
        return std::count_if(calls.begin(), calls.end(), [&](auto& c) { return c.fn == fn; });
    };
    EXPECT_EQ(count(HostFn::Open), 1) << "the folder";
    EXPECT_EQ(count(HostFn::Openat), 1) << "its listing";
    EXPECT_EQ(count(HostFn::Fstatat), Files) << "one look at each name";
    EXPECT_EQ(LeftOpen(calls), std::set<long>{});
}

// A link that leads out of the folder is refused before the file it names is opened: no open,
// of any kind, of the outside file, whether the link is listed, searched for or opened, and
// whichever way its target is written.
TEST_F(SearchCalls, ALinkLeadingOutIsRefusedBeforeTheFileOutsideIsOpened) {
    std::ofstream(base / "outside.dat") << "secret";
    fs::create_symlink("../outside.dat", drive / "UP.DAT");
    fs::create_symlink(base / "outside.dat", drive / "ABS.DAT");
    uint8_t dta[43];
    DosSetDta(dta);
    RecordHostCalls(true);
    for (const char* name : {"UP.DAT", "ABS.DAT"}) {
        for (FileMode mode : {FileMode::ReadOnly, FileMode::ReadWrite, FileMode::WriteOnly}) {
            DosFile f{};
            EXPECT_EQ(OpenFile(f, name, 1, mode), 2) << name;
        }
    }
    EXPECT_NE(DosFindFirst("*.DAT", 0), 0) << "nothing found";
    RecordHostCalls(false);
    for (const HostCallMade& c : HostCallsMade()) {
        bool opens = c.fn == HostFn::Open || c.fn == HostFn::Openat;
        EXPECT_FALSE(opens && c.path == "outside.dat")
            << HostFnName(c.fn) << " of the outside file";
    }
    EXPECT_EQ(LeftOpen(HostCallsMade()), std::set<long>{});
}

// Calls that no kind names fail as the host would have them fail, at any call of the row: the
// nth, once, or from then on.
TEST_F(SearchCalls, AnyHostCallCanFailAndGivesItsCode) {
    static DosFile f;
    struct Case {
        const char* what;
        HostFn fn;
        int nth;
        bool fromThenOn;
        int err;
        uint16_t (*run)();
        uint16_t code;
    } cases[] = {
        {"the seek", HostFn::Lseek, 1, false, EIO, [] { return FileSeek(f, 1), IoResult(); }, 31},
        {"the position before a write", HostFn::Lseek, 1, false, EINVAL,
         [] { return FileWrite(f, "r"), IoResult(); }, 5},
        {"the length", HostFn::Fstat, 1, false, EIO, [] { return FileSizeBytes(f), IoResult(); },
         31},
        {"the position", HostFn::Lseek, 1, false, EIO, [] { return FilePosBytes(f), IoResult(); },
         31},
        {"every look at the folder the walk holds", HostFn::Fstat, 1, true, EIO,
         [] { return OpenFile(f, "A.DAT", 1, FileMode::ReadOnly); }, 31},
        {"the listing's read", HostFn::Getdents, 1, false, EIO,
         [] { return uint16_t(DosFindFirst("*.*", 0)); }, 31},
        {"the link read by the open, not the listing", HostFn::Readlinkat, 2, false, EACCES,
         [] { return OpenFile(f, "LINK.DAT", 1, FileMode::ReadOnly); }, 5},
        {"the link read by the open no longer a link: its name is looked at again",
         HostFn::Readlinkat, 2, false, EINVAL,
         [] { return OpenFile(f, "LINK.DAT", 1, FileMode::ReadOnly); }, 0},
    };
    Put("A.DAT", "0123456789");
    fs::create_symlink("A.DAT", drive / "LINK.DAT");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(OpenFile(f, "A.DAT", 1, FileMode::ReadWrite), 0);
        FailHostCall(c.fn, c.err, c.nth, c.fromThenOn);
        EXPECT_EQ(c.run(), c.code);
        InjectHostFault(HostCall::List, 0, 0); // no fault
        FileClose(f);
        IoResult();
    }
}

// The open's own last checks of the file it opened failing (its look at the file, its return
// to blocking reads): the open fails with the call's code and keeps no descriptor.
TEST_F(SearchCalls, AnOpenWhoseLastChecksFailGivesTheirCodeAndKeepsNothing) {
    static DosFile f;
    Put("A.DAT", "0123456789");
    for (HostFn fn : {HostFn::Fstat, HostFn::Fcntl}) {
        SCOPED_TRACE(HostFnName(fn));
        int last = CallsOfACleanOpen(f, "A.DAT", fn);
        ASSERT_GT(last, 0);
        RecordHostCalls(true);
        FailHostCall(fn, EIO, last);
        EXPECT_EQ(OpenFile(f, "A.DAT", 1, FileMode::ReadOnly), 31);
        RecordHostCalls(false);
        EXPECT_EQ(LeftOpen(HostCallsMade()), std::set<long>{});
        FileClose(f);
        IoResult();
    }
}

// The file's name changed after the listing found it, as its open looks at it: what stands
// there then decides the code, and a failed open keeps no descriptor. A folder, or a link that
// ends at one, is not found, as a folder is when the listing has it.
namespace {
struct Change {
    const char* what;
    const char* link; // the link put in the file's place; nullptr: a folder, "": nothing
    FileMode mode;
    HostFn fails; // a call that fails with the change (Count: none): its row, errno, nth
    int err, nth;
    uint16_t code;
};
const Change* Changing;
fs::path ChangedName;
bool Changed;
void ChangeAtOpen(HostCall call) {
    if (call != HostCall::Open || Changed) return;
    Changed = true;
    fs::remove(ChangedName);
    if (!Changing->link)
        fs::create_directory(ChangedName);
    else if (*Changing->link)
        fs::create_symlink(Changing->link, ChangedName);
    if (Changing->fails != HostFn::Count)
        FailHostCall(Changing->fails, Changing->err, Changing->nth);
}
} // namespace

TEST_F(SearchCalls, ANameChangedAsItsFileOpens) {
    constexpr HostFn None = HostFn::Count;
    const Change cases[] = {
        {"a folder", nullptr, FileMode::ReadWrite, None, 0, 0, 2},
        {"a folder", nullptr, FileMode::ReadOnly, None, 0, 0, 2},
        {"a link to a folder", "SUB", FileMode::ReadWrite, None, 0, 0, 2},
        {"a link ending at a folder", "SUB/.", FileMode::ReadOnly, None, 0, 0, 2},
        {"a link through a file", "A.DAT/X", FileMode::ReadOnly, None, 0, 0, 3},
        // The second link read (of TOA) finds it no link once; it is looked at again.
        {"a link through a link to a file", "TOA/X", FileMode::ReadOnly, HostFn::Readlinkat, EINVAL,
         2, 3},
        {"a link leading out", "../outside.dat", FileMode::ReadOnly, None, 0, 0, 2},
        {"a link to another file", "A.DAT", FileMode::ReadOnly, None, 0, 0, 0},
        {"removed, and the close of the folder held fails", "", FileMode::ReadOnly, HostFn::Close,
         EIO, 1, 2},
    };
    Put("A.DAT", "a");
    fs::create_symlink("A.DAT", drive / "TOA");
    fs::create_directory(drive / "SUB");
    std::ofstream(base / "outside.dat") << "secret";
    ChangedName = drive / "B.DAT";
    for (const Change& c : cases) {
        SCOPED_TRACE(c.what);
        std::error_code ec;
        fs::remove(ChangedName, ec);
        Put("B.DAT", "b");
        Changing = &c;
        Changed = false;
        SetHostCallHook(ChangeAtOpen);
        RecordHostCalls(true);
        DosFile f{};
        EXPECT_EQ(OpenFile(f, "B.DAT", 1, c.mode), c.code);
        RecordHostCalls(false);
        SetHostCallHook(nullptr);
        EXPECT_TRUE(Changed);
        EXPECT_EQ(f.open, c.code == 0);
        if (c.code != 0) {
            EXPECT_EQ(LeftOpen(HostCallsMade()), std::set<long>{});
        }
        FileClose(f);
        IoResult();
    }
}

// A walk that meets more links than one lookup follows is path not found (too many links),
// also when the last link it followed was first read as no link and looked at again.
TEST_F(SearchCalls, TooManyLinksAfterALinkLookedAtAgainIsPathNotFound) {
    fs::create_directory(drive / "SUB");
    fs::create_directory(drive / "L");
    Put("SUB/A.DAT", "a");
    constexpr int Chain = 39; // with B.DAT's own link, 40: the most one lookup follows
    auto link = [](int i) { return std::string("c").append(std::to_string(i)); };
    for (int i = 1; i <= Chain; i++)
        fs::create_symlink(i < Chain ? link(i + 1) : std::string("../SUB"), drive / "L" / link(i));
    fs::create_symlink("L/c1/A.DAT", drive / "B.DAT");
    static DosFile f;
    int last = CallsOfACleanOpen(f, "B.DAT", HostFn::Readlinkat);
    ASSERT_GT(last, Chain);
    FailHostCall(HostFn::Readlinkat, EINVAL, last); // the read of the chain's last link
    EXPECT_EQ(OpenFile(f, "B.DAT", 1, FileMode::ReadOnly), 3);
    EXPECT_FALSE(f.open);
}

// ---- Looks taken ahead --------------------------------------------------------------------

namespace {
class LookCalls : public DriveTest {
  protected:
    uint8_t dta[43];

    void SetUp() override {
        DriveTest::SetUp();
        DosSetDta(dta);
    }
    void TearDown() override {
        RecordHostCalls(false);
        SetHostFnHook(HostFn::Fstatat, nullptr);
        DriveTest::TearDown();
    }
};
} // namespace

// The looks one call took serve the calls after it for 5 ms from when they were begun; after
// that (a listing that paused) the file's look is taken again, with those of the files after it.
TEST_F(LookCalls, LooksTakenAheadServeForFiveMillisecondsThenAreTakenAgain) {
    PutEmpty("F%04d.TST", 6);
    const uint32_t waits[] = {0, 4000, 1000, 1, 5000, 1, 0};
    std::vector<long> looks = LooksPerCall([&](size_t n) { return waits[n - 1]; });
    EXPECT_EQ(looks, (std::vector<long>{6, 0, 0, 3, 0, 1, 0}));
}

// Runs of looks follow on from runs used up while fresh, eight times as long each at most; a
// pause starts a short run again, which the next one follows on from.
TEST_F(LookCalls, RunsGrowWhileUsedUpFreshAndStartShortAfterAPause) {
    PutEmpty("F%04d.TST", 1300);
    EXPECT_EQ(RunsOf(LooksPerCall([](size_t) { return 0; })),
              (Runs{{1, 16}, {17, 128}, {145, 1024}, {1169, 132}}));
    EXPECT_EQ(RunsOf(LooksPerCall([](size_t n) { return n == 20 ? 10000 : 0; })),
              (Runs{{1, 16}, {17, 128}, {20, 16}, {36, 128}, {164, 1024}, {1188, 113}}));
}

// A run is sized to take about 2 ms by how long the one before took, down to one look a call
// where a look takes longer than that, so that a slow folder costs no more looks than names.
TEST_F(LookCalls, RunsAreSizedByHowLongTheirLooksTake) {
    PutEmpty("F%04d.TST", 60);
    static uint32_t perLook;
    SetHostFnHook(HostFn::Fstatat, [] { AdvanceHostClock(perLook); });
    const struct {
        uint32_t us;
        Runs runs;
    } cases[] = {
        {100, {{1, 16}, {17, 20}, {37, 20}, {57, 4}}},
        {250, {{1, 16}, {17, 8}, {25, 8}, {33, 8}, {41, 8}, {49, 8}, {57, 4}}},
        {400, {{1, 16}, {2, 5}, {7, 5}, {12, 5}}},
        {3000, {{1, 16}, {2, 1}, {3, 1}, {4, 1}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.us);
        perLook = c.us;
        Runs runs = RunsOf(LooksPerCall([](size_t) { return 0; }));
        runs.resize(std::min(runs.size(), c.runs.size()));
        EXPECT_EQ(runs, c.runs);
    }
    // The call that took a run uses its looks however long it took, also for the files after
    // one that has gone meanwhile.
    SetHostFnHook(HostFn::Fstatat, [] {
        std::error_code ec;
        if (perLook == 3000 && fs::remove(ChangedName, ec)) perLook = 3001;
        AdvanceHostClock(perLook);
    });
    ChangedName = drive / "F0000.TST";
    Runs runs = RunsOf(LooksPerCall([](size_t) { return 0; }));
    runs.resize(std::min<size_t>(runs.size(), 2));
    EXPECT_EQ(runs, (Runs{{1, 16}, {2, 1}}));
    EXPECT_STREQ(reinterpret_cast<char*>(dta + 30), "F0059.TST");
}

// Where the clock cannot be read, looks are used by no call but the one that took them, and
// the next run is taken as after a pause.
TEST_F(LookCalls, LooksOfARunBegunOrUsedWithoutTheClockAreTakenAgain) {
    PutEmpty("F%04d.TST", 6);
    const struct {
        const char* what;
        int nth; // the clock's read that fails
        std::vector<long> looks;
    } cases[] = {
        {"the first run's beginning", 1, {6, 5, 0, 0, 0, 0, 0}},
        {"the first run's end", 2, {6, 0, 0, 0, 0, 0, 0}},
        {"the second call's", 3, {6, 5, 4, 0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FailHostCall(HostFn::ClockGettime, EIO, c.nth);
        EXPECT_EQ(LooksPerCall([](size_t) { return 0; }), c.looks);
    }
}

// A long run is shared out to threads that take no signal (each is left to the thread that
// waits for it), and the calling thread's signal mask is as it was afterwards.
TEST_F(LookCalls, TheThreadsThatLookTakeNoSignal) {
    PutEmpty("F%04d.TST", 1300);
    static std::atomic<int> helperLooks, helpersOpen, helpersLooking;
    helperLooks = helpersOpen = helpersLooking = 0;
    SetHostFnHook(HostFn::Fstatat, [] {
        // While helpers run, each thread waits at its first look (a few seconds at most) until
        // two of them look, so that their shares never hang on how soon the machine runs them.
        auto awaitTwo = [] {
            for (int waited = 0; waited < 3000 && helpersLooking < 2; waited++) usleep(1000);
        };
        if (gettid() == getpid()) {
            if (ThreadsOfThisProcess() > 1) awaitTwo();
            return;
        }
        thread_local bool counted = false;
        if (!std::exchange(counted, true)) {
            helpersLooking++;
            awaitTwo();
        }
        helperLooks++;
        sigset_t mask;
        pthread_sigmask(SIG_BLOCK, nullptr, &mask);
        for (int sig : {SIGINT, SIGTERM, SIGWINCH, SIGCONT, SIGUSR1})
            if (!sigismember(&mask, sig)) helpersOpen++;
    });
    sigset_t before, after, saved;
    sigemptyset(&before);
    sigaddset(&before, SIGUSR2);
    pthread_sigmask(SIG_SETMASK, &before, &saved);
    RecordHostCalls(true);
    int listed = 0;
    for (uint8_t rc = DosFindFirst("*.TST", 0); rc == 0; rc = DosFindNext()) listed++;
    RecordHostCalls(false);
    pthread_sigmask(SIG_SETMASK, &saved, &after);
    EXPECT_EQ(listed, 1300);
    EXPECT_GT(helperLooks, 0);
    EXPECT_EQ(helpersOpen, 0);
    for (int sig = 1; sig < SIGRTMIN; sig++)
        EXPECT_EQ(sigismember(&after, sig), sigismember(&before, sig)) << sig;

    // Each thread looks through a descriptor of the folder of its own, closed when it ends.
    const std::vector<HostCallMade>& calls = HostCallsMade();
    std::set<long> folders;
    for (const HostCallMade& c : calls)
        if (c.fn == HostFn::Fstatat) folders.insert(c.fd);
    EXPECT_GE(folders.size(), 3u);
    EXPECT_EQ(LeftOpen(calls), std::set<long>{});

    // Where a thread cannot open one, it looks through the folder's own.
    FailHostCall(HostFn::Openat, EMFILE, 2, true); // every open after the listing's
    RecordHostCalls(true);
    listed = 0;
    for (uint8_t rc = DosFindFirst("*.TST", 0); rc == 0; rc = DosFindNext()) listed++;
    RecordHostCalls(false);
    EXPECT_EQ(listed, 1300);
    folders.clear();
    for (const HostCallMade& c : HostCallsMade())
        if (c.fn == HostFn::Fstatat) folders.insert(c.fd);
    EXPECT_EQ(folders.size(), 1u);
}

// A search taken up again after another took the folder from it opens the folder anew, and
// looks at its files there: a folder put in the place of the first shows what it holds.
TEST_F(LookCalls, ASearchTakenUpAgainLooksAtTheFolderAsItIsThen) {
    for (const char* name : {"A.TST", "B.TST", "C.TST"}) Put(name, "x");
    uint8_t other[43];
    ASSERT_EQ(DosFindFirst("*.TST", 0), 0);
    DosSetDta(other);
    ASSERT_EQ(DosFindFirst("*.TST", 0), 0);
    fs::rename(drive, base / "before");
    fs::create_directory(drive);
    Put("C.TST", "new");
    DosSetDta(dta);
    ASSERT_EQ(DosFindNext(), 0);
    EXPECT_STREQ(reinterpret_cast<char*>(dta + 30), "C.TST");
    EXPECT_EQ(dta[26], 3);
    EXPECT_EQ(DosFindNext(), 18);
}
