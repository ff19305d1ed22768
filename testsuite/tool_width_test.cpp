// The tables of scores and questions fit the terminal: long names and texts cut with a mark,
// never a line longer than the width; CSV and JSON whole whatever the width.
#include <fcntl.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <gmock/gmock.h>

#include <algorithm>
#include <sstream>

#include "answers_fixture.h"
#include "cli.h"
#include "text.h"
#include "tool_helpers.h"

using ::testing::HasSubstr;
using ::testing::Not;

namespace {
// Sets the width that the terminal says it has; false when it cannot.
bool SetColumns(int terminal, unsigned short columns) {
    winsize ws{};
    ws.ws_row = 25;
    ws.ws_col = columns;
    return terminal >= 0 && ioctl(terminal, TIOCSWINSZ, &ws) == 0;
}

// A pseudo-terminal pair whose terminal end says it has columns columns; -1 for an end that
// cannot be made.
struct Pty {
    int master = -1, terminal = -1;
};
Pty OpenPty(unsigned short columns) {
    Pty pty;
    pty.master = posix_openpt(O_RDWR | O_NOCTTY);
    if (pty.master < 0 || grantpt(pty.master) != 0 || unlockpt(pty.master) != 0) return pty;
    pty.terminal = open(ptsname(pty.master), O_RDWR | O_NOCTTY);
    if (!SetColumns(pty.terminal, columns)) {
        if (pty.terminal >= 0) close(pty.terminal);
        pty.terminal = -1;
    }
    return pty;
}
} // namespace

TEST(TextFit, CutAndFold) {
    struct CutCase {
        const char* text;
        size_t width;
        const char* cut;
    } cuts[] = {
        {"Zoe", 3, "Zoe"},     {"Zoe Martin", 4, "Zoe~"},
        {"Bérard", 4, "Bér~"}, {"Bérard", 6, "Bérard"},
        {"ab", 1, "~"},        {"ab", 0, ""},
    };
    for (const CutCase& c : cuts) EXPECT_EQ(ktool::Cut(c.text, c.width), c.cut) << c.text;
    struct FoldCase {
        const char* text;
        size_t width;
        const char* folded;
    } folds[] = {
        {"short", 10, "short\n"},
        {"one two three four", 9, "one two\n  three\n  four\n"},
        {"a/very/long/path: two", 8, "a/very/l\n  ong/pa\n  th:\n  two\n"},
        {"x\n\ny", 5, "x\n\ny\n"},
    };
    for (const FoldCase& f : folds) EXPECT_EQ(ktool::Fold(f.text, f.width), f.folded) << f.text;
}

TEST(TextFit, TheWidthIsTheTerminalsElseColumnsElse80) {
    int pipeFds[2];
    ASSERT_EQ(pipe(pipeFds), 0);
    struct Case {
        const char* columns;
        size_t width;
    } cases[] = {{nullptr, 80}, {"", 80}, {"100", 100}, {"abc", 80}, {"5", 80}, {"100x", 80}};
    for (const Case& c : cases)
        EXPECT_EQ(ktool::OutputWidth(pipeFds[1], c.columns), c.width)
            << (c.columns ? c.columns : "");
    close(pipeFds[0]);
    close(pipeFds[1]);
    auto [master, terminal] = OpenPty(132);
    ASSERT_GE(master, 0);
    ASSERT_GE(terminal, 0);
    EXPECT_EQ(ktool::OutputWidth(terminal, "100"), 132u) << "the terminal's own width first";
    ASSERT_TRUE(SetColumns(terminal, 0));
    EXPECT_EQ(ktool::OutputWidth(terminal, "100"), 100u) << "a terminal that does not say";
    close(terminal);
    close(master);
}

