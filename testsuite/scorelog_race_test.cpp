// A class finishing at once: many programs append to one score log at the same moment through
// the real AppendScore, and every record arrives whole.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <set>

#include "dosfile_helpers.h"
#include "errors/errors.h"
#include "harness.h"
#include "platform/dosfile.h"
#include "quiz/quiz.h"

namespace {
constexpr int Students = 32;
constexpr int Rounds = 5;

class ScoreLogRace : public Headless {
  protected:
    void SetUp() override {
        Headless::SetUp();
        StartUpQuietly();
    }
    void TearDown() override {
        SetLockWaitMs(5000);
        Headless::TearDown();
    }
    static void Fill(int student) {
        char name[41];
        std::snprintf(name, sizeof name, "STUDENT %02d", student);
        Log.ScoreRec = ScoreRecord{};
        Log.ScoreRec.StudentName.Set(PadRight(MakeStr<40>(name), 40));
        Log.ScoreRec.TestName.Set("RACE");
        Log.ScoreRec.Kind.Set("TST*");
        Log.ScoreRec.Percent.Set(" 50.00");
    }
    static std::string RecordOf(int student) {
        Fill(student);
        return std::string(reinterpret_cast<const char*>(&Log.ScoreRec), sizeof(ScoreRecord));
    }
    // One program: waits at the gate, appends its record, exits with the last code shown.
    [[noreturn]] void Student(int student, int gate) {
        char c;
        if (read(gate, &c, 1) < 0) _exit(255);
        Fill(student);
        Script(std::vector<uint16_t>(4, 27));
        Exec([] { AppendScore(); });
        _exit(Errors.LastError);
    }
};
} // namespace

TEST_F(ScoreLogRace, EveryStudentsRecordArrivesWhole) {
    std::set<std::string> want;
    for (int s = 0; s < Students; s++) want.insert(RecordOf(s));
    for (int round = 0; round < Rounds; round++) {
        SCOPED_TRACE(testing::Message() << "round " << round);
        WriteFile(ScoreLogName, "");
        int gate[2];
        ASSERT_EQ(pipe(gate), 0);
        pid_t pids[Students];
        for (int s = 0; s < Students; s++) {
            pids[s] = fork();
            if (pids[s] == 0) {
                close(gate[1]);
                Student(s, gate[0]);
            }
        }
        close(gate[0]);
        close(gate[1]); // every student reads end-of-file at once and starts
        for (pid_t pid : pids) {
            int status = 0;
            waitpid(pid, &status, 0);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
        }
        std::string log = ReadFile(ScoreLogName);
        EXPECT_EQ(log.size(), size_t(Students) * sizeof(ScoreRecord));
        std::set<std::string> got;
        for (size_t at = 0; at + sizeof(ScoreRecord) <= log.size(); at += sizeof(ScoreRecord))
            got.insert(log.substr(at, sizeof(ScoreRecord)));
        EXPECT_EQ(got, want) << Students - int(got.size()) << " records lost or damaged";
    }
}

TEST_F(ScoreLogRace, WriterPastTheBoundIsDeniedWithItsMessageAndTheHoldersRecordStaysWhole) {
    WriteFile(ScoreLogName, "");
    std::string first = RecordOf(1);
    Holder holder(ScoreLogName, first);
    ASSERT_EQ(holder.openCode, 0);
    SetLockWaitMs(200);
    Fill(2);
    Script({});
    RunResult r = Exec([] { AppendScore(); }); // the keys run out while the message waits
    EXPECT_TRUE(r.keysRanOut);
    EXPECT_EQ(Errors.LastError, 5);
    EXPECT_EQ(TextAt(1, 1, 76), "File access denied - press ESC" + std::string(46, ' '));
    EXPECT_EQ(holder.Release(), 0);
    EXPECT_EQ(ReadFile(ScoreLogName), first);

    // With the holder gone, the next append goes after its record.
    SetLockWaitMs(5000);
    Script({27});
    Exec([] { AppendScore(); });
    EXPECT_EQ(Errors.LastError, 0);
    EXPECT_EQ(ReadFile(ScoreLogName), first + RecordOf(2));
}

// Student A's append fails and its message waits for Esc; student B, finishing meanwhile in the
// same folder, gets the log within the lock bound: A let go of it before showing anything.
TEST_F(ScoreLogRace, FailedAppendLetsGoOfTheLogBeforeItsMessageWaits) {
    struct Case {
        const char* what;
        int err;      // an injected write fault, or 0
        rlim_t limit; // a file-size limit, or 0
        int code;     // A's message
    } cases[] = {
        {"write fault", EIO, 0, 29},
        {"file-size limit", 0, 70, 101},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFile(ScoreLogName, std::string(62, 'k'));
        int waiting[2], done[2];
        ASSERT_EQ(pipe(waiting), 0);
        ASSERT_EQ(pipe(done), 0);
        pid_t a = fork();
        if (a == 0) {
            close(waiting[0]);
            close(done[1]);
            if (c.limit) {
                signal(SIGXFSZ, SIG_IGN);
                rlimit lower{c.limit, c.limit};
                setrlimit(RLIMIT_FSIZE, &lower);
            }
            if (c.err) InjectHostFault(HostCall::Write, c.err);
            Fill(1);
            // The first key asked for is A's message waiting: tell B, then wait until B is done.
            pc.onKey = [&](size_t i) {
                if (i != 0) return;
                char shown = char(Errors.LastError);
                if (write(waiting[1], &shown, 1) != 1) _exit(254);
                if (read(done[0], &shown, 1) < 0) _exit(253);
            };
            Script(std::vector<uint16_t>(4, 27));
            Exec([] { AppendScore(); });
            _exit(0);
        }
        close(waiting[1]);
        close(done[0]);
        char shownByA = 0;
        ASSERT_EQ(read(waiting[0], &shownByA, 1), 1);
        EXPECT_EQ(shownByA, c.code);

        SetLockWaitMs(1000);
        Fill(2);
        Script({27, 27});
        Exec([] { AppendScore(); });
        EXPECT_EQ(Errors.LastError, 0) << "B's append while A's message waits";
        close(done[1]);
        close(waiting[0]);
        int status = 0;
        waitpid(a, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        EXPECT_EQ(ReadFile(ScoreLogName), std::string(62, 'k') + RecordOf(2));
    }
}
