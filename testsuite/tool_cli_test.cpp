// keldrix-tool's command line: help, version and the exit status of a wrong call.
#include "tool_helpers.h"

TEST(ToolCli, HelpForTheToolAndEveryCommand) {
    ToolRun main = Tool({"--help"});
    EXPECT_EQ(main.status, 0);
    EXPECT_EQ(main.out.rfind("Usage: keldrix-tool COMMAND", 0), 0u);
    EXPECT_EQ(Tool({"help"}).out, main.out);
    for (std::string c : {"make", "show", "check", "scores", "init"}) {
        ToolRun h = Tool({c, "--help"});
        EXPECT_EQ(h.status, 0) << c;
        EXPECT_EQ(h.out.rfind("Usage: keldrix-tool " + c, 0), 0u) << c;
        EXPECT_NE(h.out.find("Exit status:"), std::string::npos) << c;
        EXPECT_EQ(Tool({c, "-h"}).out, h.out) << c;
        EXPECT_EQ(Tool({"help", c}).out, h.out) << c;
    }
    ToolRun v = Tool({"--version"});
    EXPECT_EQ(v.status, 0);
    EXPECT_EQ(v.out.rfind("keldrix-tool (KELDRIX) ", 0), 0u);
}

TEST(ToolCli, AWrongCallExitsWithTwoAndSaysWhatToDo) {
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
        {{"show"}, "keldrix-tool show: no test file given\nTry 'keldrix-tool show --help'.\n"},
        {{"check"}, "keldrix-tool check: no test file given\nTry 'keldrix-tool check --help'.\n"},
        {{"scores", "--json", "--csv"},
         "keldrix-tool scores: --csv and --json exclude each other\nTry 'keldrix-tool scores "
         "--help'.\n"},
        {{"scores", "--summary"},
         "keldrix-tool scores: --summary goes with --csv\nTry 'keldrix-tool scores --help'.\n"},
        {{"init", "a", "b"},
         "keldrix-tool init: one folder only\nTry 'keldrix-tool init --help'.\n"},
        {{"help", "nope"}, "keldrix-tool help: no command nope\nTry 'keldrix-tool help --help'.\n"},
        {{"help", "make", "show"},
         "keldrix-tool help: one command only\nTry 'keldrix-tool help --help'.\n"},
    };
    for (const auto& c : cases) {
        ToolRun r = Tool(c.args);
        EXPECT_EQ(r.status, 2) << c.args[0];
        EXPECT_EQ(r.err, c.message);
        EXPECT_EQ(r.out, "");
    }
    EXPECT_EQ(Tool({}).status, 2);
}
