// The tool's front door: the option parser, the help made from the command tables, and the
// dispatch of a call to its command.
#include "cli.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <new>
#include <sstream>

#include "commands/command.h"
#include "output.h"
#include "runs.h"
#include "text.h"

#ifndef KELDRIX_VERSION
// Used when the build defines no version of its own; --version then prints "keldrix-tool (KELDRIX)
// 0".
#define KELDRIX_VERSION "0"
#endif

namespace ktool {

const char* const Program = "keldrix-tool";

// ---- Messages ---------------------------------------------------------------------------

int WrongCall(std::ostream& err, const std::string& command, const std::string& what) {
    // An empty command stands for a call where none was recognised, so the hint points at the
    // tool's own help. With "check" it reads "Try 'keldrix-tool check --help'."
    std::string full = command.empty() ? Program : std::string(Program) + " " + command;
    err << full << ": " << what << "\nTry '" << full << " --help'.\n";
    return ExitWrongCall;
}

int Fail(std::ostream& err, const std::string& what) {
    err << Program << ": " << what << "\n";
    return ExitBadData;
}

void Note(std::ostream& err, const std::string& what) {
    err << Program << ": " << what << "\n";
}

// With 23 problems, ReportProblems prints the first 20 and then "... and 3 more problems".
constexpr size_t ProblemsShown = 20;
void ReportProblems(std::ostream& to, const std::string& file,
                    const std::vector<std::string>& problems) {
    for (size_t k = 0; k < problems.size() && k < ProblemsShown; k++)
        to << file << ": " << problems[k] << "\n";
    if (problems.size() > ProblemsShown)
        to << file << ": ... and "
           << Plural((long long)(problems.size() - ProblemsShown), "more problem", "more problems")
           << "\n";
}

void ReportLogProblems(std::ostream& to, const std::string& file,
                       const std::vector<std::string>& problems) {
    for (const auto& p : problems) to << file << ": " << p << "\n";
}

bool Excluding(const Call& call, const char* a, const char* b) {
    return call.Has(a) && call.Has(b);
}

OptionSpec SinceOption(bool canBeUndated) {
    return {.name = "since",
            .value = "DATE",
            .help = canBeUndated ? "only runs started on DATE (YYYY-MM-DD) or later; the others "
                                   "and the results without a date are counted apart"
                                 : "only runs started on DATE (YYYY-MM-DD) or later; the "
                                   "earlier ones are counted apart"};
}

const char* const SinceProblem = "--since takes a date as YYYY-MM-DD";

bool ReadSince(const Call& call, SinceFilter& since) {
    since.on = call.Has("since");
    return !since.on || ParseDate(call.Value("since"), since.since);
}

// ---- The commands and their help --------------------------------------------------------

const std::vector<const CommandSpec*>& Commands() {
    // Built on the first call. The table holds addresses of constants defined in other source
    // files, so it copies nothing from them and does not depend on which file is initialised
    // first.
    static const std::vector<const CommandSpec*> commands = {
        &MakeCommand,      &ShowCommand,   &CheckCommand, &ScoresCommand,
        &QuestionsCommand, &ReportCommand, &InitCommand,  &HelpCommand};
    return commands;
}

const CommandSpec* FindCommand(const std::string& name) {
    for (const CommandSpec* c : Commands())
        if (name == c->name) return c;
    return nullptr;
}

namespace {

// Kept out of the commands' own tables: ParseOptions and CommandHelp each add it, so a new command
// gets --help without listing it.
const OptionSpec HelpOption{.name = "help", .letter = 'h', .help = "show this help"};

// Both prefixes are eight characters long, so the long names line up whether or not there is a
// letter: "  -q, --quiet" above "      --since=DATE".
std::string OptionTitle(const OptionSpec& o) {
    std::string t = o.letter ? std::string("  -") + o.letter + ", --" : "      --";
    t += o.name;
    if (*o.value) t += std::string("=") + o.value;
    return t;
}

// Help is written for a terminal of 80 columns, the narrowest the program runs in.
constexpr size_t HelpWidth = 80;

// Lines of a two-column list: each title, then its text, folded and indented to its column.
std::string TwoColumns(const std::vector<std::pair<std::string, std::string>>& rows) {
    // The widest title sets the column for all rows, so it has to be known before the first row is
    // written.
    size_t width = 0;
    for (const auto& [title, text] : rows) width = std::max(width, title.size());
    std::string out;
    for (const auto& [title, text] : rows) {
        out += Pad(title, width + 2);
        // The text gets what the titles and a gap of two leave: a widest title of 20 leaves 58
        // columns. The subtraction is unsigned, so titles must stay well short of HelpWidth.
        std::string folded = Fold(text, HelpWidth - width - 2, "");
        for (size_t i = 0; i < folded.size(); i++) {
            out += folded[i];
            // A newline that ends the text gets no indent, because the next row's title has to
            // start at the left edge.
            if (folded[i] == '\n' && i + 1 < folded.size()) out.append(width + 2, ' ');
        }
    }
    return out;
}

} // namespace

std::string CommandHelp(const CommandSpec& c) {
    std::vector<std::pair<std::string, std::string>> rows;
    for (const OptionSpec& o : c.options) rows.emplace_back(OptionTitle(o), o.help);
    rows.emplace_back(OptionTitle(HelpOption), HelpOption.help);
    std::string usage = std::string("Usage: ") + Program + " " + c.name + " ";
    // Measured before the usage text is added: "Usage: keldrix-tool check " gives 26, the column
    // where further usage lines start.
    size_t indent = usage.size();
    for (const char* u = c.usage; *u; u++) {
        usage += *u;
        if (*u == '\n') usage.append(indent, ' '); // a usage of several lines, aligned
    }
    return usage + "\n" + c.about + "\nOptions:\n" + TwoColumns(rows) + "\n" +
           Fold(std::string("Exit status: ") + c.exitStatus, HelpWidth, "");
}

// The command list comes from the tables, but the two options are written out by hand: Dispatch
// handles them itself and no table holds them. A change there has to be repeated here.
std::string ToolHelp() {
    std::vector<std::pair<std::string, std::string>> rows;
    for (const CommandSpec* c : Commands())
        rows.emplace_back(std::string("  ") + c->name + " " + c->operands, c->summary);
    return std::string("Usage: ") + Program +
           " COMMAND [OPTION]... [ARGUMENT]...\n"
           "Makes test files for the KELDRIX vocabulary test program and reads its logs.\n\n"
           "Commands:\n" +
           TwoColumns(rows) +
           "\nOptions:\n"
           "  -h, --help     show help (after a command: that command's help)\n"
           "      --version  show the version\n\n"
           "Exit status: 0 done, 1 bad data (the messages say where), 2 wrong call.\n"
           "'keldrix-tool COMMAND --help' names every option of a command.\n";
}

// ---- The parser -------------------------------------------------------------------------

std::string ParseOptions(const CommandSpec& c, const std::vector<std::string>& args,
                         std::map<std::string, std::string>& opts,
                         std::vector<std::string>& operands) {
    bool optionsEnd = false;
    // Starts at 1 because args[0] is the command's name.
    for (size_t i = 1; i < args.size(); i++) {
        const std::string& a = args[i];
        // The empty test must come before a[0] is looked at. An operand does not end the options,
        // so the two may be mixed in any order until "--".
        if (optionsEnd || a == "-" || a.empty() || a[0] != '-') {
            operands.push_back(a);
            continue;
        }
        if (a == "--") {
            optionsEnd = true;
            continue;
        }
        // At least two characters are left here, since "" and "-" went to the operands above, so
        // a[1] exists.
        bool isLong = a[1] == '-';
        // For "--since=2024-01-05" the '=' is at 7, so 5 characters are taken: "since". Without
        // '=' the count is still huge after the subtraction, and substr takes the rest.
        std::string key = isLong ? a.substr(2, a.find('=') - 2) : a.substr(1, 1);
        const OptionSpec* found = isLong ? (key == HelpOption.name ? &HelpOption : nullptr)
                                         : (key[0] == HelpOption.letter ? &HelpOption : nullptr);
        // Runs after the help option was tried, so a command's own option of the same name or
        // letter would win over it.
        for (const OptionSpec& o : c.options)
            if (isLong ? key == o.name : key[0] == o.letter) found = &o;
        if (!found) return "unknown option '" + (isLong ? "--" + key : "-" + key) + "'";
        bool takesValue = *found->value != 0;
        std::string value;
        // "--since=" counts as given a value, an empty one. Short flags cannot be joined: in "-qx"
        // the "x" is taken as a value, which a flag refuses.
        bool inlineValue = isLong ? a.find('=') != std::string::npos : a.size() > 2;
        if (inlineValue) value = isLong ? a.substr(a.find('=') + 1) : a.substr(2);
        if (takesValue && !inlineValue) {
            if (i + 1 >= args.size()) return "option '" + a + "' needs a value";
            // The next argument is taken whatever it looks like, even "--" or one that starts with
            // '-'; stepping i keeps it from being read again as an option.
            value = args[++i];
        } else if (!takesValue && inlineValue) {
            return "option '" + a + "' takes no value";
        }
        // Stored under the long name, so -q and --quiet set the same entry and commands ask for
        // one name. A repeated option keeps its last value.
        opts[found->name] = value;
    }
    return "";
}

namespace {

// One call; rawOut is set when what goes to out is data (CSV, JSON, a page) rather than
// text for people.
int Dispatch(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
             size_t width, bool& rawOut) {
    // A call with no arguments gets the same text as --help, but on err and with the status of a
    // wrong call.
    if (args.empty()) {
        err << ToolHelp();
        return ExitWrongCall;
    }
    const std::string& first = args[0];
    if (first == "--help" || first == "-h") {
        out << ToolHelp();
        return ExitOk;
    }
    if (first == "--version") {
        out << Program << " (KELDRIX) " << KELDRIX_VERSION << "\n";
        return ExitOk;
    }
    const CommandSpec* c = FindCommand(first);
    if (!c)
        return WrongCall(
            err, "", (first[0] == '-' ? "unknown option '" : "unknown command '") + first + "'");
    // The call starts with no options or operands, which ParseOptions fills in; it refers to the
    // caller's streams, so it must not outlive them.
    Call call{{}, {}, out, err, width};
    std::string problem = ParseOptions(*c, args, call.options, call.operands);
    if (!problem.empty()) return WrongCall(err, c->name, problem);
    // Comes after the parser's verdict, so a wrong option is reported even beside --help, but
    // before run, so help needs no operands. rawOut is still unset, as help is text for people.
    if (call.Has("help")) {
        out << CommandHelp(*c);
        return ExitOk;
    }
    // rawOut is the flag inside RunTool's output buffer, so it has to be settled before run writes
    // anything.
    rawOut = c->data;
    for (const OptionSpec& o : c->options) rawOut = rawOut || (o.data && call.Has(o.name));
    return c->run(call);
}

} // namespace

int RunTool(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
            size_t width) {
    EscapingBuf ob(out);
    std::ostream o(&ob);
    // Messages are gathered here and written to err after the results are finished, so the two do
    // not mix on a terminal.
    std::ostringstream e;
    int status;
    // Only running out of memory becomes a message and a status; other exceptions pass on to the
    // caller.
    try {
        status = Dispatch(args, o, e, width, ob.raw);
    } catch (const std::bad_alloc&) {
        e << Program << ": out of memory; the input is more than this machine can take\n";
        status = ExitBadData;
    }
    ob.Finish();
    err << EscapeControls(e.str());
    return status;
}

size_t OutputWidth(int fd, const char* columns) {
    winsize ws{};
    // A terminal that reports 0 columns does not know its width, so the next source is tried.
    if (isatty(fd) && ioctl(fd, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0) return ws.ws_col;
    if (columns && *columns) {
        char* end = nullptr;
        long n = std::strtol(columns, &end, 10);
        // The whole text must be a number: "120" gives 120, while "80x", "19" and "1001" fall
        // through to 80.
        if (*end == 0 && n >= 20 && n <= 1000) return size_t(n);
    }
    return 80;
}

} // namespace ktool
