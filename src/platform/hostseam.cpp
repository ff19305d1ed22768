// The test builds' host-call table: each row runs the hook of its kind, takes the armed fault
// if the call is the one it waits for, and otherwise calls the host's own function; then the
// call goes into the record. The search's looks come from several threads at once, so the
// fault, the record and the descriptors of files opened are kept under one lock.
#include "platform/hostseam.h"

#include <fcntl.h>

#include <cerrno>
#include <climits>
#include <mutex>
#include <set>
#include <utility>

namespace {

constexpr HostCall NoKind = HostCall(0xFF);

struct {
    bool byKind;
    HostCall kind;
    HostFn fn;
    int err;
    int skip;  // matching calls still to let through
    int times; // matching calls still to fail
} Fault;

HostCallHook Hook;
HostFn RowHooked = HostFn::Count;
void (*RowHook)();
std::mutex Lock; // Fault, Made, FileFds and AheadUs
int64_t AheadUs; // how far the monotonic clock has been put on
bool Recording;
std::vector<HostCallMade> Made;
std::set<int> FileFds; // the descriptors of files opened, whose close is of the Close kind

// Before a call: the hook of its kind; true, with errno set, when the fault takes this call.
bool Fails(HostFn fn, HostCall kind) {
    if (kind != NoKind && Hook) Hook(kind);
    if (fn == RowHooked && RowHook) RowHook();
    std::lock_guard<std::mutex> held(Lock);
    bool matches = Fault.byKind ? kind == Fault.kind : fn == Fault.fn;
    if (Fault.times <= 0 || !matches) return false;
    if (Fault.skip > 0) {
        Fault.skip--;
        return false;
    }
    Fault.times--;
    errno = Fault.err;
    return true;
}

template <class R> R Note(HostFn fn, int fd, R result, const char* path = nullptr) {
    if (!Recording) return result;
    int err = errno;
    std::lock_guard<std::mutex> held(Lock);
    Made.push_back(HostCallMade{fn, fd, long(result), path ? path : "", 0});
    errno = err;
    return result;
}

int Open(const char* path, int flags) {
    int fd = Fails(HostFn::Open, NoKind) ? -1 : HostRealCalls.open(path, flags);
    return Note(HostFn::Open, -1, fd, path);
}

int Openat(int dirFd, const char* path, int flags) {
    HostCall kind = (flags & O_PATH)        ? NoKind
                    : (flags & O_DIRECTORY) ? HostCall::List
                                            : HostCall::Open;
    int fd = Fails(HostFn::Openat, kind) ? -1 : HostRealCalls.openat(dirFd, path, flags);
    if (fd >= 0 && kind == HostCall::Open) {
        std::lock_guard<std::mutex> held(Lock);
        FileFds.insert(fd);
    }
    return Note(HostFn::Openat, dirFd, fd, path);
}

int Close(int fd) {
    HostCall kind = NoKind;
    {
        std::lock_guard<std::mutex> held(Lock);
        if (FileFds.erase(fd)) kind = HostCall::Close;
    }
    bool fails = Fails(HostFn::Close, kind);
    int err = errno;
    int r = HostRealCalls.close(fd); // closed even when it is to fail
    if (fails) {
        r = -1;
        errno = err;
    }
    return Note(HostFn::Close, fd, r);
}

ssize_t Read(int fd, void* buf, size_t size) {
    ssize_t n = Fails(HostFn::Read, HostCall::Read) ? -1 : HostRealCalls.read(fd, buf, size);
    return Note(HostFn::Read, fd, n);
}

ssize_t Write(int fd, const void* buf, size_t size) {
    ssize_t n = Fails(HostFn::Write, HostCall::Write) ? -1 : HostRealCalls.write(fd, buf, size);
    return Note(HostFn::Write, fd, n);
}

off_t Lseek(int fd, off_t offset, int whence) {
    off_t at = Fails(HostFn::Lseek, NoKind) ? -1 : HostRealCalls.lseek(fd, offset, whence);
    return Note(HostFn::Lseek, fd, at);
}

int Fstat(int fd, struct stat* st) {
    int r = Fails(HostFn::Fstat, NoKind) ? -1 : HostRealCalls.fstat(fd, st);
    return Note(HostFn::Fstat, fd, r);
}

int Fstatat(int dirFd, const char* path, struct stat* st, int flags) {
    int r = Fails(HostFn::Fstatat, NoKind) ? -1 : HostRealCalls.fstatat(dirFd, path, st, flags);
    return Note(HostFn::Fstatat, dirFd, r, path);
}

int Fsync(int fd) {
    int r = Fails(HostFn::Fsync, HostCall::Flush) ? -1 : HostRealCalls.fsync(fd);
    return Note(HostFn::Fsync, fd, r);
}

int Fcntl(int fd, int cmd, int arg) {
    int r = Fails(HostFn::Fcntl, NoKind) ? -1 : HostRealCalls.fcntl(fd, cmd, arg);
    return Note(HostFn::Fcntl, fd, r);
}

int FcntlLock(int fd, int cmd, struct flock* lock) {
    int r = Fails(HostFn::FcntlLock, HostCall::Lock) ? -1 : HostRealCalls.fcntlLock(fd, cmd, lock);
    return Note(HostFn::FcntlLock, fd, r);
}

ssize_t Readlinkat(int dirFd, const char* path, char* buf, size_t size) {
    ssize_t n =
        Fails(HostFn::Readlinkat, NoKind) ? -1 : HostRealCalls.readlinkat(dirFd, path, buf, size);
    return Note(HostFn::Readlinkat, dirFd, n, path);
}

ssize_t Getdents(int fd, void* buf, size_t size) {
    ssize_t n = Fails(HostFn::Getdents, NoKind) ? -1 : HostRealCalls.getdents(fd, buf, size);
    return Note(HostFn::Getdents, fd, n);
}

int Sigtimedwait(const sigset_t* set, siginfo_t* info, const timespec* timeout) {
    int r =
        Fails(HostFn::Sigtimedwait, NoKind) ? -1 : HostRealCalls.sigtimedwait(set, info, timeout);
    Note(HostFn::Sigtimedwait, -1, r);
    if (Recording) {
        uint64_t signals = 0;
        for (int sig = 1; sig <= 64; sig++)
            if (sigismember(set, sig) == 1) signals |= uint64_t(1) << (sig - 1);
        std::lock_guard<std::mutex> held(Lock);
        Made.back().signals = signals;
    }
    return r;
}

// The monotonic clock stands still but for AdvanceHostClock, so that what a search does does
// not hang on how fast the test runs; any other clock is the host's.
int ClockGettime(clockid_t clock, timespec* now) {
    int r = 0;
    if (Fails(HostFn::ClockGettime, NoKind)) {
        r = -1;
    } else if (clock != CLOCK_MONOTONIC) {
        r = HostRealCalls.clockGettime(clock, now);
    } else {
        std::lock_guard<std::mutex> held(Lock);
        *now = timespec{time_t(AheadUs / 1000000), long(AheadUs % 1000000 * 1000)};
    }
    return Note(HostFn::ClockGettime, -1, r);
}

// The thread rows return an error number and leave errno alone, as pthreads does.
int ThreadCreate(pthread_t* thread, void* (*run)(void*), void* arg) {
    int err = errno;
    int r = Fails(HostFn::ThreadCreate, NoKind) ? std::exchange(errno, err)
                                                : HostRealCalls.threadCreate(thread, run, arg);
    return Note(HostFn::ThreadCreate, -1, r);
}

// A join joins even when it is to fail, as a close lets go of its descriptor.
int ThreadJoin(pthread_t thread) {
    int err = errno;
    bool fails = Fails(HostFn::ThreadJoin, NoKind);
    int r = fails ? std::exchange(errno, err) : 0;
    int joined = HostRealCalls.threadJoin(thread);
    return Note(HostFn::ThreadJoin, -1, fails ? r : joined);
}

const HostCalls SeamCalls = {Open,         Openat,     Close,    Read,         Write,
                             Lseek,        Fstat,      Fstatat,  Fsync,        Fcntl,
                             FcntlLock,    Readlinkat, Getdents, Sigtimedwait, ClockGettime,
                             ThreadCreate, ThreadJoin};

} // namespace

