// The teacher's tool reading CSV: quoting, line breaks, separators, header and empty rows.
#include <gtest/gtest.h>

#include "csv.h"
#include "testfile.h"

using ktool::ParseCsv;

namespace {
using Rows = std::vector<std::vector<std::string>>;
// Keeps the fields and drops the row and line numbers, so a whole parse compares with a nested
// list in one step.
Rows Fields(const ktool::CsvText& t) {
    Rows r;
    for (const auto& rec : t.records) r.push_back(rec.fields);
    return r;
}
} // namespace

TEST(ToolCsv, SplitsRecordsAndFields) {
    // A line break at the end closes the last record and does not start another, while an empty
    // line between records counts as one. Inside quotes, separators and line breaks are text and
    // are kept byte for byte, CR LF included.
    struct {
        const char* what;
        std::string text;
        Rows rows;
    } cases[] = {
        {"plain, no final line break", "a,b\nc,d", {{"a", "b"}, {"c", "d"}}},
        {"CR LF and a final line break", "a,b\r\nc,d\r\n", {{"a", "b"}, {"c", "d"}}},
        {"old CR line ends", "a,b\rc,d\r", {{"a", "b"}, {"c", "d"}}},
        {"comma inside quotes", "\"a,b\",c\n", {{"a,b", "c"}}},
        {"doubled quotes", "\"say \"\"hi\"\"\",x\n", {{"say \"hi\"", "x"}}},
        {"LF inside quotes", "\"one\ntwo\",x\ny,z\n", {{"one\ntwo", "x"}, {"y", "z"}}},
        {"CR LF inside quotes", "\"one\r\ntwo\",x\r\n", {{"one\r\ntwo", "x"}}},
        {"empty quoted and trailing empty field", "\"\",b,\n", {{"", "b", ""}}},
        {"an empty line is a record of one empty field", "a\n\nb\n", {{"a"}, {""}, {"b"}}},
        {"byte order mark skipped",
         "\xEF\xBB\xBF"
         "a,b\n",
         {{"a", "b"}}},
        {"a quote inside an unquoted field is kept", "5\" disk,x\n", {{"5\" disk", "x"}}},
    };
    for (const auto& c : cases) {
        // The separator is given, so these cases do not depend on how one is found.
        auto t = ParseCsv(c.text, ',', 0);
        EXPECT_EQ(Fields(t), c.rows) << c.what;
        EXPECT_TRUE(t.errors.empty()) << c.what;
    }
}

TEST(ToolCsv, CountsRowsAndLinesAcrossQuotedLineBreaks) {
    auto t = ParseCsv("a\n\"x\ny\nz\",b\nc\n", ',', 0);
    ASSERT_EQ(t.records.size(), 3u);
    EXPECT_EQ(t.records[1].row, 2);
    EXPECT_EQ(t.records[1].line, 2);
    EXPECT_EQ(t.records[2].row, 3);
    EXPECT_EQ(t.records[2].line, 5);
}

TEST(ToolCsv, FindsTheSeparatorFromTheFirstRow) {
    // A separator of 0 leaves the choice to the parser, which reports what it took.
    EXPECT_EQ(ParseCsv("q;1;2;3;4;1\n", 0, 6).separator, ';');
    EXPECT_EQ(ParseCsv("q\t1\t2\t3\t4\t1\n", 0, 6).separator, '\t');
    EXPECT_EQ(ParseCsv("\n\"a;b\",1,2,3,4,1\n", 0, 6).separator, ','); // quoted ; is text
    EXPECT_EQ(ParseCsv("\n;;\nq;1;2;3;4;1\n", 0, 6).separator, ';');   // blank rows before it
    // With no candidate in the text, the comma is the fallback.
    EXPECT_EQ(ParseCsv("just text\n", 0, 6).separator, ',');
}

