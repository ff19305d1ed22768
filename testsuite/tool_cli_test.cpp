// keldrix-tool's command line: help, version and the exit status of a wrong call.
#include <sstream>

#include "tool_helpers.h"

namespace {
// The lines of a command's option list, from "Options:" to the blank line after it.
std::vector<std::string> OptionLines(const std::string& help) {
    // The heading is sought with both its line breaks, so the word inside a sentence does not
    // match; those 10 characters are skipped to start at the first option.
    std::istringstream in(help.substr(help.find("\nOptions:\n") + 10));
    std::vector<std::string> lines;
    // The blank line that ends the list is read but not kept, so back() is the last line of the
    // last option.
    for (std::string line; std::getline(in, line) && !line.empty();) lines.push_back(line);
    return lines;
}
} // namespace

TEST(ToolCli, HelpForTheToolAndEveryCommand) {
    ToolRun main = Tool({"--help"});
    EXPECT_EQ(main.status, 0);
    // rfind with position 0 can match only at the start, so a result of 0 means that the text
    // begins with the usage line.
    EXPECT_EQ(main.out.rfind("Usage: keldrix-tool COMMAND", 0), 0u);
    EXPECT_EQ(Tool({"help"}).out, main.out);
    // A new command has to be added here by hand to have its help checked. The three ways to ask
    // for it, --help, -h and the help command, must print the same text.
    for (std::string c : {"make", "show", "check", "scores", "init", "questions", "report"}) {
        ToolRun h = Tool({c, "--help"});
        EXPECT_EQ(h.status, 0) << c;
        EXPECT_EQ(h.out.rfind("Usage: keldrix-tool " + c, 0), 0u) << c;
        EXPECT_NE(h.out.find("Exit status:"), std::string::npos) << c;
        EXPECT_EQ(Tool({c, "-h"}).out, h.out) << c;
        EXPECT_EQ(Tool({"help", c}).out, h.out) << c;
        // Titles name a value only where the option takes one; texts fill the 80 columns, a
        // line broken only where its next word would not fit.
        std::vector<std::string> lines = OptionLines(h.out);
        // Has to be an ASSERT: back() on an empty vector is undefined.
        ASSERT_FALSE(lines.empty()) << c;
        EXPECT_EQ(lines.back().rfind("  -h, --help  ", 0), 0u) << c << ": " << lines.back();
        for (size_t i = 0; i < lines.size(); i++) {
            EXPECT_LE(lines[i].size(), 80u) << c << ": " << lines[i];
            size_t text = lines[i].find_first_not_of(' ');
            // An option starts at an indent of 6 or less; text that starts deeper carries on the
            // description of the line above. The first line has none above it to compare with.
            bool continued = i > 0 && text > 6;
            if (!continued) continue;
            size_t word = lines[i].find(' ', text);
            // A line of a single word has no space after it, so the word runs to the end of the
            // line.
            size_t wordLength = (word == std::string::npos ? lines[i].size() : word) - text;
            // The 1 is the space that would join the word to the line above. After a line of 74
            // characters, a word of 5 would end at column 80 and should have stayed there; one of
            // 6 would need 81, so the break is right.
            EXPECT_GT(lines[i - 1].size() + 1 + wordLength, 80u)
                << c << ": \"" << lines[i].substr(text, wordLength)
                << "\" fits after: " << lines[i - 1];
        }
    }
    // The spaces after --force show that no value title follows it.
    EXPECT_NE(Tool({"make", "--help"}).out.find("  -f, --force    "), std::string::npos);
    ToolRun v = Tool({"--version"});
    EXPECT_EQ(v.status, 0);
    // Only the start is compared, so a new version number does not break the test.
    EXPECT_EQ(v.out.rfind("keldrix-tool (KELDRIX) ", 0), 0u);
}

TEST(ToolCli, AWrongCallExitsWithTwoAndSaysWhatToDo) {
    // Each message is a line naming the fault and a line pointing to help: the tool's own while no
    // command is recognised, else that of the command. The test creates none of the files it
    // names, and the messages speak only of the call, so arguments have to be judged before any
    // file is opened.
    struct {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {{"frobnicate"},
         "keldrix-tool: unknown command 'frobnicate'\nTry 'keldrix-tool --help'.\n"},
        {{"--frob"}, "keldrix-tool: unknown option '--frob'\nTry 'keldrix-tool --help'.\n"},
        {{"make"}, "keldrix-tool make: no SOURCE given\nTry 'keldrix-tool make --help'.\n"},
        {{"make", "a.csv", "b.csv"},
         "keldrix-tool make: one SOURCE only\nTry 'keldrix-tool make --help'.\n"},
        {{"make", "a.csv", "-x"},
         "keldrix-tool make: unknown option '-x'\nTry 'keldrix-tool make --help'.\n"},
        {{"make", "a.csv", "-o"},
         "keldrix-tool make: option '-o' needs a value\nTry 'keldrix-tool make --help'.\n"},
        {{"make", "a.csv", "--force=yes"},
         "keldrix-tool make: option '--force=yes' takes no value\nTry 'keldrix-tool make "
         "--help'.\n"},
        {{"make", "a.csv", "--csv", "--aiken"},
         "keldrix-tool make: --csv and --aiken exclude each other\nTry 'keldrix-tool make "
         "--help'.\n"},
        {{"make", "a.csv", "--separator=|"},
         "keldrix-tool make: --separator takes , or ; or tab\nTry 'keldrix-tool make --help'.\n"},
        {{"make", "a.csv", "--", "--force"}, // after --, operands only
         "keldrix-tool make: one SOURCE only\nTry 'keldrix-tool make --help'.\n"},
        {{"show"}, "keldrix-tool show: no test file given\nTry 'keldrix-tool show --help'.\n"},
        {{"show", "A.TST", "--csv", "--gift"},
         "keldrix-tool show: --csv and --gift exclude each other\nTry 'keldrix-tool show "
         "--help'.\n"},
        {{"check"}, "keldrix-tool check: no test file given\nTry 'keldrix-tool check --help'.\n"},
        {{"scores", "--json", "--csv"},
         "keldrix-tool scores: --csv and --json exclude each other\nTry 'keldrix-tool scores "
         "--help'.\n"},
        {{"scores", "--summary"},
         "keldrix-tool scores: --summary goes with --csv\nTry 'keldrix-tool scores --help'.\n"},
        {{"scores", "A.SCR", "B.SCR"},
         "keldrix-tool scores: one score log only\nTry 'keldrix-tool scores --help'.\n"},
        {{"init", "a", "b"},
         "keldrix-tool init: one folder only\nTry 'keldrix-tool init --help'.\n"},
        {{"help", "nope"}, "keldrix-tool help: no command nope\nTry 'keldrix-tool help --help'.\n"},
        {{"help", "make", "show"},
         "keldrix-tool help: one command only\nTry 'keldrix-tool help --help'.\n"},
    };
    for (const auto& c : cases) {
        ToolRun r = Tool(c.args);
        // args[0] exists in every row of the table; the call without arguments has none and is
        // therefore made after the loop.
        EXPECT_EQ(r.status, 2) << c.args[0];
        EXPECT_EQ(r.err, c.message);
        // A wrong call leaves standard output empty, so a redirected result never holds an error
        // text.
        EXPECT_EQ(r.out, "");
    }
    EXPECT_EQ(Tool({}).status, 2);
}
