// Scaffolding for the teacher's tool tests.
#include "tool_helpers.h"

#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "cli.h"
#include "csv.h"

// Gives the tests two ways to run the tool: Tool calls it inside the test process and catches its
// output in strings, while ToolProgram starts the real program in a child that writes to the
// caller's descriptors. ToolDir gives each test a new temporary folder and removes it afterwards;
// its Make builds a command line on that folder and passes it to Tool. The CSV functions build
// sources for those runs.
ToolRun Tool(const std::vector<std::string>& args, size_t width) {
    std::ostringstream out, err;
    int status = ktool::RunTool(args, out, err, width);
    return {status, out.str(), err.str()};
}

int ToolProgram(const std::string& path, const std::vector<std::string>& args, int out, int err) {
    pid_t pid = fork();
    if (pid == 0) {
        unsetenv("COLUMNS");
        // The child leaves with _exit, so that it neither flushes the output buffers copied from
        // the test process nor runs its exit handlers.
        if (dup2(out, STDOUT_FILENO) < 0 || dup2(err, STDERR_FILENO) < 0) _exit(120);
        std::vector<char*> argv{const_cast<char*>(path.c_str())};
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(path.c_str(), argv.data());
        _exit(121);
    }
    int status = -1;
    // A child ended by a signal gives -1, and so does a failed fork, because status starts at a
    // value that does not read as an exit.
    return waitpid(pid, &status, 0) == pid && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void ToolDir::SetUp() {
    char templ[] = "/tmp/keldrix-tool-test-XXXXXX";
    // mkdtemp writes the name it chose over the X's, so templ must be a writable array.
    dir = mkdtemp(templ);
}

void ToolDir::TearDown() {
    std::error_code ec;
    // With ec given, a failed removal does not throw out of the teardown.
    std::filesystem::remove_all(dir, ec);
}

void ToolDir::Write(const std::string& name, const std::string& bytes) const {
    // The stream is a temporary, closed at the end of the statement, so the bytes are in the file
    // before the tool reads it.
    std::ofstream(dir / name, std::ios::binary) << bytes;
}

std::string ToolDir::Read(const std::string& name) const {
    std::ifstream in(dir / name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::vector<std::string> ToolDir::Names() const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir))
        names.push_back(e.path().filename().string());
    // A directory is listed in no set order.
    std::sort(names.begin(), names.end());
    return names;
}

ToolRun ToolDir::Make(const std::string& source, const std::string& output,
                      std::vector<std::string> more) const {
    std::vector<std::string> args = {"make", Path(source), "-o", Path(output)};
    args.insert(args.end(), more.begin(), more.end());
    return Tool(args);
}

std::string CsvRow(const std::string& question, const std::string& c1, const std::string& c2,
                   const std::string& c3, const std::string& c4, const std::string& answer) {
    using ktool::CsvField;
    // The answer goes in as given, without CsvField.
    return CsvField(question) + "," + CsvField(c1) + "," + CsvField(c2) + "," + CsvField(c3) + "," +
           CsvField(c4) + "," + answer + "\n";
}

std::string CsvQuestions(int n) {
    std::string s;
    for (int k = 1; k <= n; k++) {
        std::string i = std::to_string(k);
        s += CsvRow("Question " + i, "a " + i, "b " + i, "c " + i, "d " + i,
                    std::to_string((k - 1) % 4 + 1));
    }
    return s;
}
