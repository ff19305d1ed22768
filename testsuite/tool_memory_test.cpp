// The teacher's tool against logs that any student can write: a byte inserted into a long
// score log, a log run on with zeros, a sparse log of 2 GiB, forged answers records that each
// name another version of the test, and an answers log of damaged records. keldrix-tool itself runs
// in a child process, whose peak resident memory must stay under a fixed bound, and what it says
// must stay short.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <functional>

#include "answers_fixture.h"
#include "formats/records.h"
#include "tool_helpers.h"

namespace {

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define KELDRIX_MEMORY_UNDER_SANITIZER 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__) ||                               \
    defined(KELDRIX_MEMORY_UNDER_SANITIZER)
// A sanitizer's shadow memory and its quarantine of freed blocks (kept small in the child)
// come on top of the tool's own, and its build runs slower: a wider bound and a smaller
// sparse log, still far from what a list of every problem would take.
constexpr long BoundKiB = 4 * 64 * 1024;
constexpr off_t SparseBytes = off_t(64) << 20;
constexpr bool UnderSanitizer = true;
#else
constexpr long BoundKiB = 64 * 1024;
constexpr off_t SparseBytes = off_t(2) << 30;
constexpr bool UnderSanitizer = false;
#endif
constexpr size_t ShortList = 25; // lines of messages at the most
constexpr size_t PageBound = 400 << 10;

struct Peak {
    int status = -1;
    long maxKiB = 0;
    std::string err;
};

// keldrix-tool with args in a child, its messages caught. Its output goes nowhere: a damaged
// log's listing runs to gigabytes, and only the status, the messages and the memory are judged.
Peak RunTool(const std::vector<std::string>& args, const std::string& err) {
    pid_t pid = fork();
    if (pid == 0) {
        int o = open("/dev/null", O_WRONLY);
        int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (o < 0 || e < 0 || dup2(o, 1) < 0 || dup2(e, 2) < 0) _exit(120);
        if (UnderSanitizer) {
            const char* given = getenv("ASAN_OPTIONS");
            std::string options = std::string(given ? given : "") + ":quarantine_size_mb=16";
            setenv("ASAN_OPTIONS", options.c_str(), 1);
        }
        std::vector<char*> argv{const_cast<char*>(KELDRIX_TOOL_PROGRAM)};
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(KELDRIX_TOOL_PROGRAM, argv.data());
        _exit(121);
    }
    Peak p;
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) == pid && WIFEXITED(status)) p.status = WEXITSTATUS(status);
    p.maxKiB = usage.ru_maxrss;
    std::ifstream in(err, std::ios::binary);
    p.err.assign(std::istreambuf_iterator<char>(in), {});
    return p;
}

size_t Lines(const std::string& s) {
    return size_t(std::count(s.begin(), s.end(), '\n'));
}

class ToolMemory : public ToolDir {
  protected:
    // Sound results of a few students.
    static std::string GoodLog(int records) {
        const char* names[] = {"Anna", "Ben", "Carla", "Dev", "Emil"};
        std::string log;
        log.reserve(size_t(records) * sizeof(ScoreRecord));
        std::string rec[5];
        for (int i = 0; i < 5; i++) rec[i] = ScoreRecordBytes(names[i], "WORDS", " 75.00");
        for (int k = 0; k < records; k++) log += rec[k % 5];
        return log;
    }
};

// Each folder's logs through scores, report and (with an answers log) questions; each says
// the line counted, the one that counts the problems not listed, where one is given.
void ExpectSmall(const std::string& folder, int status, const char* counted) {
    std::string page = folder + ".html", err = folder + ".err";
    const std::vector<std::string> calls[] = {
        {"scores", folder},
        {"report", folder, "-o", page},
        {"questions", folder},
    };
    for (const auto& args : calls) {
        SCOPED_TRACE(args[0]);
        if (args[0] == "questions" && !std::filesystem::exists(folder + "/PLOXE.ANS")) continue;
        Peak p = RunTool(args, err);
        EXPECT_EQ(p.status, status) << p.err;
        EXPECT_LT(p.maxKiB, BoundKiB);
        EXPECT_LE(Lines(p.err), ShortList) << p.err;
        if (counted) {
            EXPECT_NE(p.err.find(counted), std::string::npos) << p.err;
        }
    }
    // Many results make a folder of pages beside the class folder instead of one page.
    if (std::filesystem::exists(page)) {
        EXPECT_LT(std::filesystem::file_size(page), PageBound);
    } else {
        for (const auto& e : std::filesystem::directory_iterator(folder + "-pages"))
            EXPECT_LT(e.file_size(), PageBound) << e.path();
    }
}

} // namespace

