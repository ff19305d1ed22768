// Kept versions of test files: the copy written before make replaces a file, and read back
// by the version a run names. A copy's name says its version, so reading one takes no
// listing of the folder and no more than the one file.
#include "versions.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <sys/stat.h>

#include "files.h"
#include "testfile.h"
#include "text.h"

namespace ktool {

// Keeps the old content of a test file under a name made of its test, CRC-32 and size, and finds
// it again by them. KeepReplaced must run while the old file is still in place, since it reads the
// content from there. LoadKeptVersion builds the path straight from a full version, while
// FindKeptVersion knows only the CRC and searches the folder. Both believe a name only after
// KeptBytes has compared it with the content. ChangedQuestions and ChangesText then tell how two
// versions differ.
const char* const KeptFolderName = "VERSIONS";

namespace {

constexpr size_t LargestTest = size_t(MaxEntries) * sizeof(TestEntry);
constexpr SizeLimit KeptLimit{LargestTest, "that a test of 50 questions takes"};

// A size the program loads a test of, and so one that a run can name.
bool Loadable(uint64_t size) {
    // The size must be a whole number of entries, at least one and at most MaxEntries.
    return size > 0 && size <= LargestTest && size % sizeof(TestEntry) == 0;
}

// Padded to eight digits, because ParseKeptName looks for the dash before them at a fixed
// distance.
std::string Hex(uint32_t crc) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%08X", crc);
    return buf;
}

bool Digits(std::string_view s, bool hex) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [hex](char c) {
        return (c >= '0' && c <= '9') ||
               (hex && ((c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f')));
    });
}

// "WORDS-01197F06-1810.TST": the test and the version; false for any other name.
bool ParseKeptName(const std::string& name, std::string& test, TestVersion& version) {
    if (!name.ends_with(".TST")) return false;
    std::string_view s(name);
    s.remove_suffix(4);
    // Read from the right, so a dash in the test's name does not shift the parts. In
    // "WORDS-01197F06-1810" the last dash is at 14, the CRC fills 6 to 13 and the other dash is at
    // 5. A last dash under 10 would leave no room for a test name.
    size_t sizeDash = s.rfind('-');
    if (sizeDash == std::string_view::npos || sizeDash < 10 || s[sizeDash - 9] != '-') return false;
    std::string_view crc = s.substr(sizeDash - 8, 8), size = s.substr(sizeDash + 1);
    test = std::string(s.substr(0, sizeDash - 9));
    // These checks keep std::stoul below from throwing, and nine digits at most (999999999) fit in
    // 32 bits.
    if (!Digits(crc, true) || !Digits(size, false) || size.size() > 9 ||
        !TestNameProblem(test + ".TST").empty() || Upper(test) != test)
        return false;
    version.crc = uint32_t(std::stoul(std::string(crc), nullptr, 16));
    version.size = uint32_t(std::stoul(std::string(size)));
    // Building the name again and comparing admits one spelling per version: a CRC in small
    // letters or a size such as 01810 is refused. This counts on JoinPath adding nothing for the
    // folder ".".
    return KeptPath(".", test, version) == JoinPath(KeptFolderName, name);
}

// The test name of a test file's path: its last part without .TST, in capitals.
std::string TestOf(const std::string& path) {
    std::string base = BaseName(path);
    // The last four characters go unchecked, so the path must already end in .TST or an extension
    // of that length.
    return Upper(base.substr(0, base.size() - 4));
}

// False both for a file that cannot be read and for one whose content no longer fits its name; the
// reason is dropped. bytes may be filled even then, so use it only on true.
bool KeptBytes(const std::string& path, TestVersion version, std::string& bytes) {
    std::string error;
    return ReadWholeFile(path, bytes, error, KeptLimit) && VersionOf(bytes) == version;
}

} // namespace

// The same content of the same test gives the same path, so keeping it twice makes no second copy.
std::string KeptPath(const std::string& folder, const std::string& test, TestVersion version) {
    return JoinPath(JoinPath(folder, KeptFolderName), Upper(test) + "-" + Hex(version.crc) + "-" +
                                                          std::to_string(version.size) + ".TST");
}

KeepResult KeepReplaced(const std::string& path, std::string_view bytes, std::string& kept,
                        std::string& error) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0) {
        if (errno == ENOENT) return KeepResult::Nothing;
        error = std::strerror(errno);
        return KeepResult::Failed;
    }
    if (!S_ISREG(st.st_mode)) return KeepResult::Nothing;
    // Judged by the size alone, before anything is read.
    if (!Loadable(uint64_t(st.st_size))) return KeepResult::Unusable;
    std::string old, existing;
    if (!ReadWholeFile(path, old, error, KeptLimit)) return KeepResult::Failed;
    // The new content equals the old, so replacing the file loses nothing.
    if (old == bytes) return KeepResult::Nothing;
    TestVersion version = VersionOf(old);
    // Set before the copy is written, so kept can name a file that does not exist when the result
    // is Failed.
    kept = KeptPath(FolderOf(path), TestOf(path), version);
    // Made again from an earlier source: that version may be kept already.
    if (KeptBytes(kept, version, existing)) return KeepResult::Kept;
    if (!MakeFolders(FolderOf(kept), error)) {
        error = "cannot make the folder " + FolderOf(kept) + ": " + error;
        return KeepResult::Failed;
    }
    // Also reached when a file of this name exists but does not hold the version.
    if (WriteFileAtomic(kept, old, true, error) != WriteResult::Written) {
        error = "cannot write " + kept + ": " + error;
        return KeepResult::Failed;
    }
    return KeepResult::Kept;
}

