// Scaffolding for the teacher's tool tests: a temporary folder and calls of the tool.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "text.h"

// The ways the tool judges records: 16 bytes at a time (false) and, where the processor has
// AVX2, 32 (true), each taken in turn by setting its way's flag for a scope.
inline std::vector<bool> WideWays() {
    return ktool::ProcessorHasAvx2() ? std::vector<bool>{false, true} : std::vector<bool>{false};
}
struct InWay {
    bool& flag;
    bool was;
    InWay(bool& wayFlag, bool wide) : flag(wayFlag), was(wayFlag) { flag = wide; }
    ~InWay() { flag = was; }
    InWay(const InWay&) = delete;
    InWay& operator=(const InWay&) = delete;
};

struct ToolRun {
    int status;
    std::string out, err;
};

// One call of the tool, as from a shell, its tables for a terminal width columns wide.
ToolRun Tool(const std::vector<std::string>& args, size_t width = 80);

// The tool's program at path in a child, its output to out and its messages to err, COLUMNS
// unset; its exit status, or -1 when it did not exit.
int ToolProgram(const std::string& path, const std::vector<std::string>& args, int out, int err);

class ToolDir : public ::testing::Test {
  protected:
    std::filesystem::path dir;

    void SetUp() override;
    void TearDown() override;

    std::string Path(const std::string& name) const { return (dir / name).string(); }
    void Write(const std::string& name, const std::string& bytes) const;
    std::string Read(const std::string& name) const;
    // The folder's entries, sorted: shows that nothing (no temporary file) was left behind.
    std::vector<std::string> Names() const;
    // make SOURCE -o NAME.TST in the folder, with more arguments after.
    ToolRun Make(const std::string& source, const std::string& output,
                 std::vector<std::string> more = {}) const;
};

// A CSV row: the question, four choices and the answer, each quoted as needed.
std::string CsvRow(const std::string& question, const std::string& c1, const std::string& c2,
                   const std::string& c3, const std::string& c4, const std::string& answer);
// n well-formed rows, "Question k" with choices "a k" to "d k" and answers 1 to 4 in turn.
std::string CsvQuestions(int n);
