// DOS record files over the host folder that is drive C:, and their result codes.
#include "platform/dosfile.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <vector>

#include "formats/dosname.h"
#include "platform/dosinternal.h"
#include "platform/hostfs.h"
#include "platform/machine.h"

static uint16_t Pending;
constexpr uint32_t DefaultLockWaitMs = 5000;
static uint32_t LockWait = DefaultLockWaitMs;

void SetLockWaitMs(uint32_t ms) {
    LockWait = ms;
}
uint32_t LockWaitMs() {
    return LockWait;
}

static void Fail(Op op, int err) {
    uint16_t code = DosCode(op, err);
    if (Pending == 0) Pending = code;
}

// ---- Opening ------------------------------------------------------------------------------

// Opens the host file of a drive entry; 0 and the descriptor, or the DOS code.
static bool Writes(FileMode mode) {
    return mode != FileMode::ReadOnly;
}

// A shared file is opened for writing only, and without its lock.
static uint16_t OpenHostFile(int rootFd, const DriveEntry& entry, FileMode mode, int& fd,
                             bool shared) {
    int access = shared || mode == FileMode::WriteOnly ? O_WRONLY
                 : mode == FileMode::ReadWrite         ? O_RDWR
                                                       : O_RDONLY;
    int flags = access | O_NOCTTY;
    // Non-blocking, so that a FIFO swapped in under the name cannot hang the open.
    fd = OpenBeneath(rootFd, entry.host, flags | O_NONBLOCK);
    // A folder put in the file's place, or a link that now ends at one, is no file of the
    // drive: not found, as a folder is when the listing meets it.
    if (fd < 0) return errno == EISDIR ? 2 : DosCode(Op::Open, errno);
    struct stat st;
    uint16_t code = 0;
    if (Host.fstat(fd, &st) != 0)
        code = DosCode(Op::Open, errno);
    else if (!S_ISREG(st.st_mode))
        code = 2;
    else if (Writes(mode) && (st.st_mode & 0222) == 0)
        code = 5; // read-only
    else if (Host.fcntl(fd, F_SETFL, 0) != 0)
        code = DosCode(Op::Open, errno); // blocking again
    else if (Writes(mode) && !shared && !LockHostFile(fd, LockWait))
        code = 5;
    if (code != 0) {
        Host.close(fd);
        fd = -1;
    }
    return code;
}

// Lets go of the host file; its lock goes with the descriptor.
static void CloseHostFile(DosFile& f) {
    uint16_t code = 0;
    // EINVAL and EROFS from fsync mean the file system has nothing to sync.
    if (f.written && !f.shared && Host.fsync(f.fd) != 0) {
        if (errno != EINVAL && errno != EROFS) code = DosCode(Op::Write, errno);
    }
    bool closed = Host.close(f.fd) == 0 || errno == EINTR; // Linux frees the descriptor either way
    if (!closed && code == 0) code = DosCode(Op::Write, errno);
    f.open = f.written = false;
    f.fd = -1;
    if (code != 0 && Pending == 0) Pending = code;
}

void FileAssign(DosFile& f, const char* name) {
    if (f.open) CloseHostFile(f);
    f = DosFile{};
    f.fd = -1;
    f.named = true;
    f.nameCode = ParseDosName(name, f.name);
    if (f.nameCode != 0) f.name[0] = 0;
}

// Opens the drive entry of name; 0 and the descriptor, or the DOS code.
static uint16_t OpenDriveFile(const char* name, FileMode mode, int& fd, bool shared) {
    HostFd root = OpenRoot();
    std::vector<DriveEntry> entries;
    if (root.get() < 0 || !ReadDrive(root.get(), entries)) return DosCode(Op::List, errno);
    auto it = std::find_if(entries.begin(), entries.end(),
                           [&](const DriveEntry& e) { return !std::strcmp(e.name, name); });
    return it == entries.end() ? 2 : OpenHostFile(root.get(), *it, mode, fd, shared);
}

