// The host folder beneath drive C:: the walk, the listing and the locks.
#include "platform/hostfs.h"

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cerrno>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "platform/machine.h"

void HostFd::Reset() {
    if (fd_ < 0) return;
    int err = errno;
    Host.close(fd_);
    fd_ = -1;
    errno = err;
}

HostFd OpenRoot() {
    return HostFd(Host.open(Pc.rootDir, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

// ---- The walk beneath the root ------------------------------------------------------------

namespace {

constexpr int MaxLinks = 40; // the kernel's own bound on the links of one lookup

// The walk is done here, not left to the kernel: every name is opened with O_NOFOLLOW relative
// to a folder descriptor already held, a link's target is read and walked name by name, and
// ".." steps back to the held folder above (or, above the first one held, opens that one's
// parent). The file is beneath the root when the folders the walk went down to it include the
// root, which is known before its name is opened, so a folder renamed or a link changed while
// the walk runs cannot lead it anywhere its names did not, and no file outside it is opened. An
// absolute target is walked from "/": a link to a file of the folder by its absolute path works
// like a relative one (the kernel's RESOLVE_BENEATH refuses every absolute link, and
// RESOLVE_IN_ROOT would read it as a path inside the folder).
class Walk {
  public:
    Walk(const char* host, int flags) : names_{host}, flags_(flags) {}
    int Run(int rootFd);

  private:
    enum class Step : uint8_t { Failed, Descended, Link, File };
    // A folder the walk holds, with its identity.
    struct HeldDir {
        HostFd fd;
        dev_t dev;
        ino_t ino;
    };

    bool Hold(int fd);
    bool StepUp();
    Step StepOn(const std::string& name, int& file);
    Step OutsideLast(const std::string& name);
    bool FollowLink(const std::string& name);
    bool Beneath() const;

    std::vector<HeldDir> dirs_;
    std::deque<std::string> names_;
    int flags_;
    int links_ = 0;
    dev_t rootDev_ = 0;
    ino_t rootIno_ = 0;
};

// Holds the folder fd (taken over, also on failure); false and errno.
bool Walk::Hold(int fd) {
    struct stat st;
    if (fd < 0) return false;
    if (Host.fstat(fd, &st) != 0) {
        HostFd lost(fd); // closed, errno kept
        return false;
    }
    dirs_.push_back(HeldDir{HostFd(fd), st.st_dev, st.st_ino});
    return true;
}

// "..": back to the held folder above, or the parent of the first one held.
bool Walk::StepUp() {
    if (dirs_.size() > 1) {
        dirs_.pop_back();
        return true;
    }
    int up = Host.openat(dirs_.back().fd.get(), "..", O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (up < 0) return false;
    dirs_.clear();
    return Hold(up);
}

bool Walk::Beneath() const {
    return std::any_of(dirs_.begin(), dirs_.end(),
                       [&](const HeldDir& d) { return d.dev == rootDev_ && d.ino == rootIno_; });
}

// One name opened in the innermost folder held: a folder to go down to, a link, or the file.
Walk::Step Walk::StepOn(const std::string& name, int& file) {
    bool last = names_.empty();
    if (last && !Beneath()) return OutsideLast(name);
    int fd = Host.openat(dirs_.back().fd.get(), name.c_str(),
                         (last ? flags_ : O_PATH) | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return errno == ELOOP ? Step::Link : Step::Failed; // ELOOP: the name is a link
    struct stat st;
    if (Host.fstat(fd, &st) != 0) {
        HostFd lost(fd); // closed, errno kept
        return Step::Failed;
    }
    if (S_ISLNK(st.st_mode)) {
        Host.close(fd); // an O_PATH open gives the link itself
        return Step::Link;
    }
    if (last) {
        file = fd;
        return Step::File;
    }
    if (!S_ISDIR(st.st_mode)) {
        Host.close(fd);
        errno = ENOTDIR;
        return Step::Failed;
    }
    dirs_.push_back(HeldDir{HostFd(fd), st.st_dev, st.st_ino});
    return Step::Descended;
}

// The last name, where the folders held do not include the root: never opened, so that a file
// outside the drive is not reached at all; only a link, which may lead back in, is walked on.
Walk::Step Walk::OutsideLast(const std::string& name) {
    char first;
    if (Host.readlinkat(dirs_.back().fd.get(), name.c_str(), &first, 1) >= 0) return Step::Link;
    if (errno == EINVAL) errno = ENOENT; // not a link: the drive does not hold it
    return Step::Failed;
}

// A link: the names of its target take its place.
bool Walk::FollowLink(const std::string& name) {
    if (++links_ > MaxLinks) {
        errno = ELOOP;
        return false;
    }
    char target[PATH_MAX];
    ssize_t n = Host.readlinkat(dirs_.back().fd.get(), name.c_str(), target, sizeof target - 1);
    if (n < 0) {
        if (errno != EINVAL) return false;
        names_.push_front(name); // no longer a link: look at the name again
        return true;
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
    names_.insert(names_.begin(), parts.begin(), parts.end());
    if (target[0] != '/') return true;
    dirs_.clear();
    return Hold(Host.open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
}

int Walk::Run(int rootFd) {
    if (!Hold(Host.fcntl(rootFd, F_DUPFD_CLOEXEC, 0))) return -1;
    rootDev_ = dirs_[0].dev;
    rootIno_ = dirs_[0].ino;
    while (!names_.empty()) {
        std::string name = std::move(names_.front());
        names_.pop_front();
        if (name.empty() || name == ".") continue;
        if (name == "..") {
            if (!StepUp()) return -1;
            continue;
        }
        int file = -1;
        Step step = StepOn(name, file);
        if (step == Step::File) return file;
        if (step == Step::Failed || (step == Step::Link && !FollowLink(name))) return -1;
    }
    errno = EISDIR; // the walk ended at a folder
    return -1;
}

} // namespace

int OpenBeneath(int rootFd, const char* host, int flags) {
    return Walk(host, flags).Run(rootFd);
}

// ---- The drive's entries ------------------------------------------------------------------

// Starts up to n threads running run(arg) into threads, the count started. They take no signal:
// each is left to the thread that waits for them.
static size_t StartHelpers(void* (*run)(void*), void* arg, size_t n, pthread_t* threads) {
    sigset_t all, mask;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &mask);
    size_t started = 0;
    while (started < n && Host.threadCreate(&threads[started], run, arg) == 0) started++;
    pthread_sigmask(SIG_SETMASK, &mask, nullptr);
    return started;
}

static bool IsRegularFile(int rootFd, const char* host, unsigned char type) {
    if (type == DT_REG) return true;
    if (type != DT_LNK && type != DT_UNKNOWN) return false;
    HostFd fd(OpenBeneath(rootFd, host, O_PATH));
    struct stat st;
    return fd.get() >= 0 && Host.fstat(fd.get(), &st) == 0 && S_ISREG(st.st_mode);
}

namespace {

// The bytes of host names as HostNameToDos reads them: a name character's upper-case form, the
// dot, or 0 for a byte that no name on the drive holds. Made by HostNameToDos itself, one byte
// at a time, so that the listing's names never part from its.
struct NameBytes {
    char upper[256];
    NameBytes() {
        for (int b = 0; b < 256; b++) {
            char host[2] = {char(b), 0}, name[DosNameSize];
            upper[b] = b != 0 && HostNameToDos(host, name) ? name[0] : 0;
        }
        upper[uint8_t('.')] = '.';
    }
};
const NameBytes Bytes;

// A name's place in the sort: the bytes of its DOS name zero-filled to DosNameSize as two
// big-endian numbers, the first eight bytes and the four after them (the last byte is the
// zero after the longest name), which compare as strcmp compares the names; and its entry.
struct NameKey {
    uint64_t head;
    uint32_t tail;
    uint32_t at;
};
static_assert(DosNameSize == 13);

uint64_t WordAt(const char* p) {
    uint64_t x;
    std::memcpy(&x, p, 8);
    if constexpr (std::endian::native == std::endian::little) x = __builtin_bswap64(x);
    return x;
}

NameKey KeyOf(const DriveEntry& e, uint32_t at) {
    uint32_t tail;
    std::memcpy(&tail, e.name + 8, 4);
    if constexpr (std::endian::native == std::endian::little) tail = __builtin_bswap32(tail);
    return NameKey{WordAt(e.name), tail, at};
}

// Byte p (0 to 11) of a key's name, from a key's numbers.
unsigned ByteOf(uint64_t head, uint32_t tail, int p) {
    return unsigned(p < 8 ? head >> (56 - 8 * p) : tail >> (24 - 8 * (p - 8))) & 0xFF;
}

// Sorts the keys by name, a byte at a time from the last (each pass keeps the order of the one
// before among keys alike in its byte), passing over the bytes where every name is alike.
void SortKeys(std::vector<NameKey>& keys) {
    if (keys.empty()) return;
    uint64_t heads = 0;
    uint32_t tails = 0;
    for (const NameKey& k : keys) {
        heads |= k.head ^ keys[0].head;
        tails |= k.tail ^ keys[0].tail;
    }
    std::vector<NameKey> sorted(keys.size());
    for (int p = 11; p >= 0; p--) {
        if (ByteOf(heads, tails, p) == 0) continue;
        size_t at[257] = {};
        for (const NameKey& k : keys) at[ByteOf(k.head, k.tail, p) + 1]++;
        for (int b = 0; b < 256; b++) at[b + 1] += at[b];
        for (const NameKey& k : keys) sorted[at[ByteOf(k.head, k.tail, p)]++] = k;
        keys.swap(sorted);
    }
}

// Whether a template matches a pattern's: each "?" of the pattern stands for any character.
bool Fits(const char* pattern, const char* tmpl) {
    for (int i = 0; i < DosTemplateSize; i++)
        if (pattern[i] != '?' && pattern[i] != tmpl[i]) return false;
    return true;
}

// The drive's entries of one block of folder entries that match pattern (all where it is null).
void AddEntries(int rootFd, const char* block, size_t size, const char* pattern,
                std::vector<DriveEntry>& entries) {
    for (size_t at = 0; at < size;) {
        const auto* e = reinterpret_cast<const dirent64*>(block + at);
        at += e->d_reclen;
        DriveEntry& entry = entries.emplace_back();
        char tmpl[DosTemplateSize];
        if (!HostNameToDrive(e->d_name, entry, tmpl) || (pattern && !Fits(pattern, tmpl)) ||
            !IsRegularFile(rootFd, e->d_name, e->d_type))
            entries.pop_back();
    }
}

// The byte order of two names zero-filled to DosNameSize, as strcmp gives it.
int CompareNames(const char* a, const char* b) {
    for (size_t at : {size_t(0), size_t(DosNameSize - 8)}) {
        uint64_t x = WordAt(a + at), y = WordAt(b + at);
        if (x != y) return x < y ? -1 : 1;
    }
    return 0;
}

} // namespace

bool HostNameToDrive(const char* host, DriveEntry& entry, char tmpl[DosTemplateSize]) {
    std::memset(&entry, 0, sizeof entry);
    char t[16]; // the template, with room for the bytes past a part too long for it
    std::memset(t, ' ', sizeof t);
    size_t len = 0, dot = 0, at = 0; // dot: the dot's place + 1, 0 while there is none
    for (; host[len] != 0; len++) {
        if (len == DosNameSize - 1) return false; // longer than 8.3 can be
        char c = Bytes.upper[uint8_t(host[len])];
        if (c == 0 || (c == '.' && dot != 0)) return false; // a byte refused, a second dot
        if (c == '.') {
            dot = len + 1, at = 8;
        } else if (at < sizeof t) {
            t[at++] = c;
        }
        entry.name[len] = c;
        entry.host[len] = host[len];
    }
    // A base of 1 to 8 characters, then no dot or a dot and 1 to 3 more.
    size_t base = dot ? dot - 1 : len, ext = dot ? len - dot : 0;
    if (base == 0 || base > 8 || (dot && (ext == 0 || ext > 3))) return false;
    std::memcpy(tmpl, t, DosTemplateSize);
    return true;
}

namespace {

// A long read of the folder shared with a thread of its own: the calling thread reads the
// blocks of folder entries, the helper makes the entries of each block read meanwhile.
struct ReadAhead {
    static constexpr size_t Blocks = 4;
    struct alignas(dirent64) Block {
        char bytes[32768];
        size_t size;
    };
    ReadAhead(int fd, const char* tmpl, std::vector<DriveEntry>& into)
        : rootFd(fd), pattern(tmpl), entries(into) {}
    int rootFd;
    const char* pattern;
    std::vector<DriveEntry>& entries;
    std::unique_ptr<Block[]> blocks{new Block[Blocks]};
    std::mutex lock; // read, made and ended
    std::condition_variable changed;
    size_t read = 0, made = 0; // blocks read, blocks made into entries
    bool ended = false;        // no more blocks to come
};
constexpr size_t ReadBlock = sizeof ReadAhead::Block::bytes;

void* MakeEntries(void* arg) {
    ReadAhead& r = *static_cast<ReadAhead*>(arg);
    std::unique_lock<std::mutex> held(r.lock);
    for (;;) {
        r.changed.wait(held, [&] { return r.made < r.read || r.ended; });
        if (r.made == r.read) return nullptr;
        const ReadAhead::Block& b = r.blocks[r.made % ReadAhead::Blocks];
        held.unlock();
        AddEntries(r.rootFd, b.bytes, b.size, r.pattern, r.entries);
        held.lock();
        r.made++;
        r.changed.notify_all();
    }
}

// Reads the rest of the folder, the entries made by the helper; false and errno.
bool ReadOnWithHelper(ReadAhead& r, int listFd) {
    ssize_t n;
    for (;;) {
        ReadAhead::Block* b;
        {
            std::unique_lock<std::mutex> held(r.lock);
            r.changed.wait(held, [&] { return r.read - r.made < ReadAhead::Blocks; });
            b = &r.blocks[r.read % ReadAhead::Blocks];
        }
        if ((n = Host.getdents(listFd, b->bytes, ReadBlock)) <= 0) break;
        b->size = size_t(n);
        std::lock_guard<std::mutex> held(r.lock);
        r.read++;
        r.changed.notify_all();
    }
    int err = errno;
    std::lock_guard<std::mutex> held(r.lock);
    r.ended = true;
    r.changed.notify_all();
    errno = err;
    return n == 0;
}

} // namespace

bool ListDrive(int rootFd, DriveListing& listing, const char* tmpl) {
    HostFd list(Host.openat(rootFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (list.get() < 0) return false;
    std::vector<DriveEntry>& read = listing.entries;
    read.clear();
    alignas(dirent64) char block[ReadBlock];
    for (bool first = true;; first = false) {
        ssize_t n = Host.getdents(list.get(), block, sizeof block);
        if (n == 0) break;
        if (n < 0) return false; // the descriptor's close keeps errno
        // A first block more than half full: a long folder, read on beside a helper.
        if (first && size_t(n) > sizeof block / 2) {
            ReadAhead ahead(rootFd, tmpl, read);
            std::memcpy(ahead.blocks[0].bytes, block, size_t(n));
            ahead.blocks[0].size = size_t(n);
            ahead.read = 1;
            pthread_t helper;
            if (StartHelpers(MakeEntries, &ahead, 1, &helper) == 1) {
                bool whole = ReadOnWithHelper(ahead, list.get());
                int err = errno;
                Host.threadJoin(helper);
                errno = err;
                if (!whole) return false;
                break;
            }
        }
        AddEntries(rootFd, block, size_t(n), tmpl, read);
    }
    std::vector<NameKey> keys(read.size());
    for (size_t i = 0; i < read.size(); i++) keys[i] = KeyOf(read[i], uint32_t(i));
    SortKeys(keys);
    // Of the host names of one DOS name, the first in byte order.
    listing.order.clear();
    listing.order.reserve(keys.size());
    for (size_t i = 0, next; i < keys.size(); i = next) {
        size_t first = i;
        for (next = i + 1; next < keys.size() && keys[next].head == keys[i].head &&
                           keys[next].tail == keys[i].tail;
             next++)
            if (CompareNames(read[keys[next].at].host, read[keys[first].at].host) < 0) first = next;
        listing.order.push_back(keys[first].at);
    }
    return true;
}

bool ReadDrive(int rootFd, std::vector<DriveEntry>& entries) {
    DriveListing listing;
    if (!ListDrive(rootFd, listing)) return false;
    entries.clear();
    for (size_t i = 0; i < listing.size(); i++) entries.push_back(listing[i]);
    return true;
}

// ---- Looks taken ahead ---------------------------------------------------------------------

namespace {

// A run of looks shared out: each thread takes the next few entries until none is left.
struct LookRun {
    int rootFd;
    const DriveListing& listing;
    size_t from, n;
    FileLook* looks;
    std::atomic<size_t> next{0};
};
constexpr size_t LooksTakenAtOnce = 32; // entries a thread takes from the run at a time
constexpr size_t LooksPerThread = 512;  // a thread is started for each so many entries

// Takes entries from the run and looks at their files through the folder's descriptor dirFd.
void LookAtRun(LookRun& run, int dirFd) {
    for (size_t from; (from = run.next.fetch_add(LooksTakenAtOnce)) < run.n;) {
        for (size_t i = from; i < std::min(run.n, from + LooksTakenAtOnce); i++) {
            struct stat st;
            const char* host = run.listing[run.from + i].host;
            bool seen = Host.fstatat(dirFd, host, &st, AT_SYMLINK_NOFOLLOW) == 0;
            run.looks[i] = seen ? FileLook{st.st_mode, st.st_size, st.st_mtime} : FileLook{0, 0, 0};
        }
    }
}

// A thread started for the run. It looks through a descriptor of the folder of its own, as
// threads that share one contend for its count at every look.
void* HelpWithRun(void* arg) {
    LookRun& run = *static_cast<LookRun*>(arg);
    HostFd own(Host.openat(run.rootFd, ".", O_PATH | O_DIRECTORY | O_CLOEXEC));
    LookAtRun(run, own.get() >= 0 ? own.get() : run.rootFd);
    return nullptr;
}

} // namespace

void LookAtFiles(int rootFd, const DriveListing& listing, size_t from, size_t n, FileLook* looks) {
    LookRun run{rootFd, listing, from, n, looks};
    pthread_t helpers[MostLookers - 1];
    size_t wanted = std::min(size_t(MostLookers - 1), n / LooksPerThread);
    size_t started = wanted > 0 ? StartHelpers(HelpWithRun, &run, wanted, helpers) : 0;
    LookAtRun(run, rootFd);
    for (size_t i = 0; i < started; i++) Host.threadJoin(helpers[i]);
}

// ---- Locks --------------------------------------------------------------------------------

// Open-file-description locks conflict with every other open of the file, this program's own
// included, and stay put when some other descriptor of the file is closed; kernels without
// them get classic locks.
static bool classicLocks = false; // set once open-file-description locks are refused

bool LockHostFile(int fd, uint32_t waitMs) {
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    for (;;) {
        int cmd = classicLocks ? F_SETLK : F_OFD_SETLK;
        if (Host.fcntlLock(fd, cmd, &lock) == 0) return true;
        if (errno == EINVAL && !classicLocks) {
            classicLocks = true;
            continue;
        }
        if (errno != EAGAIN && errno != EACCES && errno != EINTR) return false; // cannot lock here
        auto now = std::chrono::steady_clock::now();
        if (now >= deadline) return false;
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(
            deadline - now, std::chrono::milliseconds(5)));
    }
}

void UnlockHostFile(int fd) {
    struct flock lock {};
    lock.l_type = F_UNLCK;
    lock.l_whence = SEEK_SET;
    Host.fcntlLock(fd, classicLocks ? F_SETLK : F_OFD_SETLK, &lock);
}
