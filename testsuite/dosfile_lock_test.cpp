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
    EXPECT_LT(MsSince(t0), 3000) << "it waited far past the bound it was given";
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
    Holder holder("PLOXE.SCR", "H", 200);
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

// A log kept open for long (FileResetShared) is locked only between FileLockWithin and
// FileUnlock: another open's lock is refused in between and had before and after.
TEST_F(FileLocks, ASharedFileIsLockedOnlyBetweenItsLockAndItsUnlock) {
    Put("PLOXE.ANS", "");
    DosFile kept{}, other{};
    FileAssign(kept, "PLOXE.ANS");
    FileResetShared(kept, 1);
    FileAssign(other, "PLOXE.ANS");
    FileResetShared(other, 1);
    ASSERT_EQ(IoResult(), 0);
    auto otherLocks = [&] {
        bool had = FileLockWithin(other, 0);
        if (had) FileUnlock(other);
        return had;
    };
    EXPECT_TRUE(otherLocks()) << "a shared open takes no lock";
    ASSERT_TRUE(FileLockWithin(kept, 0));
    EXPECT_FALSE(otherLocks());
    FileUnlock(kept);
    EXPECT_TRUE(otherLocks()) << "let go of by the unlock, the file still open";
    EXPECT_TRUE(kept.open);
    FileClose(kept);
    FileClose(other);
    EXPECT_EQ(IoResult(), 0);
}

// A kernel without open-file-description locks refuses them as an unknown command: the classic
// lock is tried then, and when that is refused too the open is access denied at once.
TEST_F(FileLocks, WithoutOpenFileLocksTheClassicLockIsTriedOnce) {
    Put("PLOXE.SCR", "");
    static int tries;
    // In a child: the kind of lock chosen stays for the rest of its process.
    int rc = InChild([] {
        tries = 0;
        FailHostCall(HostFn::FcntlLock, EINVAL, 1, true);
        SetHostCallHook([](HostCall call) {
            if (call == HostCall::Lock && ++tries > 2) InjectHostFault(HostCall::List, 0, 0);
        });
        DosFile f{};
        return int(OpenFile(f, "PLOXE.SCR", 1, FileMode::ReadWrite)) * 10 + tries;
    });
    EXPECT_EQ(rc, 52) << "code 5 after two tries";
}
