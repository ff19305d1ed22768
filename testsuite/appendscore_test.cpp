// Appending to the score log: offsets, partial tails and every failure.
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "errors/errors.h"
#include "harness.h"
#include "quiz/quiz.h"
#include "screen/screen.h"

namespace {
class ScoreLog : public Headless {
  protected:
    void SetUp() override {
        Headless::SetUp();
        StartUpQuietly();
        Fill("ANNA", "VOCAB", " 75.00");
    }
    // The four fields with their length bytes make the 62-byte record: 1+40, 1+8, 1+4 and 1+6. The
    // name is padded to 40, so its length byte is 40; the test name goes in unpadded, over
    // whatever the field held before.
    static void Fill(const char* name, const char* test, const char* percent) {
        Log.ScoreRec.StudentName.Set(PadRight(MakeStr<40>(name), 40));
        Log.ScoreRec.TestName.Set(test);
        Log.ScoreRec.Kind.Set("TST*");
        Log.ScoreRec.Percent.Set(percent);
    }
    std::string RecordBytes() const {
        return std::string(reinterpret_cast<const char*>(&Log.ScoreRec), sizeof(ScoreRecord));
    }
    // Runs AppendScore on the record as last filled and gives the LastError seen at each onKey
    // call, so an empty result means no key was asked for. The list is static so the hook can
    // reach it without a capture; clearing it keeps one call's codes out of the next.
    std::vector<int> Append() {
        static std::vector<int> shown;
        shown.clear();
        pc.onKey = [](size_t) { shown.push_back(Errors.LastError); };
        Script(std::vector<uint16_t>(4, 27));
        Exec([] { AppendScore(); });
        pc.onKey = nullptr;
        return shown;
    }
};
} // namespace

TEST_F(ScoreLog, AppendOffsets) {
    struct {
        const char* what;
        std::string before;
        // Bytes of the old log that must survive, the whole records only: 196 is 3 * 62 + 10, so
        // the last 10 are overwritten.
        size_t keep;
    } cases[] = {
        {"empty log", "", 0},
        {"three records", std::string(186, 'r'), 186},
        {"three records and a partial tail", std::string(196, 'r'), 186},
    };
    for (auto& c : cases) {
        SetUp();
        WriteFile(ScoreLogName, c.before);
        EXPECT_EQ(Append(), std::vector<int>{}) << c.what;
        EXPECT_EQ(ReadFile(ScoreLogName), c.before.substr(0, c.keep) + RecordBytes()) << c.what;
    }
}

TEST_F(ScoreLog, RecordLayoutKeepsStaleTailOfALongerTestName) {
    WriteFile(ScoreLogName, "");
    Fill("BEN", "LONGNAME", "100.00");
    Append();
    Fill("BEN", "SHORT", "  3.13");
    Append();
    std::string log = ReadFile(ScoreLogName);
    ASSERT_EQ(log.size(), 124u);
    std::string second = log.substr(62);
    // SHORT written over LONGNAME leaves AME behind length byte 5.
    std::string want = std::string(1, char(40)) + "BEN" + std::string(37, ' ') + char(5) +
                       "SHORTAME" + char(4) + "TST*" + char(6) + "  3.13";
    EXPECT_EQ(second, want);
}

TEST_F(ScoreLog, Failures) {
    // Missing log: "not found", nothing written, nothing created.
    EXPECT_EQ(Append(), std::vector<int>{2});
    EXPECT_FALSE(std::filesystem::exists(root / ScoreLogName));
    // Read-only log: access denied, bytes unchanged.
    SetUp();
    WriteFile(ScoreLogName, std::string(62, 'k'));
    chmod((root / ScoreLogName).c_str(), 0444);
    EXPECT_EQ(Append(), std::vector<int>{5});
    EXPECT_EQ(ReadFile(ScoreLogName), std::string(62, 'k'));
    // A folder of that name is not a log.
    SetUp();
    std::filesystem::create_directory(root / ScoreLogName);
    EXPECT_EQ(Append().size(), 1u);
}

// A full disk: the write stores fewer than 62 bytes, the message says so, and the next good
// append writes over the partial record.
TEST_F(ScoreLog, FullDiskThenRecovery) {
    WriteFile(ScoreLogName, std::string(124, 'k'));
    // The file size limit and the ignored signal last for the life of a process, so a child takes
    // them and the parent can append freely afterwards.
    pid_t child = fork();
    if (child == 0) {
        // By default SIGXFSZ would kill the child before any error could be reported.
        signal(SIGXFSZ, SIG_IGN);
        // 150 leaves room for 26 of the new record's 62 bytes after the 124 already there.
        rlimit limit{150, 150};
        setrlimit(RLIMIT_FSIZE, &limit);
        std::vector<int> shown = Append();
        bool ok = shown.size() >= 1 && shown[0] == 101;
        // _exit keeps the child from running the rest of the test program and its exit handlers.
        _exit(ok ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the short write must report 101";
    std::string after = ReadFile(ScoreLogName);
    EXPECT_EQ(after.substr(0, 124), std::string(124, 'k'));
    EXPECT_LE(after.size(), 150u);
    // The parent's own record, untouched by the child, goes in at 124, the end of the second whole
    // record.
    EXPECT_EQ(Append(), std::vector<int>{});
    EXPECT_EQ(ReadFile(ScoreLogName), std::string(124, 'k') + RecordBytes());
}
