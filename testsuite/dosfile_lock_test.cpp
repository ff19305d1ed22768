// The write lock of record files: a second writer waits a bounded time, readers never wait,
// and the lock goes with the close, a failed write and the death of its process.
#include <sys/wait.h>

#include <cerrno>
#include <chrono>
#include <csignal>

#include "dosfile_helpers.h"

namespace {
using Clock = std::chrono::steady_clock;

long MsSince(Clock::time_point t0) {
    return long(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t0).count());
}

// Another program that holds a file open for writing: until Release, or for holdMs.
class Holder {
  public:
    Holder(const char* name, int holdMs = -1) {
        int up[2], down[2];
        if (pipe(up) != 0 || pipe(down) != 0) return;
        pid = fork();
        if (pid == 0) {
            close(up[0]);
            close(down[1]);
            DosFile f{};
            char code = char(OpenFile(f, name, 1, FileMode::ReadWrite));
            FileWrite(f, "H");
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
    char openCode = -1;

  private:
    pid_t pid = 0;
    int release = -1;
};
} // namespace

using FileLocks = DriveTest;

TEST_F(FileLocks, SecondWriterWaitsTheBoundThenGetsAccessDenied) {
    Put("PLOXE.SCR", "");
    Holder holder("PLOXE.SCR");
    ASSERT_EQ(holder.openCode, 0);
    SetLockWaitMs(300);
    DosFile f{};
    auto t0 = Clock::now();
    EXPECT_EQ(OpenFile(f, "PLOXE.SCR", 1, FileMode::ReadWrite), 5);
    EXPECT_GE(MsSince(t0), 300) << "it gave up before the bound";
    EXPECT_FALSE(f.open);

    // A reader is not blocked by the writer, and sees what the writer wrote.
    SetLockWaitMs(5000);
    t0 = Clock::now();
    ASSERT_EQ(OpenFile(f, "PLOXE.SCR", 1, FileMode::ReadOnly), 0);
    EXPECT_LT(MsSince(t0), 1000);
    char c = 0;
    FileRead(f, &c);
    EXPECT_EQ(c, 'H');
    FileClose(f);
    EXPECT_EQ(IoResult(), 0);

    EXPECT_EQ(holder.Release(), 0);
    SetLockWaitMs(0);
    EXPECT_EQ(OpenFile(f, "PLOXE.SCR", 1, FileMode::ReadWrite), 0);
    FileClose(f);
}

TEST_F(FileLocks, WriterWaitingWithinTheBoundGetsTheLock) {
    Put("PLOXE.SCR", "");
    Holder holder("PLOXE.SCR", 200);
    ASSERT_EQ(holder.openCode, 0);
    DosFile f{};
    EXPECT_EQ(OpenFile(f, "PLOXE.SCR", 1, FileMode::ReadWrite), 0);
    FileSeek(f, FileSizeBytes(f));
    FileWrite(f, "2");
    FileClose(f);
    EXPECT_EQ(IoResult(), 0);
    EXPECT_EQ(holder.Release(), 0);
    EXPECT_EQ(Get("PLOXE.SCR"), "H2");
}

TEST_F(FileLocks, LockGoesWithCloseFailedWriteAndDeathOfItsProcess) {
    Put("PLOXE.SCR", "");
    SetLockWaitMs(0);
    DosFile first{}, second{};
    // Within one program, too, a second open for writing is refused while the first holds.
    ASSERT_EQ(OpenFile(first, "PLOXE.SCR", 1, FileMode::ReadWrite), 0);
    EXPECT_EQ(OpenFile(second, "PLOXE.SCR", 1, FileMode::ReadWrite), 5);
    FileClose(first);
    ASSERT_EQ(OpenFile(second, "PLOXE.SCR", 1, FileMode::ReadWrite), 0);

    // A failed write, then the close that a failed step ends with.
    InjectHostFault(HostCall::Write, ENOSPC);
    FileWrite(second, "x");
    EXPECT_EQ(IoResult(), 101);
    FileClose(second);
    EXPECT_EQ(IoResult(), 0);
    ASSERT_EQ(OpenFile(first, "PLOXE.SCR", 1, FileMode::ReadWrite), 0);

    // A close while an earlier code is still pending lets go all the same.
    char c;
    FileRead(first, &c);
    FileClose(first);
    EXPECT_EQ(IoResult(), 100);
    ASSERT_EQ(OpenFile(first, "PLOXE.SCR", 1, FileMode::ReadWrite), 0);
    FileClose(first);

    // A program killed while it holds the lock.
    int rc = InChild([] {
        DosFile f{};
        if (OpenFile(f, "PLOXE.SCR", 1, FileMode::ReadWrite) == 0) raise(SIGKILL);
        return 1;
    });
    EXPECT_EQ(rc, 128 + SIGKILL);
    EXPECT_EQ(OpenFile(first, "PLOXE.SCR", 1, FileMode::ReadWrite), 0);
    FileClose(first);

    // A lock that cannot be had at all (a file system without locks) is access denied.
    InjectHostFault(HostCall::Lock, ENOLCK);
    EXPECT_EQ(OpenFile(first, "PLOXE.SCR", 1, FileMode::ReadWrite), 5);
}
