// DOS record files and directory search over the host folder that is drive C:.
#include "platform/dosfile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

#include "platform/dosname.h"
#include "platform/machine.h"

static uint16_t Pending;
constexpr uint32_t DefaultLockWaitMs = 5000;
static uint32_t LockWait = DefaultLockWaitMs;

// ---- Faults on demand ---------------------------------------------------------------------

static struct {
    HostCall call;
    int err;
    int count;
} Fault;

static HostCallHook Hook;

void InjectHostFault(HostCall call, int err, int count) {
    Fault = {call, err, count};
}

void SetHostCallHook(HostCallHook hook) {
    Hook = hook;
}

// Runs the hook; true (with errno set) when this call is to fail instead of running.
static bool Injected(HostCall call) {
    if (Hook) Hook(call);
    if (Fault.count <= 0 || Fault.call != call) return false;
    Fault.count--;
    errno = Fault.err;
    return true;
}

void SetLockWaitMs(uint32_t ms) {
    LockWait = ms;
}
uint32_t LockWaitMs() {
    return LockWait;
}

// ---- Host errors to DOS codes -------------------------------------------------------------

enum class Op : uint8_t { List, Open, Read, Write, Other };

static uint16_t Critical(uint8_t di, uint16_t code) {
    RaiseCriticalError(di); // what the handler answers changes nothing: the request failed
    return code;
}

static uint16_t DosCode(Op op, int err) {
    switch (err) {
    case EROFS:
        return Critical(0x00, 19);
    case ENXIO:
    case ENODEV:
    case ENOMEDIUM:
    case ESTALE:
    case ETIMEDOUT:
    case EHOSTDOWN:
    case ENOTCONN:
        return Critical(0x02, 21);
    case EIO:
        if (op == Op::Read) return Critical(0x0B, 30);
        if (op == Op::Write) return Critical(0x0A, 29);
        return Critical(0x0C, 31);
    case ENOSPC:
    case EFBIG:
    case EDQUOT:
        return 101;
    case EMFILE:
    case ENFILE:
        return 4;
    case EACCES:
    case EPERM:
        return 5;
    case ENOENT:
        return op == Op::List ? 3 : 2;
    case ENOTDIR:
    case ELOOP:
    case ENAMETOOLONG:
        return 3;
    default:
        break;
    }
    switch (op) {
    case Op::Read:
        return 100;
    case Op::Write:
        return 101;
    case Op::List:
        return 3;
    default:
        return 5;
    }
}

static void Fail(Op op, int err) {
    uint16_t code = DosCode(op, err);
    if (Pending == 0) Pending = code;
}

// ---- The drive's entries ------------------------------------------------------------------

struct DriveEntry {
    char name[DosNameSize];
    std::string host;
};

static std::string HostPath(const std::string& host) {
    return std::string(Pc.rootDir) + "/" + host;
}

static bool IsRegularFile(int dirFd, const dirent* e) {
    if (e->d_type == DT_REG) return true;
    if (e->d_type != DT_LNK && e->d_type != DT_UNKNOWN) return false;
    struct stat st;
    return fstatat(dirFd, e->d_name, &st, 0) == 0 && S_ISREG(st.st_mode);
}

// The drive in name order, one entry per DOS name; 0 or the DOS code of the failure.
static uint16_t ReadDrive(std::vector<DriveEntry>& entries) {
    DIR* dir = Injected(HostCall::List) ? nullptr : opendir(Pc.rootDir);
    if (!dir) return DosCode(Op::List, errno);
    for (;;) {
        errno = 0;
        const dirent* e = readdir(dir);
        if (!e) break;
        DriveEntry entry;
        if (!HostNameToDos(e->d_name, entry.name) || !IsRegularFile(dirfd(dir), e)) continue;
        entry.host = e->d_name;
        entries.push_back(entry);
    }
    int err = errno;
    closedir(dir);
    if (err) return DosCode(Op::List, err);
    std::sort(entries.begin(), entries.end(), [](const DriveEntry& a, const DriveEntry& b) {
        int c = std::strcmp(a.name, b.name);
        return c != 0 ? c < 0 : a.host < b.host;
    });
    auto same = [](const DriveEntry& a, const DriveEntry& b) {
        return !std::strcmp(a.name, b.name);
    };
    entries.erase(std::unique(entries.begin(), entries.end(), same), entries.end());
    return 0;
}

// ---- Opening ------------------------------------------------------------------------------

