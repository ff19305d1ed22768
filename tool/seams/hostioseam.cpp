// The test builds' table of the tool's write calls: each row takes the armed fault if the call
// is the one it waits for, and otherwise calls the host's own function; then the call goes
// into the record.
#include "hostioseam.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace ktool {

namespace {

// The fault armed for each row.
struct {
    int err;
    // An nth of 3 is stored as 2, so the first two calls count it down and the third finds 0 and
    // fails.
    int skip; // calls still to let through
    bool armed;
} Faults[size_t(WriteFn::Count)];

bool Recording;
std::vector<WriteCallMade> Made;

// True, with errno set, when the fault of the row takes this call.
bool Fails(WriteFn fn) {
    auto& f = Faults[size_t(fn)];
    // The count goes down only while a fault is armed, so calls made before arming do not use it
    // up.
    if (!f.armed || f.skip-- > 0) return false;
    // Disarmed before it reports, so the next call of the same row reaches the host again.
    f.armed = false;
    errno = f.err;
    return true;
}

template <class R>
R Note(WriteFn fn, int fd, R result, const char* path = nullptr, const char* to = nullptr) {
    if (!Recording) return result;
    // Growing the record can allocate and so change errno; the caller must see the value the call
    // left, so it is put back after the push.
    int err = errno;
    Made.push_back({fn, fd, long(result), result < 0 ? err : 0, path ? path : "", to ? to : ""});
    errno = err;
    return result;
}

int Mkstemp(char* pattern) {
    // mkstemp writes the name it chose into pattern, so the record made afterwards holds the real
    // file name; when the fault takes the call, it holds the pattern unchanged.
    int fd = Fails(WriteFn::Mkstemp) ? -1 : ::mkstemp(pattern);
    return Note(WriteFn::Mkstemp, -1, fd, pattern);
}

int Open(const char* path, int flags, mode_t mode) {
    int fd = Fails(WriteFn::Open) ? -1 : ::open(path, flags, mode);
    return Note(WriteFn::Open, -1, fd, path);
}

int Fchmod(int fd, mode_t mode) {
    int r = Fails(WriteFn::Fchmod) ? -1 : ::fchmod(fd, mode);
    return Note(WriteFn::Fchmod, fd, r);
}

ssize_t Write(int fd, const void* buf, size_t size) {
    // The record keeps the count written, not the bytes; a failed write leaves nothing in the
    // file.
    ssize_t n = Fails(WriteFn::Write) ? -1 : ::write(fd, buf, size);
    return Note(WriteFn::Write, fd, n);
}

int Fsync(int fd) {
    int r = Fails(WriteFn::Fsync) ? -1 : ::fsync(fd);
    return Note(WriteFn::Fsync, fd, r);
}

int Close(int fd) {
    bool fails = Fails(WriteFn::Close);
    // The host's close below may set errno itself, so the fault's value is kept aside and restored
    // after it.
    int err = errno;
    int r = ::close(fd); // closed even when it is to fail
    if (fails) {
        r = -1;
        errno = err;
    }
    return Note(WriteFn::Close, fd, r);
}

int Rename(const char* from, const char* to) {
    int r = Fails(WriteFn::Rename) ? -1 : ::rename(from, to);
    return Note(WriteFn::Rename, -1, r, from, to);
}

int Renameat2(int fromDir, const char* from, int toDir, const char* to, unsigned flags) {
    // The two directory descriptors are not recorded, just the paths as given.
    int r = Fails(WriteFn::Renameat2) ? -1 : ::renameat2(fromDir, from, toDir, to, flags);
    return Note(WriteFn::Renameat2, -1, r, from, to);
}

int Link(const char* from, const char* to) {
    int r = Fails(WriteFn::Link) ? -1 : ::link(from, to);
    return Note(WriteFn::Link, -1, r, from, to);
}

int Unlink(const char* path) {
    int r = Fails(WriteFn::Unlink) ? -1 : ::unlink(path);
    return Note(WriteFn::Unlink, -1, r, path);
}

ssize_t Read(int fd, void* buf, size_t size) {
    ssize_t n = Fails(WriteFn::Read) ? -1 : ::read(fd, buf, size);
    return Note(WriteFn::Read, fd, n);
}

int Fchownat(int dirFd, const char* path, uid_t owner, gid_t group, int flags) {
    int r = Fails(WriteFn::Fchownat) ? -1 : ::fchownat(dirFd, path, owner, group, flags);
    return Note(WriteFn::Fchownat, -1, r, path);
}

// The rows are matched by position. Rename and Link, or Fsync and Close, have the same signature,
// so a swap of two such rows would still compile.
const WriteCalls SeamWriteCalls = {Mkstemp, Open,      Fchmod, Write,  Fsync, Close,
                                   Rename,  Renameat2, Link,   Unlink, Read,  Fchownat};

} // namespace

const WriteCalls& ToolHost = SeamWriteCalls;

void RecordWriteCalls(bool on) {
    // Stopping leaves the record as it is, so a test can switch recording off and then read it.
    if (on) Made.clear();
    Recording = on;
}

const std::vector<WriteCallMade>& WriteCallsMade() {
    // This is the live record, not a copy: later recorded calls add to it and a new start empties
    // it.
    return Made;
}

void FailWriteCall(WriteFn fn, int err, int nth) {
    // An nth of 1 gives a skip of 0, the very next call; an err of 0 stores the row disarmed. A
    // row out of range is ignored.
    if (fn < WriteFn::Count) Faults[size_t(fn)] = {err, nth - 1, err != 0};
}

void ClearWriteFaults() {
    for (auto& f : Faults) f = {};
}

const char* WriteFnName(WriteFn fn) {
    // The row's number is the index, so the names must follow the order of WriteFn; the assertion
    // below compares just their number.
    static const char* const names[] = {"mkstemp", "open",   "fchmod", "write",
                                        "fsync",   "close",  "rename", "renameat2",
                                        "link",    "unlink", "read",   "fchownat"};
    static_assert(sizeof names / sizeof names[0] == size_t(WriteFn::Count));
    return fn < WriteFn::Count ? names[size_t(fn)] : "?";
}

} // namespace ktool
