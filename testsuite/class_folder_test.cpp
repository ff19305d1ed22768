// A class folder made as the README says, used by two students and their teacher, each an
// unprivileged user of their own in one class group: both students' results and answers go
// in, neither reads the logs, and the teacher's tool reads everything.
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "formats/answers.h"
#include "formats/records.h"
#include "fresh_machine.h"
#include "harness.h"
#include "tool_helpers.h"

namespace {

namespace fs = std::filesystem;

// Numbers no account of the machine uses: the kernel needs no entry in the user database.
constexpr uid_t Teacher = 61001, Anna = 61002, Ben = 61003;
constexpr gid_t ClassGroup = 61000;

// Runs fn in a child as user uid (its own group uid, and a member of the class group); the
// child's exit code, fn's result.
template <class Fn> int AsUser(uid_t uid, Fn fn) {
    pid_t pid = fork();
    if (pid == 0) {
        gid_t groups[] = {ClassGroup};
        if (setgroups(1, groups) != 0 || setgid(gid_t(uid)) != 0 || setuid(uid) != 0) _exit(120);
        umask(022);
        _exit(fn());
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// A student's session in the folder: the test, the name, four answers (all wrong, so the run
// ends in the warning, dismissed with Esc), then Exit. 0, or what went wrong.
int TakeTest(const std::string& folder, const char* name, uint16_t key) {
    static HeadlessBackend pc;
    FreshMachine(pc, folder.c_str(), true);
    pc.script = std::vector<uint16_t>{'o', 13} + TypeText("animals") +
                std::vector<uint16_t>{13, 't', 13} + TypeText(name) +
                std::vector<uint16_t>{13, key, key, key, key, 27, Key::Left, 13, 13};
    RunResult r = RunHeadless([] { ProgramEntry(); });
    if (r.exitCode != 0 || r.keysRanOut) return 1;
    // Neither log can be read: not the records of the other student, not one's own.
    for (const char* log : {ScoreLogName, AnswerLogName}) {
        std::string path = folder + "/" + log;
        if (std::ifstream(path).is_open() || errno != EACCES) return 2;
        if (access(path.c_str(), W_OK) != 0) return 3;
    }
    return 0;
}

std::string ModeOf(const fs::path& p, gid_t& group) {
    struct stat st {};
    stat(p.c_str(), &st);
    group = st.st_gid;
    char octal[8];
    std::snprintf(octal, sizeof octal, "%04o", unsigned(st.st_mode & 07777));
    return octal;
}

class ClassFolder : public ::testing::Test {
  protected:
    fs::path base, folder;
    void SetUp() override {
        if (geteuid() != 0)
            GTEST_SKIP() << "needs root, to act as a teacher and two students of one group "
                            "(user and group numbers "
                         << Teacher << " to " << Ben << ", group " << ClassGroup << ")";
        char templ[] = "/tmp/keldrix-class-XXXXXX";
        base = mkdtemp(templ);
        folder = base / "class";
        ASSERT_EQ(chown(base.c_str(), Teacher, gid_t(Teacher)), 0);
        ASSERT_EQ(chmod(base.c_str(), 0755), 0);
    }
    void TearDown() override {
        std::error_code ec;
        if (!base.empty()) fs::remove_all(base, ec);
    }
};

} // namespace

TEST_F(ClassFolder, TwoStudentsStoreResultsAndAnswersThatOnlyTheTeacherReads) {
    std::string dir = folder.string(), source = (base / "animals.csv").string();
    // The teacher's steps: the folder with its logs for the class, then a test in it.
    ASSERT_EQ(
        AsUser(Teacher,
               [&] {
                   std::ofstream(source) << CsvRow("Cat?", "a", "b", "c", "d", "1")
                                         << CsvRow("Dog?", "a", "b", "c", "d", "1")
                                         << CsvRow("Cow?", "a", "b", "c", "d", "1")
                                         << CsvRow("Hen?", "a", "b", "c", "d", "1");
                   ToolRun init = Tool({"init", "--class=" + std::to_string(ClassGroup), dir});
                   ToolRun make = Tool({"make", source, "-o", dir + "/ANIMALS.TST"});
                   std::fputs((init.err + make.err).c_str(), stderr);
                   return init.status * 10 + make.status;
               }),
        0);
    gid_t group = 0;
    EXPECT_EQ(ModeOf(folder, group), "2750");
    EXPECT_EQ(group, ClassGroup);
    for (const char* log : {ScoreLogName, AnswerLogName}) {
        EXPECT_EQ(ModeOf(folder / log, group), "0620") << log;
        EXPECT_EQ(group, ClassGroup) << log;
    }
    EXPECT_EQ(ModeOf(folder / "ANIMALS.TST", group), "0644");
    EXPECT_EQ(group, ClassGroup) << "a test made in the folder takes the class's group";

    EXPECT_EQ(AsUser(Anna, [&] { return TakeTest(dir, "Anna", '2'); }), 0);
    EXPECT_EQ(AsUser(Ben, [&] { return TakeTest(dir, "Ben", '3'); }), 0);
    EXPECT_EQ(fs::file_size(folder / ScoreLogName), 2 * sizeof(ScoreRecord));
    EXPECT_EQ(fs::file_size(folder / AnswerLogName), 2u * AnswerRecordSize);

    // The teacher's tool reads both logs whole: both results, dated, and every answer.
    EXPECT_EQ(
        AsUser(Teacher,
               [&] {
                   ToolRun scores = Tool({"scores", dir, "--csv"});
                   ToolRun questions = Tool({"questions", dir, "--csv"});
                   std::fputs((scores.out + scores.err + questions.out + questions.err).c_str(),
                              stderr);
                   bool both =
                       scores.out.find("1,Anna,ANIMALS,0.00,2026-12-22") != std::string::npos &&
                       scores.out.find("2,Ben,ANIMALS,0.00,2026-12-22") != std::string::npos;
                   bool answers =
                       questions.out.find("ANIMALS,1,Cat?,2,0,0.0,") != std::string::npos;
                   return scores.status * 10 + questions.status + (both ? 0 : 50) +
                          (answers ? 0 : 100);
               }),
        0);
}