const HostCalls& Host = SeamCalls;

void ResetHostCalls() {
    std::lock_guard<std::mutex> held(Lock);
    AheadUs = 0;
    Fault = {};
    Hook = nullptr;
    RowHooked = HostFn::Count;
    RowHook = nullptr;
    Recording = false;
    Made.clear();
}

void InjectHostFault(HostCall call, int err, int count) {
    std::lock_guard<std::mutex> held(Lock);
    Fault = {true, call, HostFn::Count, err, 0, count};
}

void FailHostCall(HostFn fn, int err, int nth, bool fromThenOn) {
    std::lock_guard<std::mutex> held(Lock);
    Fault = {false, NoKind, fn, err, nth - 1, fromThenOn ? INT_MAX : 1};
}

void SetHostCallHook(HostCallHook hook) {
    Hook = hook;
}

void SetHostFnHook(HostFn fn, void (*hook)()) {
    RowHooked = fn;
    RowHook = hook;
}

void RecordHostCalls(bool on) {
    std::lock_guard<std::mutex> held(Lock);
    if (on) Made.clear();
    Recording = on;
}

void AdvanceHostClock(uint32_t us) {
    std::lock_guard<std::mutex> held(Lock);
    AheadUs += us;
}

const std::vector<HostCallMade>& HostCallsMade() {
    return Made;
}

const char* HostFnName(HostFn fn) {
    static const char* const names[] = {
        "open",           "openat",      "close",      "read",         "write",
        "lseek",          "fstat",       "fstatat",    "fsync",        "fcntl",
        "fcntl lock",     "readlinkat",  "getdents64", "sigtimedwait", "clock_gettime",
        "pthread_create", "pthread_join"};
    static_assert(sizeof names / sizeof names[0] == size_t(HostFn::Count));
    return fn < HostFn::Count ? names[size_t(fn)] : "?";
}