TEST(ToolCsv, QuotingFaultsNameRowAndColumn) {
    auto open = ParseCsv("a,b\nc,\"never\nclosed\n", ',', 0);
    ASSERT_EQ(open.errors.size(), 1u);
    EXPECT_EQ(open.errors[0], "row 2, column 2: the quote that opens this field on line 2 is "
                              "never closed");
    auto after = ParseCsv("\"a\"b,c\n", ',', 0);
    ASSERT_EQ(after.errors.size(), 1u);
    EXPECT_EQ(after.errors[0].rfind("row 1, column 1: text after the closing quote", 0), 0u);
    // Parsing goes on after the fault: the stray "b" is dropped and the next field is still read.
    EXPECT_EQ(Fields(after), (Rows{{"a", "c"}}));
}

TEST(ToolCsv, WritesFieldsThatReadBackTheSame) {
    for (std::string v : {"plain", "a,b", "say \"hi\"", "two\nlines", "semi;colon", ""}) {
        // The second field puts a separator behind the value, so an empty value is still read as a
        // field of its own before "x".
        auto t = ParseCsv(ktool::CsvField(v) + ",x\n", ',', 0);
        ASSERT_EQ(t.records.size(), 1u) << v;
        EXPECT_EQ(t.records[0].fields[0], v);
    }
}

