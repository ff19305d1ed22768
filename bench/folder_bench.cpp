// The Open dialog in a big folder: how long the first page of names takes to list in a
// folder of 100,000 test files, through the real dialog on the headless backend, and a whole
// search through every name. Prints a small table; never part of the test suite.
// Usage: keldrix_folder_bench [FILES]
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "errors/errors.h"
#include "platform/dosfile.h"
#include "platform/headless.h"
#include "quiz/quiz.h"
#include "shell/shell.h"

namespace {
using Clock = std::chrono::steady_clock;

double MsSince(Clock::time_point t0) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}
} // namespace

int main(int argc, char** argv) {
    int files = argc > 1 ? std::atoi(argv[1]) : 100000;
    if (files < 1 || files > 1000000) {
        std::fprintf(stderr, "usage: keldrix_folder_bench [FILES, 1 to 1000000]\n");
        return 2;
    }
    char tmpl[] = "/tmp/keldrix-folder-bench-XXXXXX";
    if (!mkdtemp(tmpl)) return 1;
    std::filesystem::path folder = tmpl;
    for (int i = 0; i < files; i++) {
        char name[16];
        std::snprintf(name, sizeof name, "F%06d.TST", i);
        int fd = open((folder / name).c_str(), O_CREAT | O_WRONLY, 0644);
        if (fd < 0) return 1;
        close(fd);
    }

    HeadlessBackend pc;
    pc.SetClock(2026, 12, 22, 14, 5);
    std::vector<double> page;
    for (int run = 0; run < 7; run++) {
        PowerOn(pc, folder.c_str());
        ResetProgramData();
        InstallCritHandler();
        StartUp();
        pc.script.clear();
        pc.next = 0;
        // The dialog lists its first 50 names and waits at the pause, where the run ends.
        auto t0 = Clock::now();
        RunHeadless([] { OpenDialog(); });
        page.push_back(MsSince(t0));
    }

    uint8_t dta[43];
    DosSetDta(dta);
    int listed = 0;
    auto t0 = Clock::now();
    for (uint8_t rc = DosFindFirst("*.TST", 0); rc == 0; rc = DosFindNext()) listed++;
    double whole = MsSince(t0);

    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("| Measure | Result | Goal |\n|---|---|---|\n");
    std::printf("| First page of the Open dialog, %d files, median / worst of %zu | %.1f / %.1f ms "
                "| well under 1 s |\n",
                files, page.size(), Median(page), *std::max_element(page.begin(), page.end()));
    std::printf(
        "| Every name through FindFirst/FindNext (%d listed) | %.1f ms, %.2f us a name | |\n",
        listed, whole, whole * 1000 / std::max(listed, 1));
    std::printf("| Peak resident memory | %ld KiB | |\n", usage.ru_maxrss);
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
    return listed == files ? 0 : 1;
}
