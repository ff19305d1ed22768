// Finding the demo tests and copying them whole, each written atomically.
#include "demo.h"

#include <algorithm>
#include <filesystem>

#include "files.h"
#include "text.h"

#ifndef KELDRIX_DEMO_DIR
#define KELDRIX_DEMO_DIR ""
#endif

namespace ktool {

namespace {

// The error code makes a missing folder read as one without tests. Directory order is unspecified,
// so the names are sorted to make the copying and its lists repeatable.
std::vector<std::string> TestsIn(const std::string& folder) {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(folder, ec)) {
        std::string name = e.path().filename().string();
        if (e.is_regular_file(ec) && TestNameProblem(name).empty()) names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

std::string FindDemoFolder(std::string& tried) {
    std::error_code ec;
    // On Linux this link names the running executable, so /usr/bin/tool leads to
    // /usr/share/keldrix/demo whatever the current folder is. If it cannot be read, that candidate
    // is left out.
    std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    std::vector<std::string> candidates;
    if (!ec)
        candidates.push_back((exe.parent_path() / ".." / "share/keldrix/demo").lexically_normal());
    if (*KELDRIX_DEMO_DIR) candidates.push_back(KELDRIX_DEMO_DIR);
    return FirstDemoFolder(candidates, tried);
}

std::string FirstDemoFolder(const std::vector<std::string>& candidates, std::string& tried) {
    // On success tried holds just the folders passed over before the one found.
    tried.clear();
    for (const auto& c : candidates) {
        if (!TestsIn(c).empty()) return c;
        tried += (tried.empty() ? "" : " or ") + c;
    }
    return "";
}

DemoCopy CopyDemoTests(const std::string& from, const std::string& to, bool replace) {
    DemoCopy result;
    for (const auto& name : TestsIn(from)) {
        std::string target = JoinPath(to, Upper(name)), bytes, error;
        // Looks for the name as the program would see it, before the source is read. A file that
        // appears after this test is still caught by the Exists result below.
        if (!replace && !FindDosName(to, name).empty()) {
            result.kept.push_back(Upper(name));
            continue;
        }
        // The first failure ends the copying; tests copied before it stay in place and remain
        // listed in copied.
        if (!ReadWholeFile(JoinPath(from, name), bytes, error, TestFileLimit)) {
            result.error = "cannot read " + JoinPath(from, name) + ": " + error;
            break;
        }
        // Inside the switch, continue goes on to the next test, while break only leaves the switch
        // and reaches the break below it, which ends the loop.
        switch (WriteFileAtomic(target, bytes, replace, error)) {
        case WriteResult::Written:
            result.copied.push_back(Upper(name));
            continue;
        case WriteResult::Exists:
            result.kept.push_back(Upper(name));
            continue;
        case WriteResult::Failed:
            result.error = "cannot write " + target + ": " + error;
            break;
        }
        break;
    }
    return result;
}

} // namespace ktool
