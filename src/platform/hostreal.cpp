// The host's own functions behind the host-call table.
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include "platform/hostcalls.h"

namespace {
// Fills the host-call table with the system's functions. Where one is variadic or takes an
// argument that the table leaves out, a thin wrapper gives it a fixed signature.
int Open(const char* path, int flags) {
    return ::open(path, flags);
}
// No mode is passed on, so flags that need one, such as O_CREAT, must not be given.
int Openat(int dirFd, const char* path, int flags) {
    return ::openat(dirFd, path, flags);
}
int Fcntl(int fd, int cmd, int arg) {
    return ::fcntl(fd, cmd, arg);
}
int FcntlLock(int fd, int cmd, struct flock* lock) {
    return ::fcntl(fd, cmd, lock);
}
int ThreadCreate(pthread_t* thread, void* (*run)(void*), void* arg) {
    return ::pthread_create(thread, nullptr, run, arg);
}
int ThreadJoin(pthread_t thread) {
    return ::pthread_join(thread, nullptr);
}
} // namespace

// The entries are matched by position, so their order must follow the members of HostCalls.
const HostCalls HostRealCalls = {
    Open,         Openat,         ::close,         ::read,       ::write,   ::lseek,
    ::fstat,      ::fstatat,      ::fsync,         Fcntl,        FcntlLock, ::readlinkat,
    ::getdents64, ::sigtimedwait, ::clock_gettime, ThreadCreate, ThreadJoin};