bool LoadKeptVersion(const std::string& folder, const std::string& test, TestVersion version,
                     std::vector<TestEntry>& entries, std::string& path) {
    // The name is checked before a path is built from it, and a size no test can have needs no
    // look at the disk.
    if (!TestNameProblem(test + ".TST").empty() || !Loadable(version.size)) return false;
    std::string bytes, at = KeptPath(folder, test, version);
    if (!KeptBytes(at, version, bytes)) return false;
    // path and entries are set only once the content has proved right; on false both stay as they
    // were.
    path = at;
    entries = CheckTestFile(bytes).entries;
    return true;
}

// Gives question numbers from 1 in rising order, as ChangesText needs them. Questions that only
// one side has count as changed: 3 against 5 entries with the first three alike gives 4 and 5.
std::vector<int> ChangedQuestions(const std::vector<TestEntry>& a,
                                  const std::vector<TestEntry>& b) {
    // Compares the text that FieldText reads, not raw bytes, so a difference in the padding alone
    // is no change.
    auto same = [](const TestEntry& x, const TestEntry& y) {
        for (int j = 0; j < 4; j++)
            if (FieldText(x.Choices[j]) != FieldText(y.Choices[j])) return false;
        return FieldText(x.Question) == FieldText(y.Question) &&
               FieldText(x.Answer) == FieldText(y.Answer);
    };
    std::vector<int> changed;
    for (size_t k = 0; k < std::max(a.size(), b.size()); k++)
        if (k >= a.size() || k >= b.size() || !same(a[k], b[k])) changed.push_back(int(k + 1));
    return changed;
}

std::string ChangesText(const std::vector<int>& changed) {
    if (changed.empty()) return "no question differs from the test file now";
    // Runs of three or more as "4 to 9".
    std::vector<std::string> parts;
    // 1, 2, 4, 5, 6, 9 becomes "1, 2, 4 to 6 and 9". A run of two fails the test for three, so its
    // numbers are put out singly.
    for (size_t i = 0; i < changed.size();) {
        size_t j = i;
        while (j + 1 < changed.size() && changed[j + 1] == changed[j] + 1) j++;
        if (j - i >= 2) {
            parts.push_back(std::to_string(changed[i]) + " to " + std::to_string(changed[j]));
            i = j + 1;
        } else {
            parts.push_back(std::to_string(changed[i++]));
        }
    }
    std::string list = parts[0];
    for (size_t i = 1; i < parts.size(); i++)
        list += (i + 1 == parts.size() ? " and " : ", ") + parts[i];
    // Goes by the questions and not by the parts: "4 to 6" is one part but still takes the plural.
    bool one = changed.size() == 1;
    return std::string(one ? "question " : "questions ") + list + (one ? " differs" : " differ") +
           " from the test file now";
}

bool ParseCrc(const std::string& text, uint32_t& crc) {
    // Exactly eight hex digits, in capitals or small letters, always fit in 32 bits; crc is left
    // alone on false.
    if (text.size() != 8 || !Digits(text, true)) return false;
    crc = uint32_t(std::stoul(text, nullptr, 16));
    return true;
}

bool FindKeptVersion(const std::string& testPath, uint32_t crc, std::string& path,
                     std::string& error) {
    std::string problem = TestNameProblem(BaseName(testPath));
    if (!problem.empty()) {
        error = testPath + ": " + problem;
        return false;
    }
    std::string folder = FolderOf(testPath), test = TestOf(testPath);
    std::string dir = JoinPath(folder, KeptFolderName);
    // Several files can share a test and a CRC and differ in the size they name, so all of them
    // are gathered first.
    std::vector<std::pair<std::string, TestVersion>> named;
    // A folder that cannot be opened, or does not exist yet, ends in the same "no copy" error as
    // an empty one.
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d)) {
            std::string t;
            TestVersion v;
            if (ParseKeptName(e->d_name, t, v) && t == test && v.crc == crc)
                named.emplace_back(e->d_name, v);
        }
        closedir(d);
    }
    // readdir promises no order; sorting makes the choice the same on each run.
    std::sort(named.begin(), named.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    std::string bytes;
    for (const auto& [name, version] : named)
        if (KeptBytes(JoinPath(dir, name), version, bytes)) {
            path = JoinPath(dir, name);
            return true;
        }
    error = "no copy of " + test + ".TST with CRC-32 " + Hex(crc) + " kept in " + dir;
    // Tells a copy whose content was changed or cannot be read from one that was not there at all.
    if (!named.empty())
        error += " (" +
                 Plural((long long)named.size(), "file is named so but does not",
                        "files are named so but do not") +
                 " hold that version)";
    return false;
}

std::string KeptCopyProblem(const std::string& path, std::string_view bytes) {
    std::string test;
    TestVersion named;
    // Both the folder and the full form of the name must fit; any other path gets no problem,
    // whatever it holds.
    if (BaseName(FolderOf(path)) != KeptFolderName || !ParseKeptName(BaseName(path), test, named))
        return "";
    TestVersion held = VersionOf(bytes);
    if (held == named) return "";
    return "the kept copy of " + test + ".TST named for " + std::to_string(named.size) +
           " bytes, CRC-32 " + Hex(named.crc) + " holds " + std::to_string(held.size) +
           " bytes, CRC-32 " + Hex(held.crc) + ": it was changed since it was kept";
}

} // namespace ktool
