// keldrix-tool's help, parser and manual held together: each command's options as its table
// gives them to the parser, as its help lists them and as its manual section and synopsis
// line name them; and every example of the manual run as written.
#include <gmock/gmock.h>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>

#include "answers_fixture.h"
#include "commands/command.h"
#include "tool_helpers.h"

using ::testing::HasSubstr;

namespace {

// The manual's source, its escaped hyphens ("\-") made plain.
std::string Manual() {
    std::ifstream in(KELDRIX_TOOL_MANUAL);
    std::stringstream s;
    s << in.rdbuf();
    return std::regex_replace(s.str(), std::regex(R"(\\-)"), "-");
}

// The lines from the first that begins with start up to the next that begins with one of
// ends (not included).
std::string Section(const std::string& text, const std::string& start,
                    std::initializer_list<const char*> ends) {
    std::istringstream in(text);
    std::string line, out;
    bool inside = false;
    while (std::getline(in, line)) {
        bool isEnd = false;
        for (const char* e : ends) isEnd = isEnd || line.rfind(e, 0) == 0;
        if (inside && isEnd) break;
        if (!inside && line.rfind(start, 0) == 0) inside = true;
        if (inside) out += line + "\n";
    }
    return out;
}

// The options a text names: "--name" as long ones, "-x" (alone) as short ones ("-x").
std::set<std::string> OptionsIn(const std::string& text) {
    std::set<std::string> found;
    static const std::regex option(R"((^|[^\w-])(--[a-z][a-z-]*[a-z]|-[a-zA-Z])(?![\w-]))");
    for (std::sregex_iterator i(text.begin(), text.end(), option), end; i != end; ++i)
        found.insert((*i)[2]);
    return found;
}

std::set<std::string> TableOptions(const ktool::CommandSpec& c) {
    std::set<std::string> names;
    for (const auto& o : c.options) {
        names.insert(std::string("--") + o.name);
        if (o.letter) names.insert(std::string("-") + o.letter);
    }
    return names;
}

// A synopsis names each option once, in one of its forms: the options it names, each by
// its long name.
std::set<std::string> LongNames(const ktool::CommandSpec& c, const std::set<std::string>& named) {
    std::set<std::string> names;
    for (std::string n : named) {
        for (const auto& o : c.options)
            if (n.size() == 2 && n[1] == o.letter) n = std::string("--") + o.name;
        names.insert(n);
    }
    return names;
}

} // namespace

TEST(ToolManual, EveryCommandsOptionsAreThoseItsHelpAndManualName) {
    std::string manual = Manual();
    std::set<std::string> manualCommands, helpCommands;
    for (const ktool::CommandSpec* c : ktool::Commands()) {
        std::string name = c->name;
        std::set<std::string> table = TableOptions(*c), longNames;
        for (const auto& o : c->options) longNames.insert(std::string("--") + o.name);
        for (const auto& o : c->options) {
            std::vector<std::string> args = {name, std::string("--") + o.name};
            if (*o.value) args.push_back("x");
            std::map<std::string, std::string> opts;
            std::vector<std::string> operands;
            EXPECT_EQ(ktool::ParseOptions(*c, args, opts, operands), "") << name << " " << o.name;
            EXPECT_EQ(opts.count(o.name), 1u) << name << " " << o.name;
        }
        std::set<std::string> help = table;
        help.insert({"--help", "-h"});
        EXPECT_EQ(OptionsIn(ktool::CommandHelp(*c)), help) << name;
        EXPECT_EQ(LongNames(*c, OptionsIn(c->usage)), longNames) << name << ": its usage line";
        if (name == "help") continue; // the manual's synopsis and description name it
        EXPECT_EQ(OptionsIn(Section(manual, ".SS " + name, {".SS", ".SH"})), table)
            << name << ": its manual section";
        EXPECT_EQ(LongNames(*c, OptionsIn(Section(manual, ".B keldrix-tool " + name, {".br"}))),
                  longNames)
            << name << ": its synopsis line";
        manualCommands.insert(name);
    }
    std::set<std::string> sections;
    std::string commands = Section(manual, ".SH COMMANDS", {".SH SOURCE"});
    static const std::regex heading(R"(\.SS (\w+))");
    for (std::sregex_iterator i(commands.begin(), commands.end(), heading), end; i != end; ++i)
        sections.insert((*i)[1]);
    EXPECT_EQ(sections, manualCommands);
}

