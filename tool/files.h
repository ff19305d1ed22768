// Host files for the tool: whole-file reads, atomic writes, and the names the program sees.
#pragma once

#include <string>

namespace ktool {

// The whole file; false with a reason ("No such file or directory") when it cannot be read.
// The name "-" reads standard input.
bool ReadWholeFile(const std::string& path, std::string& bytes, std::string& error);

enum class WriteResult { Written, Exists, Failed };

// Writes bytes to path whole or not at all: a temporary file in the same folder, flushed to
// disk and renamed into place, the folder flushed after. An existing file (or one the
// program would take for it: the same name in other letter case) is replaced only with
// replace set. On failure nothing is left behind and error says why.
WriteResult WriteFileAtomic(const std::string& path, const std::string& bytes, bool replace,
                            std::string& error);

// Creates an empty file that must not exist yet (nor under the same name in other letter
// case), flushed to disk.
WriteResult CreateEmptyFile(const std::string& path, std::string& error);

// Why name (the last part of a path) is no test file name the Open dialog can take, or ""
// when it is one: 1 to 8 letters and digits, then ".TST", in any letter case.
std::string TestNameProblem(const std::string& name);

// The folder part of a path ("." when there is none) and the last part.
std::string FolderOf(const std::string& path);
std::string BaseName(const std::string& path);
std::string JoinPath(const std::string& folder, const std::string& name);

// The host file in folder that the program sees as name (DOS names know no letter case):
// the name itself when it exists, else the first entry equal to it in upper case, else "".
std::string FindDosName(const std::string& folder, const std::string& name);

bool IsFolder(const std::string& path);

} // namespace ktool
