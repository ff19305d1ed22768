// Shared by the file tests: drive C: in a fresh temporary folder, host file helpers, and a
// forked child for the cases that change process limits or need a second program.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/dosfile.h"
#include "platform/headless.h"

namespace fs = std::filesystem;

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
        SetLockWaitMs(5000);
        std::error_code ec;
        fs::permissions(base, fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(base, ec);
    }

    void Put(const fs::path& name, const std::string& bytes) {
        std::ofstream(drive / name, std::ios::binary) << bytes;
    }
    std::string Get(const fs::path& name) {
        std::ifstream in(drive / name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
};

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