TEST(ToolManual, HelpFitsAnEightyColumnTerminal) {
    std::vector<std::string> helps = {ktool::ToolHelp()};
    for (const ktool::CommandSpec* c : ktool::Commands()) helps.push_back(ktool::CommandHelp(*c));
    for (const std::string& h : helps) {
        std::istringstream in(h);
        for (std::string line; std::getline(in, line);) EXPECT_LE(line.size(), 80u) << line;
    }
    ToolRun all = Tool({"--help"});
    for (const ktool::CommandSpec* c : ktool::Commands())
        EXPECT_THAT(all.out, HasSubstr(std::string("\n  ") + c->name + " " + c->operands + " "));
}

namespace {
// The examples run in a folder of their own, as the current folder.
class ManualExamples : public ToolDir {
  protected:
    void SetUp() override {
        ToolDir::SetUp();
        before = std::filesystem::current_path();
        std::filesystem::current_path(dir);
    }
    void TearDown() override {
        std::filesystem::current_path(before);
        ToolDir::TearDown();
    }
    // What the students do in "(cd class && keldrix)": two of them take WORDS, one before
    // the start of term and one after, and the program logs both runs.
    void TakeTheTest() const {
        ClassLogs logs;
        logs.Test("WORDS", Read("class/WORDS.TST"));
        logs.Completed("Ann", "WORDS", {{1, 1, 900}, {2, 3, 1500}, {3, 3, 800}},
                       {2026, 6, 1, 9, 0, 0});
        logs.Completed("Bob", "WORDS", {{1, 2, 700}, {2, 2, 1100}, {3, 3, 900}},
                       {2026, 9, 14, 9, 0, 0});
        logs.Save(Path("class"));
    }
    std::filesystem::path before;
};
} // namespace

TEST_F(ManualExamples, EveryExampleRunsAsWritten) {
    Write("words.csv", "question,choice 1,choice 2,choice 3,choice 4,answer\n" + CsvQuestions(3));
    std::string examples = Section(Manual(), ".SH EXAMPLES", {".SH"});
    std::istringstream in(examples);
    bool inExample = false;
    int run = 0;
    for (std::string line; std::getline(in, line);) {
        if (line == ".EX" || line == ".EE") inExample = line == ".EX";
        if (!inExample || line == ".EX") continue;
        if (line == "(cd class && keldrix)") {
            TakeTheTest();
            continue;
        }
        std::istringstream words(line);
        std::vector<std::string> args;
        std::string word, redirect;
        words >> word;
        ASSERT_EQ(word, "keldrix-tool") << "an example this test cannot run: " << line;
        while (words >> word)
            if (word == ">")
                words >> redirect;
            else
                args.push_back(word);
        ToolRun r = Tool(args);
        EXPECT_EQ(r.status, 0) << line << "\n" << r.err;
        if (!redirect.empty()) Write(redirect, r.out);
        if (args[0] == "questions") {
            EXPECT_THAT(r.out, HasSubstr("1 run since 2026-09-01; left out: 1 earlier one"));
        }
        run++;
    }
    EXPECT_GE(run, 8);
    EXPECT_THAT(Read("summary.csv"), HasSubstr("student,test,runs,best,last\nAnn,WORDS,1,"));
    EXPECT_THAT(Read("class-report.html"), HasSubstr("<!DOCTYPE html>"));
    EXPECT_EQ(Read("class/WORDS.TST").size(), 3u * 181);
}
