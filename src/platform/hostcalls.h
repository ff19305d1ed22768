// The host calls of the file services, in one table. The record files, the walk beneath the
// folder, the listing and the search reach the host only through Host, so a test build can
// link a table of its own in its place that watches every call or makes any of them fail. The
// terminal's waits for one signal taken straight from the queue go through it too, so that a
// test can see the set each wait was given. So do the search's looks taken ahead: the clock
// that tells how old they are, and the threads that take them side by side.
#pragma once

#include <pthread.h>

#include <csignal>
#include <ctime>
#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>

struct flock;

// The rows of the table, in its order.
enum class HostFn : uint8_t {
    Open,
    Openat,
    Close,
    Read,
    Write,
    Lseek,
    Fstat,
    Fstatat,
    Fsync,
    Fcntl,     // commands with an integer argument (F_DUPFD_CLOEXEC, F_SETFL)
    FcntlLock, // lock commands (F_OFD_SETLK, F_SETLK)
    Readlinkat,
    Getdents,
    Sigtimedwait,
    ClockGettime, // the monotonic clock
    ThreadCreate,
    ThreadJoin,
    Count
};

// The host's functions, with the arguments the file services use (no file is ever created,
// so the opens take no mode).
struct HostCalls {
    int (*open)(const char* path, int flags);
    int (*openat)(int dirFd, const char* path, int flags);
    int (*close)(int fd);
    ssize_t (*read)(int fd, void* buf, size_t size);
    ssize_t (*write)(int fd, const void* buf, size_t size);
    off_t (*lseek)(int fd, off_t offset, int whence);
    int (*fstat)(int fd, struct stat* st);
    int (*fstatat)(int dirFd, const char* path, struct stat* st, int flags);
    int (*fsync)(int fd);
    int (*fcntl)(int fd, int cmd, int arg);
    int (*fcntlLock)(int fd, int cmd, struct flock* lock);
    ssize_t (*readlinkat)(int dirFd, const char* path, char* buf, size_t size);
    ssize_t (*getdents)(int fd, void* buf, size_t size);
    int (*sigtimedwait)(const sigset_t* set, siginfo_t* info, const timespec* timeout);
    int (*clockGettime)(clockid_t clock, timespec* now);
    // pthread_create with default attributes and pthread_join without the result: 0 or the
    // error number, errno untouched.
    int (*threadCreate)(pthread_t* thread, void* (*run)(void*), void* arg);
    int (*threadJoin)(pthread_t thread);
};

// The host's own functions.
extern const HostCalls HostRealCalls;
// The table the file services call through: HostRealCalls in the program.
extern const HostCalls& Host;
// Puts the table's own state back, for a fresh machine (nothing to do in the program).
void ResetHostCalls();
