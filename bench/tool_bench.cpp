// The teacher's tool on a big class folder: a score log of 1,000,000 results (or RESULTS) and
// an answers log of the last 9% of them (90,000 at 1,000,000) with an abandoned run after
// every ninth of those, made in a temporary folder; then scores, questions and report are timed as
// programs, with their peak memory, each beside the floor: the time a minimal C reader
// (keldrix_floor_reader, built beside this program) takes to read the same log files, run
// in turn with the command, and the ratio of the two. The same on a folder a quarter that
// size shows that the memory does not grow with the records.
// Usage: keldrix_tool_bench KELDRIX-TOOL [RESULTS [FOLDER [STUDENTS]]]; with FOLDER, only makes
// it there (of 300 students unless STUDENTS is given).
#include <sched.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "answers_fixture.h"
#include "formats/records.h"

namespace {

constexpr int TestCount = 8, QuestionCount = 20;
int StudentCount = 300;

std::string TestName(int t) {
    return "TEST" + std::to_string(t + 1);
}

// Results for students and tests in turn; the last `answered` with answers records, and an
// abandoned run after every ninth of those.
void MakeFolder(const std::string& folder, long results, long answered) {
    std::filesystem::create_directories(folder);
    ClassLogs logs;
    for (int t = 0; t < TestCount; t++) logs.Test(TestName(t), TestBytes(QuestionCount));
    logs.scores.reserve(size_t(results) * sizeof(ScoreRecord));
    unsigned seed = 12345;
    auto rnd = [&] { return (seed = seed * 1103515245u + 12345u) >> 8; };
    for (long k = 0; k < results; k++) {
        std::string student = "Student " + std::to_string(k % StudentCount + 1);
        std::string test = TestName(int(k / StudentCount % TestCount));
        if (k < results - answered) {
            logs.scores += ScoreRecordBytes(student, test, " 75.00");
            continue;
        }
        std::vector<Answer> answers;
        for (int q = 1; q <= QuestionCount; q++)
            answers.push_back({q, int(rnd() % 4 + 1), 800 + rnd() % 9000});
        ktool::DateTime start{2026, 1 + int(k % 12), 1 + int(k % 28), 8, int(k % 60), 0};
        logs.Completed(student, test, answers, start);
        if (k % 9 == 0) logs.Abandoned(student, test, {{3, 2, 1500}, {7, 0, 0}}, start);
    }
    logs.Save(folder);
}

struct Timing {
    double seconds, cpu; // wall clock; user and system time
    long maxRssKiB;
};

// One run of the tool, its output thrown away.
Timing Run(const std::vector<std::string>& args) {
    std::fflush(stdout);
    auto t0 = std::chrono::steady_clock::now();
    pid_t pid = fork();
    if (pid == 0) {
        if (!std::freopen("/dev/null", "w", stdout) || !std::freopen("/dev/null", "w", stderr))
            _exit(127);
        std::vector<char*> argv;
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    struct rusage ru {};
    wait4(pid, &status, 0, &ru);
    double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    auto secs = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return {s, secs(ru.ru_utime) + secs(ru.ru_stime), ru.ru_maxrss};
}

// The median times of five runs and the largest peak memory; with a floor, that is run
// after each run of args, so that both see the machine alike, and its median goes to floor.
Timing Measure(const std::vector<std::string>& args, const std::vector<std::string>& floorArgs = {},
               double* floor = nullptr) {
    std::vector<double> times, cpu, floors;
    long rss = 0;
    for (int i = 0; i < 5; i++) {
        Timing t = Run(args);
        times.push_back(t.seconds);
        cpu.push_back(t.cpu);
        rss = std::max(rss, t.maxRssKiB);
        if (floor) floors.push_back(Run(floorArgs).seconds);
    }
    std::sort(times.begin(), times.end());
    std::sort(cpu.begin(), cpu.end());
    std::sort(floors.begin(), floors.end());
    if (floor) *floor = floors[2];
    return {times[2], cpu[2], rss};
}

// The floor reader, beside this program.
std::string FloorReader() {
    std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    return self.substr(0, self.rfind('/') + 1) + "keldrix_floor_reader";
}

// The processor this process runs on, "any" when it may run on several.
std::string Pinned() {
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) != 0 || CPU_COUNT(&set) != 1) return "any";
    for (int c = 0; c < CPU_SETSIZE; c++)
        if (CPU_ISSET(c, &set)) return std::to_string(c);
    return "any";
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: keldrix_tool_bench KELDRIX-TOOL [RESULTS]\n");
        return 2;
    }
    std::string tool = argv[1];
    long results = argc > 2 ? std::atol(argv[2]) : 1000000;
    std::fflush(stdout);
    if (argc > 3) { // only the folder, kept for a look with a profiler
        if (argc > 4) StudentCount = std::max(1, std::atoi(argv[4]));
        MakeFolder(argv[3], results, results / 100 * 9);
        return 0;
    }
    char templ[] = "/tmp/keldrix-tool-bench-XXXXXX";
    std::string dir = mkdtemp(templ);
    std::string big = dir + "/big", small = dir + "/small";
    // Made in a child, so that this process stays small: a child's peak memory counts what
    // it shares with this one before it starts the tool.
    long answered = results / 100 * 9;
    if (pid_t maker = fork(); maker == 0) {
        MakeFolder(big, results, answered);
        MakeFolder(small, results / 4, answered / 4);
        _exit(0);
    } else {
        int status = 0;
        waitpid(maker, &status, 0);
    }
    std::printf("Score log %ld results (%ld MB), answers log %ld runs (%ld MB); %d students, "
                "%d tests of %d questions\n\n",
                results, long(std::filesystem::file_size(big + "/PLOXE.SCR") >> 20),
                long(std::filesystem::file_size(big + "/PLOXE.ANS") / AnswerRecordSize),
                long(std::filesystem::file_size(big + "/PLOXE.ANS") >> 20), StudentCount, TestCount,
                QuestionCount);
    double load[3] = {0, 0, 0};
    getloadavg(load, 3);
    std::printf("Load average %.2f %.2f %.2f on %ld processors; pinned to processor %s\n\n",
                load[0], load[1], load[2], sysconf(_SC_NPROCESSORS_ONLN), Pinned().c_str());
    // Each command with the logs it reads and the most it may take against reading them
    // (0: no goal).
    struct Command {
        const char* title;
        std::vector<std::string> args;
        bool scoreLog;
        double goal;
    } commands[] = {
        {"scores (table)", {"scores"}, true, 5},
        {"scores --csv", {"scores", "--csv"}, true, 0},
        {"scores --csv --summary", {"scores", "--csv", "--summary"}, true, 5},
        {"questions (table)", {"questions"}, false, 3},
        {"questions --csv", {"questions", "--csv"}, false, 0},
        {"report", {"report", "-o"}, true, 5},
    };
    std::printf("| Command | Time, median of 5 | Floor: reading its logs | Ratio | Goal | CPU time "
                "| Peak memory | Same, a quarter of the logs |\n");
    std::printf("|---|---|---|---|---|---|---|---|\n");
    bool met = true;
    for (const Command& c : commands) {
        auto argsFor = [&](const std::string& folder) {
            std::vector<std::string> a = {tool};
            a.insert(a.end(), c.args.begin(), c.args.end());
            if (a.back() == "-o") a.push_back(folder + "/report.html");
            a.insert(a.begin() + 2, folder);
            return a;
        };
        std::vector<std::string> floorArgs = {FloorReader()};
        if (c.scoreLog)
            floorArgs.insert(floorArgs.end(),
                             {std::to_string(sizeof(ScoreRecord)), big + "/PLOXE.SCR"});
        floorArgs.insert(floorArgs.end(), {std::to_string(AnswerRecordSize), big + "/PLOXE.ANS"});
        double floor = 0;
        Timing t = Measure(argsFor(big), floorArgs, &floor);
        Timing q = Measure(argsFor(small));
        double ratio = t.seconds / floor;
        met = met && (c.goal == 0 || ratio <= c.goal);
        std::string goal = c.goal > 0 ? "at most " + std::to_string(int(c.goal)) + "x" : "";
        std::printf("| `%s` | %.3f s | %.4f s | %.1fx | %s | %.3f s | %ld KiB | %ld KiB |\n",
                    c.title, t.seconds, floor, ratio, goal.c_str(), t.cpu, t.maxRssKiB,
                    q.maxRssKiB);
    }
    std::printf("\nGoals against the floor: %s\n", met ? "met" : "NOT met");
    std::filesystem::remove_all(dir);
    return 0;
}
