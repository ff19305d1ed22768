// Shared by the file tests: drive C: in a fresh temporary folder, host file helpers, and a
// forked child for the cases that change process limits or need a second program.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "platform/dosfile.h"
#include "platform/headless.h"
#include "platform/hostseam.h"

namespace fs = std::filesystem;

// The threads this process runs now. A thread just joined may be listed a moment longer, until
// the kernel has reaped it: with atMost, waits (2 s at most) until no more than that are listed.
inline long ThreadsOfThisProcess(long atMost = LONG_MAX) {
    for (int waited = 0;; waited++) {
        long n = std::distance(fs::directory_iterator("/proc/self/task"), fs::directory_iterator{});
        if (n <= atMost || waited >= 2000) return n;
        usleep(1000);
    }
}

// A temporary folder holding drive/, the root of drive C:; the folder above it is off the drive.
class DriveTest : public ::testing::Test {
  protected:
    fs::path base, drive;
    HeadlessBackend backend;

    void SetUp() override {
        std::string tmpl = (fs::temp_directory_path() / "keldrix-XXXXXX").string();
        ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
        base = tmpl;
        drive = base / "drive";
        fs::create_directory(drive);
        PowerOn(backend, drive.c_str());
        IoResult();
    }
    void TearDown() override {
        InjectHostFault(HostCall::List, 0, 0);
        SetHostCallHook(nullptr);
        SetLockWaitMs(5000);
        std::error_code ec;
        fs::permissions(base, fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(base, ec);
    }

    void Put(const fs::path& name, const std::string& bytes) {
        std::ofstream(drive / name, std::ios::binary) << bytes;
    }
    // Empty files named by format (one %d conversion) for 0 to count - 1.
    void PutEmpty(const char* format, int count) {
        for (int i = 0; i < count; i++) {
            char name[32];
            std::snprintf(name, sizeof name, format, i);
            std::ofstream(drive / name, std::ios::binary);
            ASSERT_TRUE(fs::exists(drive / name)) << name;
        }
    }
    std::string Get(const fs::path& name) {
        std::ifstream in(drive / name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
};

// Calls of a search (from 1) that took looks at files, each with how many it took.
using Runs = std::vector<std::pair<size_t, long>>;

// The looks at files (fstatat) each call of a whole search of "*.TST" took, into the
// transfer area set; before the nth call (from 1), wait(n) microseconds pass.
template <class Wait> std::vector<long> LooksPerCall(Wait wait) {
    std::vector<long> looks;
    for (uint8_t rc = 0; rc == 0;) {
        AdvanceHostClock(uint32_t(wait(looks.size() + 1)));
        RecordHostCalls(true);
        rc = looks.empty() ? DosFindFirst("*.TST", 0) : DosFindNext();
        RecordHostCalls(false);
        const std::vector<HostCallMade>& calls = HostCallsMade();
        looks.push_back(long(std::count_if(calls.begin(), calls.end(),
                                           [](auto& c) { return c.fn == HostFn::Fstatat; })));
    }
    return looks;
}

inline Runs RunsOf(const std::vector<long>& looks) {
    Runs runs;
    for (size_t i = 0; i < looks.size(); i++)
        if (looks[i] > 0) runs.emplace_back(i + 1, looks[i]);
    return runs;
}

// Runs fn in a forked child; its return value becomes the child's exit code (128 + signal
// when it dies of one).
template <class Fn> int InChild(Fn fn) {
    pid_t pid = fork();
    if (pid == 0) _exit(fn());
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// A file bound and opened in one step; the result code of the open.
inline uint16_t OpenFile(DosFile& f, const char* name, uint16_t recSize, FileMode mode) {
    FileAssign(f, name);
    FileReset(f, recSize, mode);
    return IoResult();
}

// Another program that holds a file open for writing, with record appended to it: until
// Release, or for holdMs.
class Holder {
  public:
    explicit Holder(const char* name, const std::string& record = "H", int holdMs = -1) {
        int up[2], down[2];
        if (pipe(up) != 0 || pipe(down) != 0) return;
        pid = fork();
        if (pid == 0) {
            close(up[0]);
            close(down[1]);
            DosFile f{};
            char code = char(OpenFile(f, name, uint16_t(record.size()), FileMode::ReadWrite));
            FileSeek(f, FileSizeBytes(f) / uint32_t(record.size()));
            FileWrite(f, record.data());
            if (code == 0) code = char(IoResult());
            if (write(up[1], &code, 1) != 1) _exit(1);
            char c;
            if (holdMs >= 0)
                usleep(useconds_t(holdMs) * 1000);
            else if (read(down[0], &c, 1) < 0)
                _exit(1);
            FileClose(f);
            _exit(IoResult());
        }
        close(up[1]);
        close(down[0]);
        release = down[1];
        if (read(up[0], &openCode, 1) != 1) openCode = -1;
        close(up[0]);
    }
    Holder(const Holder&) = delete;
    Holder& operator=(const Holder&) = delete;
    ~Holder() { Release(); }
    // Lets go of the file and waits for the program to end; its exit code.
    int Release() {
        if (pid <= 0) return -1;
        close(release);
        int status = 0;
        waitpid(pid, &status, 0);
        pid = 0;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    char openCode = -1; // the code of its open and first write

  private:
    pid_t pid = 0;
    int release = -1;
};