static void OpenNamed(DosFile& f, uint16_t recSize, FileMode mode, bool shared) {
    if (Pending) return;
    if (!f.named) {
        Pending = 102;
        return;
    }
    if (f.open) CloseHostFile(f); // reopening, as the run-time library does
    if (f.nameCode != 0) {
        Pending = f.nameCode;
        return;
    }
    if (uint16_t code = OpenDriveFile(f.name, mode, f.fd, shared)) {
        Pending = code;
        return;
    }
    f.open = true;
    f.written = false;
    f.mode = mode;
    f.recSize = recSize;
    f.shared = shared;
}

void FileReset(DosFile& f, uint16_t recSize, FileMode mode) {
    OpenNamed(f, recSize, mode, false);
}

void FileResetShared(DosFile& f, uint16_t recSize) {
    OpenNamed(f, recSize, FileMode::WriteOnly, true);
}

bool FileLockWithin(DosFile& f, uint32_t waitMs) {
    return f.open && Pending == 0 && LockHostFile(f.fd, waitMs);
}

void FileUnlock(DosFile& f) {
    if (f.open) UnlockHostFile(f.fd);
}

// ---- Records ------------------------------------------------------------------------------

static bool Usable(const DosFile& f) {
    if (Pending) return false;
    if (!f.named)
        Pending = 102;
    else if (!f.open)
        Pending = 103;
    return Pending == 0;
}

void FileRead(DosFile& f, void* record) {
    if (!Usable(f)) return;
    if (f.mode == FileMode::WriteOnly) {
        Pending = 5;
        return;
    }
    auto* p = static_cast<uint8_t*>(record);
    size_t done = 0;
    while (done < f.recSize) {
        ssize_t n = Host.read(f.fd, p + done, f.recSize - done);
        if (n > 0)
            done += size_t(n);
        else if (n == 0)
            break;
        else if (errno != EINTR)
            return Fail(Op::Read, errno);
    }
    if (done < f.recSize) Pending = 100;
}

void FileWrite(DosFile& f, const void* record) {
    if (!Usable(f)) return;
    if (!Writes(f.mode)) {
        Pending = 5;
        return;
    }
    // DOS positions and lengths are 32-bit: a record that would end past what they reach is
    // refused whole, as on a full disk, so that nothing is written where it cannot be found.
    off_t at = Host.lseek(f.fd, 0, SEEK_CUR);
    if (at < 0) return Fail(Op::Other, errno);
    if (at + off_t(f.recSize) > off_t(UINT32_MAX)) {
        Pending = 101;
        return;
    }
    auto* p = static_cast<const uint8_t*>(record);
    size_t done = 0;
    while (done < f.recSize) {
        ssize_t n = Host.write(f.fd, p + done, f.recSize - done);
        if (n > 0) {
            done += size_t(n);
            f.written = true;
        } else if (n == 0) {
            break;
        } else if (errno != EINTR) {
            return Fail(Op::Write, errno);
        }
    }
    if (done < f.recSize) Pending = 101;
}

void FileSeek(DosFile& f, uint32_t recordNo) {
    if (!Usable(f)) return;
    if (Host.lseek(f.fd, off_t(recordNo) * f.recSize, SEEK_SET) < 0) Fail(Op::Other, errno);
}

uint32_t FileSizeBytes(DosFile& f) {
    if (!Usable(f)) return 0;
    struct stat st;
    if (Host.fstat(f.fd, &st) == 0) return Clamp32(st.st_size);
    Fail(Op::Other, errno);
    return 0;
}

uint32_t FilePosBytes(DosFile& f) {
    if (!Usable(f)) return 0;
    off_t pos = Host.lseek(f.fd, 0, SEEK_CUR);
    if (pos >= 0) return Clamp32(pos);
    Fail(Op::Other, errno);
    return 0;
}

void FileClose(DosFile& f) {
    if (f.open) return CloseHostFile(f);
    if (Pending == 0) Pending = f.named ? 103 : 102;
}

uint16_t IoResult() {
    uint16_t c = Pending;
    Pending = 0;
    return c;
}

void ResetDosServices() {
    Pending = 0;
    LockWait = DefaultLockWaitMs;
    ResetHostCalls();
    ResetDosSearch();
}