TEST_F(ToolMemory, DamagedScoreLogsKeepTheToolSmallAndItsProblemsShort) {
    std::string good = GoodLog(200000);
    struct Case {
        const char* what;
        std::function<void(const std::string& log)> make;
        const char* counted; // the line that counts the problems not listed
    } cases[] = {
        {"one byte inserted after record 10 of 200,000",
         [&](const std::string& log) {
             std::string bytes = good;
             bytes.insert(10 * sizeof(ScoreRecord), 1, 'X');
             std::ofstream(log, std::ios::binary) << bytes;
         },
         "999932 more problems in later records, not listed"},
        {"one record, then zeros to 62 MB",
         [&](const std::string& log) {
             std::ofstream(log, std::ios::binary) << good.substr(0, 62);
             ASSERT_EQ(truncate(log.c_str(), 62000000), 0);
         },
         "1999980 more problems in later records, not listed"},
        {"one record, then a sparse hole",
         [&](const std::string& log) {
             std::ofstream(log, std::ios::binary) << good.substr(0, 62);
             ASSERT_EQ(truncate(log.c_str(), SparseBytes), 0);
         },
         " more problems in later records, not listed"},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string folder = Path("class" + std::to_string(++n));
        std::filesystem::create_directory(folder);
        c.make(folder + "/PLOXE.SCR");
        ExpectSmall(folder, 1, c.counted);
        std::filesystem::remove(folder + "/PLOXE.SCR"); // the sparse log's blocks, at once
    }
}

// Forged answers records, each sound and naming another version of the test, with 50 answers
// just under a minute each: the question figures must stay as small. Waits for the question
// tally to bound the versions it keeps apart and its counts of answer times.
TEST_F(ToolMemory, ForgedAnswersKeepQuestionsAndReportSmall) {
    Write("words.csv", CsvQuestions(50));
    std::string folder = Path("class");
    std::filesystem::create_directory(folder);
    ASSERT_EQ(Make("words.csv", "class/WORDS.TST").status, 0);
    size_t testSize = Read("class/WORDS.TST").size();
    std::string scores, answers;
    for (int k = 1; k <= 1000; k++) {
        ktool::AnswerRun run;
        run.questionCount = 50;
        run.start = run.end = {2026, 3, 2, 9, 0, 0};
        run.student = "Forger";
        run.test = "WORDS";
        run.scoreRecord = uint32_t(k);
        run.testSize = uint32_t(testSize);
        run.testCrc = uint32_t(k);
        for (int q = 1; q <= 50; q++)
            run.items.push_back({q, 1 + q % 4, q % 4 == 0, uint32_t(59000 + k % 900 + q)});
        run.grade = 24; // 12 of 50 right, as the score record says
        answers += ktool::AnswerRecordBytes(run);
        scores += ScoreRecordBytes("Forger", "WORDS", " 24.00");
    }
    std::ofstream(folder + "/PLOXE.SCR", std::ios::binary) << scores;
    std::ofstream(folder + "/PLOXE.ANS", std::ios::binary) << answers;
    ExpectSmall(folder, 0, nullptr);
}

// Runs of many tests, each of its own file: the question tally's table of the versions it
// counts grows with them, no faster.
TEST_F(ToolMemory, ManyTestsKeepQuestionsSmall) {
    std::string folder = Path("class");
    std::filesystem::create_directory(folder);
    ClassLogs logs;
    for (int k = 0; k < 60; k++) {
        char test[8];
        std::snprintf(test, sizeof test, "T%d", k);
        logs.Test(test, TestBytes(1));
        logs.Completed("Ann", test, {{1, 1, 1000}}, {2026, 3, 2, 9, 0, 0});
    }
    logs.Save(folder);
    ExpectSmall(folder, 0, nullptr);
}

// An answers log of damaged records beside a sound score log: the reader names the first
// ones and counts them all in a line that every command prints.
TEST_F(ToolMemory, DamagedAnswersAreCountedByEveryCommand) {
    std::string folder = Path("class");
    std::filesystem::create_directory(folder);
    std::ofstream(folder + "/PLOXE.SCR", std::ios::binary) << GoodLog(1000);
    std::ofstream(folder + "/PLOXE.ANS", std::ios::binary)
        << std::string(1000 * AnswerRecordSize, 'X');
    ExpectSmall(folder, 1, "PLOXE.ANS: 1000 damaged answers records in all, each skipped\n");
}

// Many runs of a few students and one test: the join keeps each student and test once, so
// that what it holds grows with the runs, no faster.
TEST_F(ToolMemory, ManyRunsOfFewStudentsKeepTheJoinSmall) {
    std::string folder = Path("class");
    std::filesystem::create_directory(folder);
    ClassLogs logs;
    logs.Test("WORDLIST", TestBytes(2));
    for (int k = 0; k < 6000; k++)
        logs.Completed(k % 3 ? "Ann" : "Ben", "WORDLIST", {{1, 1, 900}, {2, 1 + k % 2, 900}},
                       {2026, 3, 2, 9, k % 60, 0});
    logs.Save(folder);
    ExpectSmall(folder, 0, nullptr);
}
