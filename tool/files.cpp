// POSIX file work: temporary file, fsync, rename without replacing, folder fsync; the writes
// and the reads of whole files go through the table of hostio.h.
#include "files.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

#include "formats/dosname.h"
#include "hostio.h"
#include "text.h"

namespace ktool {

namespace {

// Opens and reads host files within limits, and puts new ones in place so that a target name holds
// the old content or the new, not a part. Reads go through OpenRegularFile, which judges the file
// already open and sends class files down a stricter path for links. Writes first look for another
// spelling of the same DOS name, then fill, flush and rename a temporary file, and flush the
// folder last. Helpers report failure through errno, so callers save it before a close or unlink
// can change it.
bool Exists(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

// Loops because a write may take only part of the bytes. A result of 0 counts as failure, since
// retrying it could loop forever; size 0 succeeds without a call.
bool WriteAll(int fd, const char* p, size_t size) {
    while (size > 0) {
        ssize_t n = ToolHost.write(fd, p, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        size -= size_t(n);
    }
    return true;
}

// Makes a new name in the folder last through a crash. It reports nothing: the file already stands
// by then, so a failure here does not undo the write.
void SyncFolder(const std::string& folder) {
    int fd = ToolHost.open(folder.c_str(), O_RDONLY | O_DIRECTORY, 0);
    if (fd < 0) return;
    ToolHost.fsync(fd);
    ToolHost.close(fd);
}

// The umask can only be read by setting it, so it is set to 0 and put back at once. With a umask
// of 022 the result is 0644.
mode_t FileMode() {
    mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

// Another host file that the program would see under the same DOS name as path.
std::string CaseTwin(const std::string& path) {
    std::string folder = FolderOf(path), base = BaseName(path);
    std::string found = FindDosName(folder, base);
    // The exact name is no twin: it is the file itself, which the replace rule handles. With
    // "math.tst" in the folder, a path ending in "MATH.TST" yields "math.tst".
    if (found.empty() || found == base) return "";
    return JoinPath(folder, found);
}

// Puts tmp at path; without replace only where nothing stands.
bool MoveIntoPlace(const std::string& tmp, const std::string& path, bool replace) {
    if (replace) return ToolHost.rename(tmp.c_str(), path.c_str()) == 0;
    if (ToolHost.renameat2(AT_FDCWD, tmp.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    // These two errors mean the flag or the call is not supported. Others, EEXIST among them, are
    // final and stay in errno for the caller.
    if (errno != EINVAL && errno != ENOSYS) return false;
    // A file system without RENAME_NOREPLACE: a hard link fails on an existing name too.
    if (ToolHost.link(tmp.c_str(), path.c_str()) != 0) return false;
    // Both names now lead to the same file, so dropping the temporary one leaves path whole.
    ToolHost.unlink(tmp.c_str());
    return true;
}

} // namespace

namespace {

// "it is 2097152 bytes, more than the 1048576 (1 MiB) that ..."
std::string TooLarge(const std::string& size, SizeLimit limit) {
    return "it is " + size + " the " + std::to_string(limit.bytes) + " (" +
           std::to_string(limit.bytes >> 20) + " MiB) " + limit.why;
}

// Reads fd to its end, but never more than one byte past the limit.
bool ReadUpTo(int fd, std::string& bytes, std::string& error, SizeLimit limit) {
    bytes.clear();
    char buf[65536];
    for (;;) {
        ssize_t n = ToolHost.read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            error = std::strerror(errno);
            return false;
        }
        if (n == 0) return true;
        bytes.append(buf, size_t(n));
        // Checked after the append, so input of exactly the limit still passes.
        if (bytes.size() > limit.bytes) {
            error = TooLarge("longer than", limit);
            return false;
        }
    }
}

} // namespace

namespace {

// The path that the kernel gives for an open descriptor.
std::string PathOf(int fd) {
    char buf[4096];
    ssize_t n = readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), buf, sizeof buf);
    // readlink adds no terminator and cuts a long path silently, so a completely filled buffer
    // counts as no answer.
    return n > 0 && size_t(n) < sizeof buf ? std::string(buf, size_t(n)) : "";
}

bool IsClassFile(const std::string& path) {
    std::string ext = Upper(BaseName(path));
    return ext.ends_with(".SCR") || ext.ends_with(".ANS") || ext.ends_with(".TST");
}

// Opens a class file with flags as the program does: the last name itself when it is no link,
// else where the link leads, only when that is a regular file beneath the folder. The link is
// followed to an O_PATH descriptor, which reads nothing and opens no device, and what it
// names is opened again through that descriptor after the check, so that a link changed
// meanwhile cannot lead the open elsewhere.
int OpenClassFile(const std::string& path, int flags, std::string& error) {
    // Both lookups of the name go through this one descriptor, so they search the same folder even
    // if its path is changed in between.
    int dir = open(FolderOf(path).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return -1;
    std::string name = BaseName(path);
    int fd = openat(dir, name.c_str(), flags | O_NOFOLLOW);
    // O_NOFOLLOW makes a symbolic link fail with ELOOP. Another outcome, opened or not, is final,
    // and its errno is kept across the close.
    if (fd >= 0 || errno != ELOOP) {
        int saved = errno;
        close(dir);
        errno = saved;
        return fd;
    }
    int at = openat(dir, name.c_str(), O_PATH | O_CLOEXEC);
    std::string folder = PathOf(dir), target = at >= 0 ? PathOf(at) : "";
    close(dir);
    struct stat st;
    bool regular = at >= 0 && fstat(at, &st) == 0 && S_ISREG(st.st_mode);
    // The added slash keeps sibling folders out: for /home/class, the target /home/class/sub/a.tst
    // passes and /home/class2/a.tst does not. An unknown path on either side fails the test.
    bool beneath = !folder.empty() && target.size() > folder.size() &&
                   target.starts_with(folder == "/" ? folder : folder + "/");
    // A dangling link ends here too: at is negative, so regular is false.
    if (!regular || !beneath) {
        if (at >= 0) close(at);
        error = "it is a link that leads out of its folder" +
                std::string(regular ? "" : " or to no regular file") +
                "; the program does not see it either";
        // An errno of 0 tells OpenRegularFile that error already holds the reason; otherwise it
        // would overwrite it with the system's text.
        errno = 0;
        return -1;
    }
    fd = open(("/proc/self/fd/" + std::to_string(at)).c_str(), flags);
    int saved = errno;
    close(at);
    errno = saved;
    return fd;
}

} // namespace

int OpenRegularFile(const std::string& path, std::string& error, size_t* size) {
    // Non-blocking, so that opening a FIFO cannot hang; the checks go by the open file itself.
    constexpr int Flags = O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
    int fd = IsClassFile(path) ? OpenClassFile(path, Flags, error) : open(path.c_str(), Flags);
    if (fd < 0 && errno == 0) return -1; // refused, with its reason
    if (fd < 0) {
        error = errno == EISDIR ? "it is a folder" : std::strerror(errno);
        return -1;
    }
    struct stat st;
    // The chain stops at the first problem, and each one falls through to the close below. Its
    // last step clears O_NONBLOCK, which was wanted for the open only, so later reads block as
    // usual.
    if (fstat(fd, &st) != 0)
        error = std::strerror(errno);
    else if (S_ISDIR(st.st_mode))
        error = "it is a folder";
    else if (!S_ISREG(st.st_mode))
        error = "it is not a regular file (a FIFO, a device or a socket)";
    else if (fcntl(fd, F_SETFL, O_RDONLY) != 0)
        error = std::strerror(errno);
    else {
        if (size) *size = size_t(st.st_size);
        return fd;
    }
    close(fd);
    return -1;
}

bool ReadWholeFile(const std::string& path, std::string& bytes, std::string& error,
                   SizeLimit limit) {
    if (path == "-") return ReadUpTo(STDIN_FILENO, bytes, error, limit);
    size_t size = 0;
    int fd = OpenRegularFile(path, error, &size);
    if (fd < 0) return false;
    bool ok = false;
    // Refuses a large file before reading it. ReadUpTo still counts, because the file may grow
    // after its size was taken, and standard input has no size to ask for.
    if (size > limit.bytes)
        error = TooLarge(std::to_string(size) + " bytes, more than", limit);
    else
        ok = ReadUpTo(fd, bytes, error, limit);
    close(fd);
    return ok;
}

bool ReadFileStart(const std::string& path, std::string& bytes, std::string& error, size_t n) {
    int fd = OpenRegularFile(path, error, nullptr);
    if (fd < 0) return false;
    bytes.assign(n, '\0');
    size_t got = 0;
    // A read may return less than asked, so it goes on until n bytes or the end of the file; the
    // resize below then cuts off the unused zeros.
    while (got < n) {
        ssize_t r = ToolHost.read(fd, bytes.data() + got, n - got);
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) {
            error = std::strerror(errno);
            close(fd);
            return false;
        }
        if (r == 0) break;
        got += size_t(r);
    }
    bytes.resize(got);
    close(fd);
    return true;
}

WriteResult WriteFileAtomic(const std::string& path, const std::string& bytes, bool replace,
                            std::string& error) {
    return WriteFileAtomic(
        path, [&](const FilePut& put) { return put(bytes.data(), bytes.size()); }, replace, error);
}

WriteResult WriteFileAtomic(const std::string& path,
                            const std::function<bool(const FilePut&)>& write, bool replace,
                            std::string& error) {
    // Checked before replace is looked at, so a twin stops the write even with replace set:
    // renaming over path would leave two files with one DOS name.
    std::string twin = CaseTwin(path);
    if (!twin.empty()) {
        error = twin + " stands under the same name for the program; rename or remove it first";
        return WriteResult::Failed;
    }
    // Only an early answer that saves the work. A file that appears later is caught by
    // MoveIntoPlace, whose EEXIST gives the same result.
    if (!replace && Exists(path)) return WriteResult::Exists;
    std::string folder = FolderOf(path);
    // In the target's own folder, because a rename cannot cross file systems. mkstemp writes the
    // chosen name over the X's in tmp.
    std::string tmp = JoinPath(folder, ".keldrix-tool-XXXXXX");
    int fd = ToolHost.mkstemp(tmp.data());
    if (fd < 0) {
        error = std::string("cannot create a file in ") + folder + ": " + std::strerror(errno);
        return WriteResult::Failed;
    }
    // Lets a writer that gives up without a failed call be told apart: saved is then 0 and the
    // general message is used.
    errno = 0;
    // The order matters: mkstemp makes the file private to its owner, so the mode is set first,
    // and the content must be on disk before the rename gives it the real name.
    bool ok = ToolHost.fchmod(fd, FileMode()) == 0 &&
              write([fd](const char* p, size_t n) { return WriteAll(fd, p, n); }) &&
              ToolHost.fsync(fd) == 0;
    int saved = errno;
    // A failed close can mean lost data, so it counts as a failed write, but an earlier error
    // keeps its own reason.
    if (ToolHost.close(fd) != 0 && ok) {
        ok = false;
        saved = errno;
    }
    if (ok && !MoveIntoPlace(tmp, path, replace)) {
        saved = errno;
        ToolHost.unlink(tmp.c_str());
        if (saved == EEXIST) return WriteResult::Exists;
        error = std::strerror(saved);
        return WriteResult::Failed;
    }
    if (!ok) {
        ToolHost.unlink(tmp.c_str());
        error = saved ? std::strerror(saved) : "the file could not be made whole";
        return WriteResult::Failed;
    }
    SyncFolder(folder);
    return WriteResult::Written;
}

WriteResult CreateEmptyFile(const std::string& path, std::string& error, int mode) {
    if (!CaseTwin(path).empty()) return WriteResult::Exists;
    // O_EXCL makes the check and the creation one step, so an existing file is not touched. The
    // umask applies to this 0666 but not to the fchmod below.
    int fd = ToolHost.open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
        if (errno == EEXIST) return WriteResult::Exists;
        error = std::strerror(errno);
        return WriteResult::Failed;
    }
    bool ok = (mode < 0 || ToolHost.fchmod(fd, mode_t(mode)) == 0) && ToolHost.fsync(fd) == 0;
    int saved = errno;
    // The file was created by this call, so removing it on failure destroys nothing older.
    if (ToolHost.close(fd) != 0 || !ok) {
        error = std::strerror(ok ? errno : saved);
        ToolHost.unlink(path.c_str());
        return WriteResult::Failed;
    }
    SyncFolder(FolderOf(path));
    return WriteResult::Written;
}

std::string TestNameProblem(const std::string& name) {
    // Splits at the first dot, so "A.B.TST" has the extension ".B.TST" and is refused. Without a
    // dot the whole name is the base and the extension is empty.
    size_t dot = name.find('.');
    std::string base = name.substr(0, dot);
    std::string ext = dot == std::string::npos ? "" : Upper(name.substr(dot));
    if (ext != ".TST")
        return "a test file's name must end in \".TST\" (the program lists only those)";
    if (base.empty()) return "the name before \".TST\" is empty; give 1 to 8 letters and digits";
    if (base.size() > 8)
        return "\"" + base + "\" has " + std::to_string(base.size()) +
               " characters; the program's Open dialog takes at most 8";
    for (char c : base) {
        bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
        if (!ok)
            return "\"" + base + "\" holds \"" + std::string(1, c) +
                   "\"; the program's Open dialog takes only letters A to Z and digits";
    }
    return "";
}

// "a.tst" gives ".", "/a.tst" gives "/" and "x/y/a.tst" gives "x/y".
std::string FolderOf(const std::string& path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string BaseName(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string JoinPath(const std::string& folder, const std::string& name) {
    // Leaves out "." so that splitting "a.tst" and joining it again gives "a.tst", not "./a.tst".
    if (folder.empty() || folder == ".") return name;
    return folder.back() == '/' ? folder + name : folder + "/" + name;
}

std::string FindDosName(const std::string& folder, const std::string& name) {
    char wanted[DosNameSize];
    if (name.find('/') != std::string::npos || ParseDosName(name.c_str(), wanted) != 0)
        return Exists(JoinPath(folder, name)) ? name : "";
    DIR* dir = opendir(folder.c_str());
    // A folder that cannot be listed may still allow lookups by name, so the exact name is tried.
    if (!dir) return Exists(JoinPath(folder, name)) ? name : "";
    std::string found;
    while (dirent* d = readdir(dir)) {
        char dos[DosNameSize];
        if (!HostNameToDos(d->d_name, dos) || std::strcmp(dos, wanted) != 0) continue;
        // readdir gives no fixed order, so the smallest name by bytes is kept: "MATH.TST" wins
        // over "math.tst".
        if (found.empty() || std::strcmp(d->d_name, found.c_str()) < 0) found = d->d_name;
    }
    closedir(dir);
    return found;
}

std::string FindAsProgram(const std::string& path) {
    std::string found = FindDosName(FolderOf(path), BaseName(path));
    // Returns the caller's own spelling when nothing changes; joining again would turn "./a.tst"
    // into "a.tst".
    if (found.empty() || found == BaseName(path)) return path;
    return JoinPath(FolderOf(path), found);
}

bool MakeFolders(const std::string& path, std::string& error) {
    std::error_code ec;
    std::filesystem::create_directories(path, ec);
    // The second test makes sure that a folder really stands at path, even when no error was
    // reported.
    if (!ec && IsFolder(path)) return true;
    error = ec ? ec.message() : "a file stands there";
    return false;
}

bool IsFolder(const std::string& path) {
    struct stat st;
    // stat follows links, so a link to a folder counts as one; Exists uses lstat and so also sees
    // a dangling link.
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

} // namespace ktool
