// DOS record files and directory search over the host folder that is drive C:.
#include "platform/dosfile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <ctime>
#include <deque>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "formats/dosname.h"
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

// ---- Host files beneath the root ---------------------------------------------------------

// A host descriptor, closed when it goes out of scope.
class HostFd {
  public:
    explicit HostFd(int fd = -1) : fd_(fd) {}
    HostFd(HostFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    HostFd& operator=(HostFd&& other) noexcept {
        if (this != &other) {
            if (fd_ >= 0) close(fd_);
            fd_ = std::exchange(other.fd_, -1);
        }
        return *this;
    }
    HostFd(const HostFd&) = delete;
    HostFd& operator=(const HostFd&) = delete;
    ~HostFd() {
        if (fd_ >= 0) close(fd_);
    }
    int get() const { return fd_; }
    int release() { return std::exchange(fd_, -1); }

  private:
    int fd_;
};

static HostFd OpenRoot() {
    return HostFd(open(Pc.rootDir, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

// A folder the walk below holds, with its identity.
struct HeldDir {
    HostFd fd;
    dev_t dev;
    ino_t ino;
};

static bool Hold(std::vector<HeldDir>& dirs, int fd) {
    struct stat st;
    if (fd < 0) return false;
    if (fstat(fd, &st) != 0) {
        int err = errno;
        close(fd);
        errno = err;
        return false;
    }
    dirs.push_back(HeldDir{HostFd(fd), st.st_dev, st.st_ino});
    return true;
}

constexpr int MaxLinks = 40; // the kernel's own bound on the links of one lookup

// Opens the host file host (one name, no slash) of the root folder with flags, following
// symbolic links only while they stay beneath the root: the descriptor, or -1 and errno, which
// is ENOENT for a link that leads out (the drive does not hold what it names) and EISDIR for one
// that ends at a folder.
//
// The walk is done here, not left to the kernel: every name is opened with O_NOFOLLOW relative
// to a folder descriptor already held, a link's target is read and walked name by name, and
// ".." steps back to the held folder above (or, above the first one held, opens that one's
// parent). The file is beneath the root when the folders the walk went down to it include the
// root, so a folder renamed or a link changed while the walk runs cannot lead it anywhere its
// names did not. An absolute target is walked from "/": a link to a file of the folder by its
// absolute path works like a relative one (the kernel's RESOLVE_BENEATH refuses every absolute
// link, and RESOLVE_IN_ROOT would read it as a path inside the folder).
static int OpenBeneath(int rootFd, const char* host, int flags) {
    std::vector<HeldDir> dirs;
    if (!Hold(dirs, fcntl(rootFd, F_DUPFD_CLOEXEC, 0))) return -1;
    const dev_t rootDev = dirs[0].dev;
    const ino_t rootIno = dirs[0].ino;
    std::deque<std::string> names{host};
    int links = 0;
    while (!names.empty()) {
        std::string name = std::move(names.front());
        names.pop_front();
        if (name.empty() || name == ".") continue;
        int dirFd = dirs.back().fd.get();
        if (name == "..") {
            if (dirs.size() > 1) {
                dirs.pop_back();
                continue;
            }
            int up = openat(dirFd, "..", O_PATH | O_DIRECTORY | O_CLOEXEC);
            if (up < 0) return -1;
            dirs.clear();
            if (!Hold(dirs, up)) return -1;
            continue;
        }
        bool last = names.empty();
        int fd = openat(dirFd, name.c_str(), (last ? flags : O_PATH) | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0 && errno != ELOOP) return -1; // ELOOP: the name is a link
        if (fd >= 0) {
            struct stat st;
            if (fstat(fd, &st) != 0) {
                close(fd);
                return -1;
            }
            if (S_ISLNK(st.st_mode)) {
                close(fd); // an O_PATH open gives the link itself
            } else if (!last) {
                if (!S_ISDIR(st.st_mode)) {
                    close(fd);
                    errno = ENOTDIR;
                    return -1;
                }
                dirs.push_back(HeldDir{HostFd(fd), st.st_dev, st.st_ino});
                continue;
            } else {
                for (const HeldDir& d : dirs) {
                    if (d.dev == rootDev && d.ino == rootIno) return fd;
                }
                close(fd);
                errno = ENOENT;
                return -1;
            }
        }
        // A link: the names of its target take its place.
        if (++links > MaxLinks) {
            errno = ELOOP;
            return -1;
        }
        char target[PATH_MAX];
        ssize_t n = readlinkat(dirFd, name.c_str(), target, sizeof target - 1);
        if (n < 0) {
            if (errno != EINVAL) return -1;
            names.push_front(name); // no longer a link: look at the name again
            continue;
        }
        target[n] = 0;
        std::vector<std::string> parts;
        for (const char* p = target; *p;) {
            const char* slash = std::strchr(p, '/');
            size_t len = slash ? size_t(slash - p) : std::strlen(p);
            parts.emplace_back(p, len);
            p += len;
            if (*p == '/') p++;
        }
        names.insert(names.begin(), parts.begin(), parts.end());
        if (target[0] == '/') {
            dirs.clear();
            if (!Hold(dirs, open("/", O_PATH | O_DIRECTORY | O_CLOEXEC))) return -1;
        }
    }
    errno = EISDIR; // the walk ended at a folder
    return -1;
}

// ---- The drive's entries ------------------------------------------------------------------

// A valid 8.3 host name is at most 12 characters, so an entry needs no storage of its own.
struct DriveEntry {
    char name[DosNameSize];
    char host[DosNameSize];
};

static bool IsRegularFile(int rootFd, const dirent* e) {
    if (e->d_type == DT_REG) return true;
    if (e->d_type != DT_LNK && e->d_type != DT_UNKNOWN) return false;
    HostFd fd(OpenBeneath(rootFd, e->d_name, O_PATH));
    struct stat st;
    return fd.get() >= 0 && fstat(fd.get(), &st) == 0 && S_ISREG(st.st_mode);
}

// The drive in name order, one entry per DOS name; 0 or the DOS code of the failure.
static uint16_t ReadDrive(int rootFd, std::vector<DriveEntry>& entries) {
    int listFd =
        Injected(HostCall::List) ? -1 : openat(rootFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* dir = listFd < 0 ? nullptr : fdopendir(listFd);
    if (!dir) {
        int err = errno;
        if (listFd >= 0) close(listFd);
        return DosCode(Op::List, err);
    }
    for (;;) {
        errno = 0;
        const dirent* e = readdir(dir);
        if (!e) break;
        DriveEntry entry;
        if (std::strlen(e->d_name) >= sizeof entry.host) continue;
        if (!HostNameToDos(e->d_name, entry.name) || !IsRegularFile(rootFd, e)) continue;
        std::strcpy(entry.host, e->d_name);
        entries.push_back(entry);
    }
    int err = errno;
    closedir(dir);
    if (err) return DosCode(Op::List, err);
    std::sort(entries.begin(), entries.end(), [](const DriveEntry& a, const DriveEntry& b) {
        int c = std::strcmp(a.name, b.name);
        return c != 0 ? c < 0 : std::strcmp(a.host, b.host) < 0;
    });
    auto same = [](const DriveEntry& a, const DriveEntry& b) {
        return !std::strcmp(a.name, b.name);
    };
    entries.erase(std::unique(entries.begin(), entries.end(), same), entries.end());
    return 0;
}

// The drive of a fresh root descriptor; 0 or the DOS code of the failure.
static uint16_t ReadDrive(HostFd& root, std::vector<DriveEntry>& entries) {
    root = OpenRoot();
    if (root.get() < 0) return DosCode(Op::List, errno);
    return ReadDrive(root.get(), entries);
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
static uint16_t OpenHostFile(int rootFd, const DriveEntry& entry, FileMode mode, int& fd) {
    int flags = (mode == FileMode::ReadWrite ? O_RDWR : O_RDONLY) | O_NOCTTY;
    // Non-blocking, so that a FIFO swapped in under the name cannot hang the open.
    fd = Injected(HostCall::Open) ? -1 : OpenBeneath(rootFd, entry.host, flags | O_NONBLOCK);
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
    HostFd root;
    uint16_t code = ReadDrive(root, entries);
    if (code == 0) {
        auto it = std::find_if(entries.begin(), entries.end(),
                               [&](const DriveEntry& e) { return !std::strcmp(e.name, f.name); });
        code = it == entries.end() ? 2 : OpenHostFile(root.get(), *it, mode, f.fd);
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
constexpr int DtaDrive = 0, DtaTemplate = 1, DtaMask = 12, DtaNext = 13, DtaSnapshot = 17;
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
static void Put32(uint8_t* p, uint32_t v) {
    Put16(p, v & 0xFFFF);
    Put16(p + 2, v >> 16);
}
static uint32_t Get32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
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
static bool FillFound(int rootFd, const DriveEntry& entry) {
    struct stat st;
    if (rootFd < 0 || fstatat(rootFd, entry.host, &st, AT_SYMLINK_NOFOLLOW) != 0) return false;
    if (S_ISLNK(st.st_mode)) { // the file a link leads to, if it stays beneath the root
        HostFd fd(OpenBeneath(rootFd, entry.host, O_PATH));
        if (fd.get() < 0 || fstat(fd.get(), &st) != 0) return false;
    }
    if (!S_ISREG(st.st_mode)) return false;
    uint16_t time, date;
    PackTime(st.st_mtime, time, date);
    uint32_t size = Clamp32(st.st_size);
    Dta[DtaAttr] = uint8_t(0x20 | ((st.st_mode & 0222) == 0 ? 0x01 : 0)); // archive, read-only
    Put16(Dta + DtaTime, time);
    Put16(Dta + DtaDate, date);
    Put32(Dta + DtaFileSize, size);
    std::memset(Dta + DtaName, 0, DtaSize - DtaName);
    std::memcpy(Dta + DtaName, entry.name, std::strlen(entry.name));
    return true;
}

// A search steps through a snapshot of its matches in name order, taken when it begins, so
// that a file added or removed while a listing pauses shifts nothing. The search record holds
// the snapshot's number; a few snapshots are kept, for searches that run side by side. One
// whose search has ended is let go of; a search whose snapshot has gone (more searches at once
// than are kept, or a copy of a record whose search ended) goes on in a fresh one from its
// index, as the drive then reads.
struct Snapshot {
    uint32_t number; // 0: free
    std::vector<DriveEntry> matches;
};
constexpr int SnapshotsKept = 4;
static Snapshot Snapshots[SnapshotsKept];
static uint32_t LastSnapshot;

// Takes the snapshot for the record's template; 0 or the DOS code of the failure.
static uint16_t TakeSnapshot(Snapshot*& taken) {
    std::vector<DriveEntry> entries;
    HostFd root;
    if (uint16_t code = ReadDrive(root, entries)) return code;
    const char* tmpl = reinterpret_cast<const char*>(Dta + DtaTemplate);
    auto unmatched = [&](const DriveEntry& e) { return !MatchesTemplate(tmpl, e.name); };
    entries.erase(std::remove_if(entries.begin(), entries.end(), unmatched), entries.end());
    entries.shrink_to_fit();
    if (++LastSnapshot == 0) LastSnapshot = 1;
    taken = &Snapshots[LastSnapshot % SnapshotsKept];
    *taken = Snapshot{LastSnapshot, std::move(entries)};
    Put32(Dta + DtaSnapshot, LastSnapshot);
    return 0;
}

uint8_t DosFindFirst(const char* pattern, uint16_t attrMask) {
    char tmpl[DosTemplateSize];
    std::memset(Dta, 0, DtaName);
    uint8_t code = ParseDosPattern(pattern, tmpl);
    if (code != 0) return code;
    std::memcpy(Dta + DtaTemplate, tmpl, DosTemplateSize);
    Snapshot* taken = nullptr;
    if (uint16_t failed = TakeSnapshot(taken)) {
        std::memset(Dta, 0, DtaName);
        return uint8_t(failed);
    }
    Dta[DtaDrive] = DriveC;
    Dta[DtaMask] = uint8_t(attrMask); // the drive holds ordinary files only: no mask adds any
    Put32(Dta + DtaNext, 0);
    return DosFindNext();
}

uint8_t DosFindNext() {
    if (Dta[DtaDrive] != DriveC) return 18;
    uint32_t number = Get32(Dta + DtaSnapshot);
    Snapshot* s = &Snapshots[number % SnapshotsKept];
    if (number == 0 || s->number != number) {
        if (uint16_t code = TakeSnapshot(s)) return uint8_t(code);
    }
    HostFd root = OpenRoot();
    for (size_t i = Get32(Dta + DtaNext); i < s->matches.size(); i++) {
        if (!FillFound(root.get(), s->matches[i])) continue;
        Put32(Dta + DtaNext, uint32_t(i + 1));
        return 0;
    }
    Put32(Dta + DtaNext, uint32_t(s->matches.size()));
    *s = Snapshot{};
    return 18;
}

void ResetDosServices() {
    Pending = 0;
    LockWait = DefaultLockWaitMs;
    Fault = {};
    Hook = nullptr;
    DosSetDta(nullptr);
    for (Snapshot& s : Snapshots) s = Snapshot{};
}
