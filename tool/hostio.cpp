// The tool's table of host calls for its writes: the host's own functions, nothing in between.
// Test builds link seams/hostioseam.cpp first, and this file is then never taken from the
// library.
#include "hostio.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace ktool {

namespace {

// open takes its mode through "...", which no plain function pointer can stand for.
int Open(const char* path, int flags, mode_t mode) {
    return ::open(path, flags, mode);
}

const WriteCalls RealCalls = {::mkstemp, Open,        ::fchmod, ::write,  ::fsync, ::close,
                              ::rename,  ::renameat2, ::link,   ::unlink, ::read,  ::fchownat};

} // namespace

const WriteCalls& ToolHost = RealCalls;

} // namespace ktool
