// make: a test file from a CSV, Aiken or GIFT source, or from a word list.
#include <cerrno>
#include <cstdlib>

#include "cli.h"
#include "commands/command.h"
#include "encoding.h"
#include "files.h"
#include "gift.h"
#include "testfile.h"
#include "text.h"
#include "typography.h"
#include "versions.h"
#include "wordlist.h"

namespace ktool {

namespace {

// The file make writes: -o's name in capitals, or the source's name with .TST.
bool OutputPath(const Call& call, const std::string& source, std::string& path,
                std::string& problem) {
    // The folder part of -o is kept as typed and the last part alone is capitalised:
    // "Tests/words.tst" gives WORDS.TST in Tests. A name with no folder part has the same length
    // as its base, and then "." is the folder. TestNameProblem sees the name as typed, and path is
    // set even when it is refused, so callers must go by the return value.
    if (call.Has("output")) {
        const std::string& given = call.Value("output");
        std::string base = BaseName(given);
        problem = TestNameProblem(base);
        path = JoinPath(given.size() == base.size() ? "." : FolderOf(given), Upper(base));
        return problem.empty();
    }
    // Standard input has no name to derive one from, so -o is required with it.
    if (source == "-") {
        problem = "reading standard input, give the test file's name with -o NAME.TST";
        return false;
    }
    std::string base = BaseName(source);
    // The text from the last dot on is cut and the folder of SOURCE dropped: "lists/words.csv"
    // gives WORDS.TST in the current folder. A name without a dot is used whole, since rfind then
    // returns npos and substr takes everything.
    base = Upper(base.substr(0, base.rfind('.'))) + ".TST";
    problem = TestNameProblem(base);
    // The bad name was derived, not typed, so the message says where it came from and offers -o as
    // the way out.
    if (!problem.empty())
        problem = "the name " + base + " made from SOURCE's cannot be used: " + problem +
                  "; give one with -o NAME.TST";
    path = base;
    return problem.empty();
}

// Sets sep to the separator asked for and returns false for a value it does not take. A sep of 0
// with true means that the option was not given, and the readers get that 0 as "none chosen". The
// word "tab" is accepted beside the character itself, which is awkward to type in a shell.
bool Separator(const Call& call, char& sep) {
    sep = 0;
    if (!call.Has("separator")) return true;
    const std::string& s = call.Value("separator");
    if (s == "tab" || s == "\t")
        sep = '\t';
    else if (s == "," || s == ";")
        sep = s[0];
    // Still 0 here means that neither branch matched, which covers an empty value and longer ones
    // such as ",,".
    return sep != 0;
}

// Leaves seed untouched when the option is absent, so the default in WordListOptions stands.
bool Seed(const Call& call, uint64_t& seed) {
    if (!call.Has("seed")) return true;
    const std::string& s = call.Value("seed");
    char* end = nullptr;
    errno = 0;
    unsigned long long n = std::strtoull(s.c_str(), &end, 10);
    // strtoull alone is too lenient: it skips leading spaces and takes a sign, so "-1" would
    // become 18446744073709551615. Asking for a digit first stops both. *end catches trailing text
    // such as "12a", and errno, cleared before the call, catches a number too large for the type.
    if (s.empty() || s[0] < '0' || s[0] > '9' || *end || errno) return false;
    seed = n;
    return true;
}

// What is wrong with the call before anything is read, or "".
std::string CallProblem(const Call& call, char& sep, WordListOptions& words, Encoding& encoding) {
    // The operand count comes first because RunMake takes operands[0] once this function has
    // returned "".
    if (call.operands.size() != 1)
        return call.operands.empty() ? "no SOURCE given" : "one SOURCE only";
    const char* form = nullptr;
    // form remembers the first format option found, so a second one is named together with it:
    // --gift with --csv gives "--csv and --gift exclude each other", in the order of this list and
    // not of the command line.
    for (const char* f : {"csv", "aiken", "gift", "word-list"}) {
        if (!call.Has(f)) continue;
        if (form) return std::string("--") + form + " and --" + f + " exclude each other";
        form = f;
    }
    if (!Separator(call, sep)) return "--separator takes , or ; or tab";
    // Without the option encoding keeps the caller's value, Encoding::Unicode.
    if (call.Has("encoding") && !EncodingByName(call.Value("encoding"), encoding))
        return "--encoding takes cp1252 (Windows-1252) or latin1 (ISO-8859-1)";
    // These two are set before the return for other formats because RunMake reads words.strict for
    // CSV, Aiken and GIFT as well.
    words.strict = call.Has("strict");
    words.separator = sep;
    // The options that act on a word list alone are refused elsewhere rather than ignored, so a
    // forgotten --word-list is noticed.
    if (!call.Has("word-list")) {
        for (const char* o : {"reverse", "seed", "ask"})
            if (call.Has(o)) return std::string("--") + o + " is for --word-list";
        return "";
    }
    words.reverse = call.Has("reverse");
    if (!Seed(call, words.seed)) return "--seed takes a whole number, 0 or more";
    if (call.Has("ask")) {
        words.ask = call.Value("ask");
        // AskProblem is given strict too, so the question's wording is judged under the same
        // setting as the list; words.strict must therefore be set by now.
        std::string problem = AskProblem(words.ask, words.strict);
        if (!problem.empty()) return "--ask: " + problem;
    }
    return "";
}

// The source's text as UTF-8: from the 8-bit encoding given, or from UTF-16 with its mark.
// A source that is not UTF-8 but reads as Windows-1252 gets one line of advice.
bool SourceText(const Call& call, Encoding encoding, std::string& text, std::string& problem) {
    // With --encoding the bytes are converted as told, and neither the UTF-8 conversion nor the
    // Windows-1252 advice below is tried.
    if (call.Has("encoding")) {
        std::string_view s = text;
        // The marks of UTF-8 and of both byte orders of UTF-16 are looked for before converting,
        // because an 8-bit encoding would turn them into ordinary characters: EF BB BF reads as
        // three letters and signs in Windows-1252, and they would end up in the first question.
        if (s.starts_with("\xEF\xBB\xBF") || s.starts_with("\xFF\xFE") ||
            s.starts_with("\xFE\xFF")) {
            problem = "it begins with a Unicode byte order mark, so it is UTF-8 or UTF-16, not "
                      "--encoding " +
                      call.Value("encoding") + "; leave the option out";
            return false;
        }
        // s is a view into text, so it must not be used after this assignment.
        text = EightBitToUtf8(text, encoding);
        return true;
    }
    if (!SourceToUtf8(text, problem)) return false;
    // Advice counts as a refusal: any text from Cp1252Advice makes this return false, and RunMake
    // then stops with it as the message.
    problem = Cp1252Advice(text);
    return problem.empty();
}

// The common last stage of the four formats: builds the entries, reports problems, keeps the old
// version, writes and says what was done. shown is the source's name for messages, path the file
// written. plain holds the typographic counts so far, and BuildEntries may add to them when
// makePlain is set; otherwise it gets a null pointer.
int Write(const Call& call, const std::string& path, const std::string& shown, Source src,
          TypographyCounts plain, bool makePlain) {
    std::vector<TestEntry> entries =
        BuildEntries(src.drafts, src.problems, src.questions, makePlain ? &plain : nullptr);
    // Checked after BuildEntries, which is handed the same list that the reader filled. One
    // problem is enough to leave the target untouched, since neither the keeping nor the writing
    // has begun.
    if (!src.problems.empty()) {
        ReportProblems(call.err, shown, src.problems);
        return Fail(call.err, Plural((long long)src.problems.size(), "problem", "problems") +
                                  " in " + shown + "; " + path + " not written");
    }
    std::string error, kept, bytes = TestFileBytes(entries);
    // The copy must be made before the write, which replaces the bytes it is taken from. Without
    // --force nothing can be replaced, so there is nothing to keep.
    KeepResult keep =
        call.Has("force") ? KeepReplaced(path, bytes, kept, error) : KeepResult::Nothing;
    if (keep == KeepResult::Failed)
        return Fail(call.err, "cannot keep the version of " + path + " that it would replace: " +
                                  error + "; " + path + " not replaced");
    switch (WriteFileAtomic(path, bytes, call.Has("force"), error)) {
    // RunMake has looked for the file already, but one may have appeared while the source was
    // read, so the write makes its own check.
    case WriteResult::Exists:
        return Fail(call.err, path + " already exists; add --force to replace it");
    case WriteResult::Failed:
        return Fail(call.err, "cannot write " + path + ": " + error);
    case WriteResult::Written:
        break;
    }
    // Said after the write has succeeded, so that no note describes a file that was not made.
    for (const std::string& note : TypographyNotes(plain)) Note(call.err, shown + ": " + note);
    Note(call.err, "wrote " + path + ": " +
                       Plural((long long)entries.size(), "question", "questions") +
                       (src.headerSkipped ? " (the header row skipped)" : ""));
    if (keep == KeepResult::Kept) Note(call.err, "the version it replaced is kept as " + kept);
    if (keep == KeepResult::Unusable)
        Note(call.err, "the file it replaced is not kept: the program could not load it");
    return ExitOk;
}

// Options win over the file name, and the name over the content. Upper makes "List.Csv" count as
// CSV; "-" and names such as "quiz.txt" fall through to GuessFormat.
SourceFormat FormatOf(const Call& call, const std::string& source, std::string_view text) {
    if (call.Has("csv")) return SourceFormat::Csv;
    if (call.Has("aiken")) return SourceFormat::Aiken;
    if (call.Has("gift")) return SourceFormat::Gift;
    std::string name = Upper(source);
    if (name.ends_with(".CSV")) return SourceFormat::Csv;
    if (name.ends_with(".GIFT")) return SourceFormat::Gift;
    return GuessFormat(text);
}

// Checks run from cheap to costly: the call, the output name, its folder and a file in the way,
// then the source. A refusal on the first four thus comes before standard input is consumed.
int RunMake(const Call& call) {
    char sep = 0;
    WordListOptions words;
    Encoding encoding = Encoding::Unicode;
    std::string path, problem = CallProblem(call, sep, words, encoding);
    if (!problem.empty()) return WrongCall(call.err, "make", problem);
    const std::string& source = call.operands[0];
    if (!OutputPath(call, source, path, problem)) return WrongCall(call.err, "make", problem);
    std::string outFolder = FolderOf(path);
    if (!IsFolder(outFolder))
        return Fail(call.err, "no folder " + outFolder +
                                  " for the test file; make it first ('mkdir -p " + outFolder +
                                  "', or 'keldrix-tool init " + outFolder +
                                  "', which gives it a score log too)");
    // With --force this is skipped, and Write keeps the old version instead.
    if (!call.Has("force") && !FindDosName(FolderOf(path), BaseName(path)).empty())
        return Fail(call.err, path + " already exists; add --force to replace it");
    std::string text, error;
    std::string shown = source == "-" ? "standard input" : source;
    if (!ReadWholeFile(source, text, error, SourceLimit))
        return Fail(call.err, "cannot read " + shown + ": " + error);
    if (!SourceText(call, encoding, text, problem))
        return Fail(call.err, shown + ": " + problem + "; " + path + " not written");
    if (call.Has("word-list")) {
        WordTest t = MakeWordTest(text, words);
        Source src;
        src.drafts = std::move(t.drafts);
        src.problems = std::move(t.problems);
        // Counted from src.drafts, since t.drafts has been moved from by now.
        src.questions = src.drafts.size();
        src.headerSkipped = t.headerSkipped;
        // MakeWordTest has already counted the characters it made plain, so t.plain is passed on
        // and makePlain is false.
        return Write(call, path, shown, std::move(src), t.plain, false);
    }
    bool plain = !words.strict;
    switch (FormatOf(call, source, text)) {
    case SourceFormat::Aiken:
        return Write(call, path, shown, ReadAikenSource(text), {}, plain);
    case SourceFormat::Gift:
        return Write(call, path, shown, ReadGiftSource(text), {}, plain);
    case SourceFormat::Csv:
        // CSV leaves the switch because a failed CSV run may still get a hint below.
        break;
    }
    int status = Write(call, path, shown, ReadCsvSource(text, sep), {}, plain);
    // A word list read as CSV fails for want of six columns, so the hint follows the problems. It
    // leaves the status as it was.
    if (status != ExitOk && LooksLikeWordList(text, sep))
        Note(call.err, shown + " has two columns a row: if it is a list of words and their "
                               "meanings, add --word-list");
    return status;
}

} // namespace

// The option names below are the strings that Has and Value look up above, so a renamed option
// must change in both places.
const CommandSpec MakeCommand = {
    .name = "make",
    .operands = "SOURCE [-o NAME.TST]",
    .summary = "make a test file from a word list or quiz text",
    .usage = "SOURCE [-o NAME.TST] [--force]\n"
             "[--word-list [--reverse] [--seed=N] [--ask=TEXT]\n"
             "| --csv | --aiken | --gift] [--separator=C]\n"
             "[--encoding=NAME] [--strict]",
    .about = R"(Makes a test file from SOURCE, a UTF-8 text file ("-" reads standard input);
UTF-16 with a byte order mark ("Unicode text") is read as well.

A word list (--word-list): a word and its meaning a row, two columns, as a
spreadsheet or a flash-card program exports them; a first row of headings
(Word,Meaning or French,English) is skipped. Each row becomes a question that
asks for the word's meaning; its wrong choices are three meanings of other
rows, never the right one written otherwise, close to it in length and kind
as far as the list allows, and every meaning is a wrong choice about as often
as every other. The right choice stands at each of the places 1 to 4 about
equally often. The same list makes the same test; --seed makes another.

CSV (a spreadsheet's export): one question a row, six columns: the question,
choices 1 to 4, and the number (1 to 4) of the right choice. A first row that
does not end in a number is taken as a header and skipped; empty rows are
skipped. Fields may be quoted ("..."), with commas, quotes ("") and line
breaks inside; a line break inside a field becomes a space. Commas,
semicolons or tabs separate the fields (found from the first row).

Aiken (the multiple-choice text of learning platforms): a question on one
line, its four choices on the next lines as "A. text" to "D. text", then
"ANSWER: X" with the right choice's letter; blank lines between questions.

GIFT (the other text of learning platforms): "Question {=right ~wrong ~wrong
~wrong}", blank lines between questions, // comments, ::titles:: and the
escapes \~ \= \# \{ \} \: and \\; a question of another kind is refused.

Every text is turned into code page 437, the program's character set; the
typographic characters that word processors put in (’ “ ” – — … œ,
a no-break space) become their plain forms (' " - ... oe, a space), and
their counts are said. A question holds at most 74 characters, a choice at
most 25, and a test 1 to 50 questions. Every problem is reported with its row
(CSV, word list) or line (Aiken, GIFT), the first 20 of them, and nothing is
written while there is one. A SOURCE over 1 MiB is refused unread. A SOURCE
in the older encoding of spreadsheets (Windows-1252) gets one line on how to
save it as UTF-8.

The file is written whole or not at all. Its name is 1 to 8 letters and
digits followed by .TST (written in capitals): the names the program's Open
dialog takes. Without -o it is SOURCE's name with .TST, in the current folder.
The folder must exist ('keldrix-tool init FOLDER' makes one).

A test file replaced with --force is kept first, unless its bytes are the same,
in the folder VERSIONS beside it, named by the test, its CRC-32 and its size
(VERSIONS/WORDS-01197F06-1810.TST). The program never lists it; 'keldrix-tool
questions' and 'report' show the runs taken with it with its own questions.
Nothing is replaced when the copy cannot be written.
)",
    .options = {{.name = "output",
                 .letter = 'o',
                 .value = "NAME.TST",
                 .help = "the test file to write (a folder part may come first)"},
                {.name = "force",
                 .letter = 'f',
                 .help = "replace the test file if it exists (the old one is kept)"},
                {.name = "word-list",
                 .help = "SOURCE is a word list: a word and its meaning a row"},
                {.name = "reverse", .help = "ask for the word from its meaning"},
                {.name = "seed",
                 .value = "N",
                 .help = "another choice and order of the wrong choices (1 without it)"},
                {.name = "ask",
                 .value = "TEXT",
                 .help = "the question, %s standing for the word; without it "
                         "\"What does \"%s\" mean?\" (reversed: \"Which word means \"%s\"?\")"},
                {.name = "csv",
                 .help = "SOURCE is CSV (otherwise: a .csv file is CSV, a .gift file "
                         "GIFT, another Aiken text when it holds an \"ANSWER:\" line, "
                         "GIFT when a { opens answers, CSV otherwise)"},
                {.name = "aiken", .help = "SOURCE is Aiken text"},
                {.name = "gift", .help = "SOURCE is GIFT text"},
                {.name = "separator",
                 .value = "C",
                 .help = "the CSV or word list's separator: , or ; or tab"},
                {.name = "encoding",
                 .value = "NAME",
                 .help = "SOURCE is 8-bit text: cp1252 (Windows-1252) or latin1"},
                {.name = "strict",
                 .help = "refuse typographic characters rather than make them plain"}},
    .exitStatus = "0 written, 1 problems in SOURCE or the file not written, 2 wrong call.",
    .run = RunMake,
};

} // namespace ktool