// Waits up to LockWait for an exclusive lock on the whole file. Open-file-description locks
// conflict with every other open of the file, this program's own included, and stay put when
// some other descriptor of the file is closed; kernels without them get classic locks.
static uint16_t LockHostFile(int fd) {
    static bool classicLocks = false;
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(LockWait);
    for (;;) {
        int cmd = classicLocks ? F_SETLK : F_OFD_SETLK;
        if (!Injected(HostCall::Lock) && fcntl(fd, cmd, &lock) == 0) return 0;
        if (errno == EINVAL && !classicLocks) {
            classicLocks = true;
            continue;
        }
        if (errno != EAGAIN && errno != EACCES && errno != EINTR) return 5; // cannot lock here
        auto now = std::chrono::steady_clock::now();
        if (now >= deadline) return 5;
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(
            deadline - now, std::chrono::milliseconds(5)));
    }
}

// Opens the host file of a drive entry; 0 and the descriptor, or the DOS code.
static uint16_t OpenHostFile(const DriveEntry& entry, FileMode mode, int& fd) {
    int flags = (mode == FileMode::ReadWrite ? O_RDWR : O_RDONLY) | O_CLOEXEC | O_NOCTTY;
    // Non-blocking, so that a FIFO swapped in under the name cannot hang the open.
    fd = Injected(HostCall::Open) ? -1 : open(HostPath(entry.host).c_str(), flags | O_NONBLOCK);
    if (fd < 0) return DosCode(Op::Open, errno);
    struct stat st;
    uint16_t code = 0;
    if (fstat(fd, &st) != 0)
        code = DosCode(Op::Open, errno);
    else if (!S_ISREG(st.st_mode))
        code = 2;
    else if (mode == FileMode::ReadWrite && (st.st_mode & 0222) == 0)
        code = 5; // read-only
    else if (fcntl(fd, F_SETFL, 0) != 0)
        code = DosCode(Op::Open, errno); // blocking again
    else if (mode == FileMode::ReadWrite)
        code = LockHostFile(fd);
    if (code != 0) {
        close(fd);
        fd = -1;
    }
    return code;
}

