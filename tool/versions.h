// Earlier versions of test files. When make replaces a test file, the file it replaces is
// kept in the folder VERSIONS beside it, named by the test, its CRC-32 and its size
// (VERSIONS/WORDS-01197F06-1810.TST), the version that the answers log's runs name. The
// program lists and opens only files of its own folder, so it never sees them; the tool
// reads them back to show the questions of runs taken with an earlier version.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "answers.h"
#include "formats/records.h"

namespace ktool {

extern const char* const KeptFolderName; // "VERSIONS"

// Where the copy of one version of test (its name without .TST) in folder is kept.
std::string KeptPath(const std::string& folder, const std::string& test, TestVersion version);

enum class KeepResult {
    Nothing,  // no file to replace, or one with the same bytes
    Kept,     // kept now, or already kept from an earlier replacement
    Unusable, // a file no run can have been taken with (not whole records, over 50)
    Failed,
};

// Before the test file at path is replaced by bytes: keeps the file that stands there,
// written atomically; kept is its copy's path. On failure error says why, and the test file
// must not be replaced.
KeepResult KeepReplaced(const std::string& path, std::string_view bytes, std::string& kept,
                        std::string& error);

// The questions of one version of test from its kept copy in folder; false when no copy
// holds exactly that version. Only the one file that the version names is read, and none
// larger than a test of 50 questions: a folder of forged copies costs nothing more.
bool LoadKeptVersion(const std::string& folder, const std::string& test, TestVersion version,
                     std::vector<TestEntry>& entries, std::string& path);

// The numbers (from 1) of the questions that differ between two versions: in the question,
// a choice or the answer as the program shows and scores them, or present in one only.
std::vector<int> ChangedQuestions(const std::vector<TestEntry>& a, const std::vector<TestEntry>& b);
// "question 4 differs from the test file now", "questions 2, 4 and 7 differ ...".
std::string ChangesText(const std::vector<int>& changed);

// The CRC-32 of --version: 8 hexadecimal digits, either case; false for anything else.
bool ParseCrc(const std::string& text, uint32_t& crc);
// The kept copy of the test file at testPath whose CRC-32 is crc, in the folder VERSIONS
// beside it; false with error when there is none.
bool FindKeptVersion(const std::string& testPath, uint32_t crc, std::string& path,
                     std::string& error);
// For a kept copy (a file of a VERSIONS folder named as make names them): why its bytes
// are not the version its name says, or "" (also for any other file).
std::string KeptCopyProblem(const std::string& path, std::string_view bytes);

} // namespace ktool
