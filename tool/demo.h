// The demo tests that come with the program, for `init --demo`.
#pragma once

#include <string>
#include <vector>

namespace ktool {

// The folder of the demo tests: share/keldrix/demo beside the folder of the executable (an
// installed tool), else the build tree's demo folder. "" when neither holds a test; tried
// then lists the folders looked in.
std::string FindDemoFolder(std::string& tried);
// The first of candidates that holds a test, or "" with tried listing them all ("A or B").
std::string FirstDemoFolder(const std::vector<std::string>& candidates, std::string& tried);

struct DemoCopy {
    std::vector<std::string> copied, kept; // names of tests copied, and of those left alone
    std::string error;                     // why copying stopped, or ""
};

// Copies every test file of from into to; a test that to holds already (under the same name
// for the program) is replaced only with replace set.
DemoCopy CopyDemoTests(const std::string& from, const std::string& to, bool replace);

} // namespace ktool
