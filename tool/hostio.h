// The host calls of the tool's file writes and whole-file reads, in one table. The atomic
// write, the creation of an empty file, the class group that init gives a folder and its logs,
// and the reading of a file into memory reach the host only through ToolHost, so a test build can
// link a table of its own in its place (seams/hostioseam.cpp) that records every call or makes any
// of them fail.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>

namespace ktool {

// The rows of the table, in its order.
enum class WriteFn : uint8_t {
    Mkstemp,
    Open,
    Fchmod,
    Write,
    Fsync,
    Close,
    Rename,
    Renameat2,
    Link,
    Unlink,
    Read,
    Fchownat,
    Count
};

struct WriteCalls {
    int (*mkstemp)(char* pattern);
    int (*open)(const char* path, int flags, mode_t mode);
    int (*fchmod)(int fd, mode_t mode);
    ssize_t (*write)(int fd, const void* buf, size_t size);
    int (*fsync)(int fd);
    int (*close)(int fd);
    int (*rename)(const char* from, const char* to);
    int (*renameat2)(int fromDir, const char* from, int toDir, const char* to, unsigned flags);
    int (*link)(const char* from, const char* to);
    int (*unlink)(const char* path);
    ssize_t (*read)(int fd, void* buf, size_t size);
    int (*fchownat)(int dirFd, const char* path, uid_t owner, gid_t group, int flags);
};

// The table the tool's writes call through: the host's own functions in the tool.
extern const WriteCalls& ToolHost;

} // namespace ktool
