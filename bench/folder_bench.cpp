// The Open dialog in a big folder: how long the first page of names takes to list in a
// folder of 100,000 test files, through the real dialog on the headless backend, and a whole
// search through every name, against the floor: the folder's own read (getdents64 of the same
// folder) and one look (fstatat) at each name, measured in the same run. Prints a small table;
// never part of the test suite.
// Usage: keldrix_folder_bench [FILES]
#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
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

constexpr int Runs = 5;

// The folder read as a listing reads it: open, getdents64 to the end, close; the names.
std::vector<std::string> ReadFolder(const char* folder) {
    std::vector<std::string> names;
    int fd = open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    alignas(dirent64) char block[32768];
    for (ssize_t n; fd >= 0 && (n = getdents64(fd, block, sizeof block)) > 0;) {
        for (ssize_t at = 0; at < n;) {
            const auto* e = reinterpret_cast<const dirent64*>(block + at);
            at += e->d_reclen;
            names.emplace_back(e->d_name);
        }
    }
    if (fd >= 0) close(fd);
    return names;
}

// One look at every name in the folder, as a search gives each file's size and date.
void LookAtEach(const char* folder, const std::vector<std::string>& names) {
    int fd = open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    struct stat st;
    for (const std::string& name : names) fstatat(fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW);
    close(fd);
}

// A whole search; the number of names it listed.
int SearchAll() {
    int listed = 0;
    for (uint8_t rc = DosFindFirst("*.TST", 0); rc == 0; rc = DosFindNext()) listed++;
    return listed;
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
    std::vector<double> search, read, look;
    for (int run = 0; run < Runs; run++) {
        auto t0 = Clock::now();
        listed = SearchAll();
        search.push_back(MsSince(t0));
        t0 = Clock::now();
        std::vector<std::string> names = ReadFolder(folder.c_str());
        read.push_back(MsSince(t0));
        t0 = Clock::now();
        LookAtEach(folder.c_str(), names);
        look.push_back(MsSince(t0));
    }
    double perName = 1000.0 / std::max(listed, 1);

    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("| Measure | Result | Goal |\n|---|---|---|\n");
    std::printf("| First page of the Open dialog, %d files, median / worst of %zu | %.1f / %.1f ms "
                "| well under 1 s |\n",
                files, page.size(), Median(page), *std::max_element(page.begin(), page.end()));
    std::printf("| Every name through FindFirst/FindNext (%d listed), median of %d | %.1f ms, "
                "%.2f us a name | at most 1 us a name |\n",
                listed, Runs, Median(search), Median(search) * perName);
    std::printf(
        "| The folder's own read (getdents64), median of %d | %.1f ms, %.2f us a name | |\n", Runs,
        Median(read), Median(read) * perName);
    std::printf("| The search against the folder's read | %.1fx | at most 2x |\n",
                Median(search) / Median(read));
    std::printf("| One look (fstatat) at every name, median of %d | %.1f ms, %.2f us a name | |\n",
                Runs, Median(look), Median(look) * perName);
    std::printf("| Peak resident memory | %ld KiB | |\n", usage.ru_maxrss);
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
    return listed == files ? 0 : 1;
}