// The program's tables take the width of the terminal its output goes to, not that of its
// messages; output that cannot be written, however short, fails the call with a message.
TEST_F(ToolDir, TheProgramsOutputSetsTheWidthAndMustBeWritten) {
    auto [master, terminal] = OpenPty(40);
    ASSERT_GE(master, 0);
    ASSERT_GE(terminal, 0);
    int wide = open(Path("wide.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int messages = open(Path("messages.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(wide, 0);
    ASSERT_GE(messages, 0);
    Write("PLOXE.SCR",
          ScoreRecordBytes("Maximilian Alexander Fitzgerald-Browning", "WORDS", " 70.00"));
    EXPECT_EQ(ToolProgram(KELDRIX_TOOL_PROGRAM, {"scores", Path("PLOXE.SCR")}, wide, terminal), 0);
    std::istringstream lines(Read("wide.txt"));
    size_t longest = 0;
    for (std::string line; std::getline(lines, line);) longest = std::max(longest, line.size());
    EXPECT_GT(longest, 40u) << "folded to the messages' terminal";

    int full = open("/dev/full", O_WRONLY);
    ASSERT_GE(full, 0);
    EXPECT_EQ(ToolProgram(KELDRIX_TOOL_PROGRAM, {"--version"}, full, messages), 1);
    EXPECT_EQ(Read("messages.txt"), "keldrix-tool: cannot write the output\n");
    for (int fd : {full, messages, wide, terminal, master}) close(fd);
}

namespace {
// A student's name of the full 40 characters and a test of the longest texts: a question
// of 74 characters, choices of 25, one of them taken wrongly.
class WideTexts : public ToolDir {
  protected:
    void SetUp() override {
        ToolDir::SetUp();
        Write("long.csv",
              CsvRow(question, choice('a'), choice('b'), choice('c'), choice('d'), "1"));
        ASSERT_EQ(Make("long.csv", "LONG.TST").status, 0);
        ClassLogs logs;
        logs.Test("LONG", Read("LONG.TST"));
        logs.Completed(name, "LONG", {{1, 2, 900}}, {2026, 9, 14, 9, 0, 0});
        logs.Completed("Al", "LONG", {{1, 1, 800}}, {2026, 9, 15, 9, 0, 0});
        logs.Save(dir.string());
    }
    static std::string choice(char c) { return std::string(1, c) + std::string(24, 'x'); }
    const std::string name = "Maximilian Alexander Fitzgerald-Browning";
    const std::string question =
        "Which of these words means the same as the word that the teacher wrote up?";
};

void ExpectFits(const std::string& out, size_t width) {
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);)
        EXPECT_LE(ktool::Columns(line), width) << width << ": " << line;
}
} // namespace

TEST_F(WideTexts, TablesFitEveryWidthAndCutWithAMark) {
    ASSERT_EQ(name.size(), 40u);
    ASSERT_EQ(question.size(), 74u);
    for (size_t width : {80u, 60u, 40u, 20u}) {
        ToolRun scores = Tool({"scores", dir.string()}, width);
        EXPECT_EQ(scores.status, 0) << scores.err;
        ExpectFits(scores.out, width);
        ToolRun questions = Tool({"questions", dir.string()}, width);
        EXPECT_EQ(questions.status, 0) << questions.err;
        ExpectFits(questions.out, width);
        if (width < 60) continue; // too narrow for more than the figures
        EXPECT_THAT(scores.out, HasSubstr("  LONG         0.00  2026-09-14 09:00\n"))
            << "the figures and the date kept whole";
        EXPECT_THAT(questions.out, HasSubstr("   1      2      1     50.0       0.8  2 bx"));
        EXPECT_THAT(questions.out, HasSubstr("~  Which of th"));
        EXPECT_THAT(questions.out, HasSubstr("~\n")) << "the question cut, with its mark";
    }
    EXPECT_EQ(Tool({"scores", dir.string()}, 2).status, 0) << "as narrow as an indent";
    // A line wider than the terminal is cut at its last column, which shows the mark.
    EXPECT_THAT(Tool({"scores", dir.string()}, 40).out,
                HasSubstr("\n   1  Max~  LONG         0.00  2026-09-~\n"));
    ToolRun scores = Tool({"scores", dir.string()}, 80);
    EXPECT_THAT(scores.out,
                HasSubstr("   1  " + name.substr(0, 36) + "~  LONG         0.00  2026"));
    EXPECT_THAT(scores.out, HasSubstr("      " + name + "  LONG")) << "the summary has room";
    ToolRun wide = Tool({"questions", dir.string()}, 160);
    EXPECT_THAT(wide.out, HasSubstr("2 " + choice('b') + " (1)  " + question + "\n"));
    EXPECT_THAT(wide.out, Not(HasSubstr("~")));
    // Without dates the student's column takes the date's room: 35 of 60 columns.
    std::filesystem::remove(Path("PLOXE.ANS"));
    EXPECT_THAT(Tool({"scores", dir.string()}, 60).out,
                HasSubstr("   1  " + name.substr(0, 34) + "~  LONG         0.00\n"));
}

TEST_F(WideTexts, CsvAndJsonStayWhole) {
    for (std::vector<std::string> args : {std::vector<std::string>{"scores", dir.string(), "--csv"},
                                          {"scores", dir.string(), "--json"},
                                          {"scores", dir.string(), "--csv", "--summary"},
                                          {"questions", dir.string(), "--csv"},
                                          {"questions", dir.string(), "--json"},
                                          {"questions", dir.string(), "--excel"}}) {
        ToolRun r = Tool(args, 40);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_THAT(r.out, HasSubstr(args[0] == "scores" ? name : question)) << args.back();
        EXPECT_THAT(r.out, Not(HasSubstr("~"))) << args.back();
    }
}
