// Host files for the tool: whole-file reads, atomic writes, and the names the program sees.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

namespace ktool {

// The most of a file the tool reads, and why no real file of its kind is larger.
struct SizeLimit {
    size_t bytes;
    const char* why; // follows "more than the N bytes (M MiB) "
};
constexpr SizeLimit SourceLimit{size_t(1) << 20,
                                "that any source of a test of at most 50 questions needs; is it "
                                "the right file?"};
constexpr SizeLimit TestFileLimit{size_t(1) << 20,
                                  "that the tool reads as a test file; one of 50 questions is "
                                  "9050 bytes"};

// The whole file; false with a reason ("No such file or directory", "it is not a regular
// file", "it is N bytes, more than ...") when it cannot be read. Only regular files are
// read, and their size is checked before anything is read. The name "-" reads standard
// input, up to the same limit.
bool ReadWholeFile(const std::string& path, std::string& bytes, std::string& error,
                   SizeLimit limit);

// A regular file opened for reading (its size in size when wanted), with the same checks;
// -1 and the reason when it cannot be. For reading a log in pieces. A class folder's own
// files (names ending in .SCR, .ANS or .TST, in any letter case) are opened as the program
// opens them: a symbolic link only to a regular file beneath the file's folder, and one that
// leads elsewhere is refused unopened ("it is a link that leads out of its folder ...").
int OpenRegularFile(const std::string& path, std::string& error, size_t* size);
// The first n bytes of a regular file at most; false, with the reason, when it cannot be opened
// or read.
bool ReadFileStart(const std::string& path, std::string& bytes, std::string& error, size_t n);

enum class WriteResult { Written, Exists, Failed };

// Writes bytes to path whole or not at all: a temporary file in the same folder, flushed to
// disk and renamed into place, the folder flushed after. An existing file (or one the
// program would take for it: the same name in other letter case) is replaced only with
// replace set. On failure nothing is left behind and error says why.
WriteResult WriteFileAtomic(const std::string& path, const std::string& bytes, bool replace,
                            std::string& error);

// Where a writer puts its bytes; false once a write failed.
using FilePut = std::function<bool(const char*, size_t)>;
// The same with the bytes handed over by write as it makes them, so that a large file is
// never held whole; write returns false when it could not finish (error is then "the file
// could not be made whole" unless a write failed with a reason).
WriteResult WriteFileAtomic(const std::string& path,
                            const std::function<bool(const FilePut&)>& write, bool replace,
                            std::string& error);

// Creates an empty file that must not exist yet (nor under the same name in other letter
// case), flushed to disk: with mode as given (the umask left out), or 0666 less the umask
// when mode is negative.
WriteResult CreateEmptyFile(const std::string& path, std::string& error, int mode = -1);

// Why name (the last part of a path) is no test file name the Open dialog can take, or ""
// when it is one: 1 to 8 letters and digits, then ".TST", in any letter case.
std::string TestNameProblem(const std::string& name);

// The folder part of a path ("." when there is none) and the last part.
std::string FolderOf(const std::string& path);
std::string BaseName(const std::string& path);
std::string JoinPath(const std::string& folder, const std::string& name);

// The host file in folder that the program sees as name, by the program's own DOS name
// rules (letter case does not count): of several, the first in host name order, as the
// program opens it. A name that is no DOS name stands only for itself. "" when none exists.
std::string FindDosName(const std::string& folder, const std::string& name);

// path with its last part replaced by the host file the program would open for it; path
// itself when there is none.
std::string FindAsProgram(const std::string& path);

// Creates a folder and its parents; false with the reason.
bool MakeFolders(const std::string& path, std::string& error);

bool IsFolder(const std::string& path);

} // namespace ktool