// A text a spreadsheet would run gets the quote prefix, in either style; read back with the
// prefix taken off, every text is the one written, a quote-prefixed text of its own included.
TEST(ToolCsv, FormulaTextsGetTheQuotePrefixAndReadBackExactly) {
    // Leading blanks and quotes are passed over to find the character that decides: " ' @x" is
    // prefixed for its @, while "a=b" and "Ann-Marie" have their sign in the middle and stay as
    // they are. "'=x" is prefixed too, or taking the prefix off would eat its own quote.
    struct {
        std::string value;
        bool prefixed;
    } cases[] = {
        {"=1+1", true},     {" =1+1", true}, {"+1", true},         {"-", true},
        {"@SUM(A1)", true}, {"\tx", true},   {"\r=x", true},       {"'=x", true},
        {" ' @x", true},    {"''-1", true},  {"Ann-Marie", false}, {"'quoted'", false},
        {"a=b", false},     {"", false},     {"   ", false},       {"'", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(ktool::CsvNeedsPrefix(c.value), c.prefixed);
        for (ktool::CsvStyle style : {ktool::PlainCsv, ktool::ExcelCsv}) {
            ktool::CsvWriter w(style);
            w.Text(c.value).Text("x").EndRow();
            auto t = ParseCsv(w.Str(), style.separator, 0);
            ASSERT_EQ(t.records.size(), 1u);
            const std::string& field = t.records[0].fields[0];
            // A leading quote alone proves nothing, as "'quoted'" starts with one of its own; the
            // rest must also equal the value, as in "''=x" for "'=x". The starts_with test comes
            // first because substr(1) throws on an empty field.
            EXPECT_EQ(field.starts_with('\'') && field.substr(1) == c.value, c.prefixed) << field;
            EXPECT_EQ(ktool::CsvWithoutPrefix(field), c.value);
        }
    }
    // A number stays a number; a forged percentage is text.
    ktool::CsvWriter w(ktool::ExcelCsv);
    // The Excel style writes a decimal comma, which needs no quotes as its separator is a
    // semicolon. "-1.5" keeps its minus without a prefix because it is a number, "=1+1" is not one
    // and gets it, and the empty value gives the empty fourth field.
    w.Decimal("95.50").Decimal("-1.5").Decimal("=1+1").Decimal("").EndRow();
    EXPECT_EQ(w.Str(), "\xEF\xBB\xBF"
                       "95,50;-1,5;'=1+1;\n");
}

// The source level: which rows become questions, and the row numbers in messages.
TEST(ToolCsv, HeaderAndEmptyRowsAreSkippedButCounted) {
    // The rows are the header, three blank ones at 2, 3 and 5, and the questions at 4, 6 and 7.
    // Separators or spaces alone still make a blank row. The line break inside Q3 does not start a
    // new row.
    std::string text = "Question,One,Two,Three,Four,Right\n"
                       "\n"
                       ",,,,,\n"
                       "Q1,a,b,c,d,2\n"
                       "  ,  ,,,,  \n"
                       "Q2,a,b,c,d\n"
                       "\"Q3\nmore\",a,b,c,d,4,,\n";
    auto src = ktool::ReadCsvSource(text, 0);
    EXPECT_TRUE(src.headerSkipped);
    // Q1 and Q3; the row of Q2 is one column short and becomes a problem instead of a draft.
    ASSERT_EQ(src.drafts.size(), 2u);
    EXPECT_EQ(src.drafts[0].place, "row 4");
    EXPECT_EQ(src.drafts[0].answer, 2);
    EXPECT_EQ(src.drafts[1].fields[0].text, "Q3 more"); // a line break in a cell: a space
    EXPECT_EQ(src.drafts[1].answer, 4);                 // empty columns after the sixth
    ASSERT_EQ(src.problems.size(), 1u);
    EXPECT_EQ(src.problems[0], "row 6: 5 columns; a question needs 6: question, choices 1 to 4, "
                               "the number of the right choice");
}

TEST(ToolCsv, AFirstRowEndingInANumberIsAQuestion) {
    auto src = ktool::ReadCsvSource("Q1,a,b,c,d,1\nQ2,a,b,c,d,3\n", 0);
    EXPECT_FALSE(src.headerSkipped);
    EXPECT_EQ(src.drafts.size(), 2u);
    // An empty sixth column does not make the first row a header. It is reported as a question
    // without an answer, where skipping it would lose the question silently.
    auto missing = ktool::ReadCsvSource("Q1,a,b,c,d,\nQ2,a,b,c,d,3\n", 0);
    EXPECT_FALSE(missing.headerSkipped);
    ASSERT_EQ(missing.problems.size(), 1u);
    EXPECT_EQ(missing.problems[0].rfind("row 1, column 6 (answer): empty", 0), 0u);
    // "Antwort" in the sixth column is a word, so this row is a header whatever its language. The
    // semicolon is found from the text, as the separator passed is 0.
    auto semi = ktool::ReadCsvSource("Frage;A;B;C;D;Antwort\nQ1; a ;b;c;d; 3 \n", 0);
    ASSERT_EQ(semi.drafts.size(), 1u);
    EXPECT_EQ(semi.drafts[0].fields[1].text, "a"); // spaces around a field are dropped
    EXPECT_EQ(semi.drafts[0].answer, 3);
}

TEST(ToolCsv, WritesEitherStyle) {
    using ktool::CsvWriter;
    // Both styles quote "Smith, Al" and "a;b", although each uses only one of the two characters
    // as its separator.
    struct {
        ktool::CsvStyle style;
        std::string text;
    } cases[] = {
        {ktool::PlainCsv, "name,score,runs\n\"Smith, Al\",95.50,3\n\"a;b\",0.50,0\n"},
        {ktool::ExcelCsv, "\xEF\xBB\xBFname;score;runs\n\"Smith, Al\";95,50;3\n\"a;b\";0,50;0\n"},
    };
    for (const auto& c : cases) {
        CsvWriter w(c.style);
        w.Row({"name", "score", "runs"});
        w.Text("Smith, Al").Decimal("95.50").Integer(3).EndRow();
        // This form takes a number and its count of decimals, 0.5 and 2 giving 0.50, where the row
        // above passes text that is already formatted.
        w.Text("a;b").Decimal(0.5, 2).Integer(0).EndRow();
        EXPECT_EQ(w.Str(), c.text);
        // What the writer wrote reads back field for field.
        auto back = ParseCsv(w.Str(), c.style.separator, 0);
        // The header row counts as a record, so the two names are in records 1 and 2.
        ASSERT_EQ(back.records.size(), 3u);
        EXPECT_EQ(back.records[1].fields[0], "Smith, Al");
        EXPECT_EQ(back.records[2].fields[0], "a;b");
    }
}