// Lets go of the host file; its lock goes with the descriptor.
static void CloseHostFile(DosFile& f) {
    uint16_t code = 0;
    // EINVAL and EROFS from fsync mean the file system has nothing to sync.
    if (f.written && (Injected(HostCall::Flush) || fsync(f.fd) != 0)) {
        if (errno != EINVAL && errno != EROFS) code = DosCode(Op::Write, errno);
    }
    bool closed = close(f.fd) == 0 || errno == EINTR; // Linux frees the descriptor either way
    if (Injected(HostCall::Close)) closed = false;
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

void FileReset(DosFile& f, uint16_t recSize, FileMode mode) {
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
    std::vector<DriveEntry> entries;
    uint16_t code = ReadDrive(entries);
    if (code == 0) {
        auto it = std::find_if(entries.begin(), entries.end(),
                               [&](const DriveEntry& e) { return !std::strcmp(e.name, f.name); });
        code = it == entries.end() ? 2 : OpenHostFile(*it, mode, f.fd);
    }
    if (code != 0) {
        Pending = code;
        return;
    }
    f.open = true;
    f.written = false;
    f.mode = mode;
    f.recSize = recSize;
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
    auto* p = static_cast<uint8_t*>(record);
    size_t done = 0;
    while (done < f.recSize) {
        ssize_t n = Injected(HostCall::Read) ? -1 : read(f.fd, p + done, f.recSize - done);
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
    if (f.mode != FileMode::ReadWrite) {
        Pending = 5;
        return;
    }
    // DOS positions and lengths are 32-bit: a record that would end past what they reach is
    // refused whole, as on a full disk, so that nothing is written where it cannot be found.
    off_t at = lseek(f.fd, 0, SEEK_CUR);
    if (at < 0) return Fail(Op::Other, errno);
    if (at + off_t(f.recSize) > off_t(UINT32_MAX)) {
        Pending = 101;
        return;
    }
    auto* p = static_cast<const uint8_t*>(record);
    size_t done = 0;
    while (done < f.recSize) {
        ssize_t n = Injected(HostCall::Write) ? -1 : write(f.fd, p + done, f.recSize - done);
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
    if (lseek(f.fd, off_t(recordNo) * f.recSize, SEEK_SET) < 0) Fail(Op::Other, errno);
}

static uint32_t Clamp32(off_t v) {
    return v < 0 ? 0 : v > off_t(UINT32_MAX) ? UINT32_MAX : uint32_t(v);
}

uint32_t FileSizeBytes(DosFile& f) {
    if (!Usable(f)) return 0;
    struct stat st;
    if (fstat(f.fd, &st) == 0) return Clamp32(st.st_size);
    Fail(Op::Other, errno);
    return 0;
}

uint32_t FilePosBytes(DosFile& f) {
    if (!Usable(f)) return 0;
    off_t pos = lseek(f.fd, 0, SEEK_CUR);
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

// ---- Directory search ---------------------------------------------------------------------

constexpr int DtaSize = 43;
constexpr int DtaDrive = 0, DtaTemplate = 1, DtaMask = 12, DtaNext = 13;
constexpr int DtaAttr = 21, DtaTime = 22, DtaDate = 24, DtaFileSize = 26, DtaName = 30;
constexpr uint8_t DriveC = 3; // drive numbers count from 1 for A:

static uint8_t OwnDta[DtaSize];
static uint8_t* Dta = OwnDta;

void DosSetDta(uint8_t* dta) {
    Dta = dta ? dta : OwnDta;
}

static void Put16(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
static uint16_t Get16(const uint8_t* p) {
    return uint16_t(p[0] | p[1] << 8);
}

// DOS packed time and date of a host time; times outside 1980 to 2107 are clamped.
static void PackTime(time_t t, uint16_t& dosTime, uint16_t& dosDate) {
    std::tm tm{};
    localtime_r(&t, &tm);
    int year = tm.tm_year + 1900;
    if (year < 1980) tm = std::tm{0, 0, 0, 1, 0, 80, 0, 0, 0, 0, nullptr};
    if (year > 2107) tm = std::tm{58, 59, 23, 31, 11, 207, 0, 0, 0, 0, nullptr};
    dosTime = uint16_t(tm.tm_hour << 11 | tm.tm_min << 5 | tm.tm_sec / 2);
    dosDate = uint16_t((tm.tm_year - 80) << 9 | (tm.tm_mon + 1) << 5 | tm.tm_mday);
}

// Fills the found part of the search record; false when the file has gone meanwhile.
static bool FillFound(const DriveEntry& entry) {
    struct stat st;
    if (stat(HostPath(entry.host).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    uint16_t time, date;
    PackTime(st.st_mtime, time, date);
    uint32_t size = Clamp32(st.st_size);
    Dta[DtaAttr] = uint8_t(0x20 | ((st.st_mode & 0222) == 0 ? 0x01 : 0)); // archive, read-only
    Put16(Dta + DtaTime, time);
    Put16(Dta + DtaDate, date);
    Put16(Dta + DtaFileSize, size & 0xFFFF);
    Put16(Dta + DtaFileSize + 2, size >> 16);
    std::memset(Dta + DtaName, 0, DtaSize - DtaName);
    std::memcpy(Dta + DtaName, entry.name, std::strlen(entry.name));
    return true;
}

uint8_t DosFindFirst(const char* pattern, uint16_t attrMask) {
    char tmpl[DosTemplateSize];
    std::memset(Dta, 0, DtaName);
    uint8_t code = ParseDosPattern(pattern, tmpl);
    if (code != 0) return code;
    Dta[DtaDrive] = DriveC;
    std::memcpy(Dta + DtaTemplate, tmpl, DosTemplateSize);
    Dta[DtaMask] = uint8_t(attrMask); // the drive holds ordinary files only: no mask adds any
    Put16(Dta + DtaNext, 0);
    return DosFindNext();
}

uint8_t DosFindNext() {
    if (Dta[DtaDrive] != DriveC) return 18;
    std::vector<DriveEntry> entries;
    if (uint16_t code = ReadDrive(entries)) return uint8_t(code);
    size_t end = std::min<size_t>(entries.size(), UINT16_MAX);
    for (size_t i = Get16(Dta + DtaNext); i < end; i++) {
        if (!MatchesTemplate(reinterpret_cast<const char*>(Dta + DtaTemplate), entries[i].name))
            continue;
        if (!FillFound(entries[i])) continue;
        Put16(Dta + DtaNext, uint32_t(i + 1));
        return 0;
    }
    Put16(Dta + DtaNext, uint32_t(end));
    return 18;
}

void ResetDosServices() {
    Pending = 0;
    LockWait = DefaultLockWaitMs;
    Fault = {};
    Hook = nullptr;
    DosSetDta(nullptr);
}
