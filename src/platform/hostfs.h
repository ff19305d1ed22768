// The host folder that is drive C:, as the file services reach it: descriptors, the walk to
// a file beneath the folder, the drive's entries in name order, and the lock of a file open
// for writing. Every host call goes through the host-call table (hostcalls.h); failures
// leave the host's errno for the caller to turn into a DOS code.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <utility>
#include <vector>

#include "formats/dosname.h"
#include "platform/hostcalls.h"

// A host descriptor, closed when it goes out of scope.
class HostFd {
  public:
    HostFd() = default;
    explicit HostFd(int fd) : fd_(fd) {}
    HostFd(HostFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    HostFd& operator=(HostFd&& other) noexcept {
        if (this != &other) {
            Reset();
            fd_ = std::exchange(other.fd_, -1);
        }
        return *this;
    }
    HostFd(const HostFd&) = delete;
    HostFd& operator=(const HostFd&) = delete;
    ~HostFd() { Reset(); }
    int get() const { return fd_; }
    int release() { return std::exchange(fd_, -1); }
    // Closes the descriptor, leaving errno as it was.
    void Reset();

  private:
    int fd_ = -1;
};

// The root folder (Machine::rootDir), or -1 and errno.
HostFd OpenRoot();

// Opens the host file host (one name, no slash) of the root folder with flags, following
// symbolic links only while they stay beneath the root: the descriptor, or -1 and errno, which
// is ENOENT for a link that leads out (the drive does not hold what it names) and EISDIR for one
// that ends at a folder.
int OpenBeneath(int rootFd, const char* host, int flags);

// A valid 8.3 host name is at most 12 characters, so an entry needs no storage of its own.
struct DriveEntry {
    char name[DosNameSize]; // the DOS name
    char host[DosNameSize]; // the host file's own name
};

// The drive as a search lists it: its entries as the folder's read gave them, and the places
// among them of one entry per DOS name (of host names that differ only in case, the first in
// byte order) in name order.
struct DriveListing {
    std::vector<DriveEntry> entries;
    std::vector<uint32_t> order;
    size_t size() const { return order.size(); }
    const DriveEntry& operator[](size_t i) const { return entries[order[i]]; }
};

// The drive's listing, only the entries whose DOS name matches tmpl (a template of
// ParseDosPattern) where one is given; false and errno when the folder cannot be read.
bool ListDrive(int rootFd, DriveListing& listing, const char* tmpl = nullptr);

// The drive's entries in the listing's order; false and errno.
bool ReadDrive(int rootFd, std::vector<DriveEntry>& entries);

// The entry of a host name (its DOS name and the host name, each zero-filled to DosNameSize,
// as the sort compares whole words of them) and its DOS name's 11-character template, as
// HostNameToDos and ParseDosName give them, from a table of the bytes a name may hold; false
// for every name that HostNameToDos refuses. The listing's own way through a folder's names.
bool HostNameToDrive(const char* host, DriveEntry& entry, char tmpl[DosTemplateSize]);

// One look at a file of the folder (its own entry: a link is not followed), as taken ahead of
// the search's use of it.
struct FileLook {
    mode_t mode; // 0 when the look failed: no kind of file
    off_t size;
    time_t mtime;
};
// The most threads that look at once, the calling one included.
constexpr int MostLookers = 4;
// Looks at the files of the n entries of the listing from from on (fstatat of each host name in
// the root folder) into looks; a long run is shared out to threads started for it, which have
// all ended when this returns. Where no thread can be started the calling one looks at every
// file.
void LookAtFiles(int rootFd, const DriveListing& listing, size_t from, size_t n, FileLook* looks);

// Waits up to waitMs for an exclusive lock on the whole file; false when it cannot be had.
bool LockHostFile(int fd, uint32_t waitMs);
// Lets go of the lock; the file stays open.
void UnlockHostFile(int fd);
