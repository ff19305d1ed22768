// keldrix-tool's reading of a common score record in place: which records it takes, that it
// reads them as the decoder does, and that the scores command, which takes them so, writes
// every form of its output as the reading of the same log through the decoder does, over a
// log of odd records among common ones.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <sstream>

#include "formats/records.h"
#include "scorelog.h"
#include "text.h"
#include "tool_helpers.h"

namespace ktool {
extern bool ScoreViewWide; // the way records are judged: set by the processor, or here
}

namespace {

// A record's bytes field by field: each text's length byte as given (past its field or not)
// and its bytes, the rest of the field filled with fill.
struct Fields {
    std::string student = "Ann", test = "VOCAB", kind = "TST*", percent = " 75.00";
    int studentLength = -1, testLength = -1, kindLength = -1, percentLength = -1; // -1: size
    char fill = ' ';
};

template <int N> void Put(CountedStr<N>& f, const std::string& text, int length, char fill) {
    std::memset(f.ch, fill, N);
    std::memcpy(f.ch, text.data(), std::min<size_t>(text.size(), N));
    f.len = uint8_t(length < 0 ? int(text.size()) : length);
}

std::string Record(const Fields& f) {
    ScoreRecord r;
    Put(r.StudentName, f.student, f.studentLength, f.fill);
    Put(r.TestName, f.test, f.testLength, f.fill);
    Put(r.Kind, f.kind, f.kindLength, f.fill);
    Put(r.Percent, f.percent, f.percentLength, f.fill);
    return std::string(reinterpret_cast<const char*>(&r), sizeof r);
}

struct Case {
    const char* what;
    Fields fields;
    bool inPlace; // of the common form
};

// Records of the common form and records beside it that part from it by one thing.
std::vector<Case> Cases() {
    std::vector<Case> cases = {
        {"as the program writes it", {}, true},
        {"a name of 40", {.student = std::string(40, 'x')}, true},
        {"a name's length past its field",
         {.student = std::string(40, 'x'), .studentLength = 41},
         false},
        {"an empty name", {.student = ""}, true},
        {"a test of 8", {.test = "SYNONYMS"}, true},
        {"a test's length past its field", {.test = "SYNONYMS", .testLength = 9}, false},
        {"an empty test", {.test = ""}, true},
        {"a percentage's length past its field", {.percentLength = 7}, false},
        {"a percentage's length short of its text", {.percentLength = 5}, false},
        {"bytes after the texts", {.student = "AnnXYZ", .studentLength = 3}, true},
        {"padded with zeros", {.fill = '\0'}, true},
        {"spaces before the name", {.student = "   Ann"}, true},
        {"spaces after the name, within its length", {.student = "Ann   "}, true},
        {"zeros after the name, within its length", {.student = std::string("Ann\0\0", 5)}, true},
        {"a zero within the name", {.student = std::string("An\0n", 4)}, false},
        {"a tab in the name", {.student = "Ann\tLee"}, false},
        {"a line break in the test", {.test = "VOC\nAB"}, false},
        {"a control byte in the percentage", {.percent = " 7\x01.00"}, false},
        {"a code page byte in the name", {.student = "\x82mile"}, false},
        {"a code page byte in the test", {.test = "VOC\x8E"}, false},
        {"the byte 127", {.student = "Ann\x7F"}, false},
        {"the byte 31", {.student = "Ann\x1F"}, false},
        {"the last printable bytes", {.student = "~Ann!", .test = "~!"}, true},
        {"the kind in small letters", {.kind = "tst*"}, false},
        {"a kind of three", {.kind = "TST"}, false},
        {"the kind's length past its field", {.kindLength = 5}, false},
        {"100.00", {.percent = "100.00"}, true},
        {"  5.05", {.percent = "  5.05"}, true},
        {"nines", {.percent = " 99.99"}, true},
        {"a leading zero", {.percent = "075.00"}, true},
        {"a percentage without its padding", {.percent = "75.00"}, true},
        {"zeros after the percentage", {.percent = std::string("75.00\0", 6)}, true},
        {"a zero before the percentage", {.percent = std::string("\0 5.00", 6)}, false},
        {"over 100", {.percent = "100.01"}, false},
        {"one decimal", {.percent = "  75.0"}, false},
        {"no digit before the point", {.percent = "   .50"}, false},
        {"a space among the digits", {.percent = "7 5.00"}, false},
        {"a zero before a space", {.percent = "0 5.00"}, false},
        {"a comma", {.percent = " 75,00"}, false},
        {"no percentage", {.percent = "  abc"}, false},
        {"an empty percentage", {.percent = ""}, false},
        {"a colon for a digit", {.percent = "  :.00"}, false},
        {"a colon before the digits", {.percent = " :0.00"}, false},
        {"a letter before the digits", {.percent = "x10.00"}, false},
        {"a letter among the spaces", {.percent = " x5.05"}, false},
        {"a letter before the spaces", {.percent = "x 5.05"}, false},
        {"a colon first", {.percent = ":00.00"}, false},
        {"a colon after the point", {.percent = " 75.:0"}, false},
        {"a colon last", {.percent = " 75.0:"}, false},
        {"a slash for a digit", {.percent = "  /.00"}, false},
        {"the kind's last byte", {.kind = "TST+"}, false},
        // Texts that CSV quotes or prefixes, and texts beside them that it takes as they are.
        {"a comma in the name", {.student = "Lee, Ann"}, true},
        {"a semicolon in the test", {.test = "VOC;AB"}, true},
        {"a quote in the name", {.student = "Ann \"Jo\""}, true},
        {"a comma at the name's end", {.student = std::string(39, 'n') + ","}, true},
        {"a comma after the name's length", {.student = "Ann,", .studentLength = 3}, true},
        {"a quote after the test's length", {.test = "VOC\"", .testLength = 3}, true},
        {"a formula", {.student = "=1+2"}, true},
        {"a formula and no test", {.student = "=1+2", .test = ""}, true},
        {"formulas in both", {.student = "@A", .test = "-1"}, true},
        {"a formula after spaces", {.student = "  -Ann"}, true},
        {"a plus", {.test = "+T"}, true},
        {"an at", {.student = "@Ann"}, true},
        {"a quote prefix", {.student = "'Ann"}, true},
        {"a minus within", {.student = "Ann-Lee"}, true},
        {"a backslash in the test", {.test = "VOC\\AB"}, true},
        {"zeros before the units", {.percent = "000.50"}, true},
        {"a zero before the units", {.percent = " 00.00"}, true},
    };
    // A control byte at every place of a field, and a text ending at every place of its field
    // within its length: then padding after it, or a control byte as its last.
    for (size_t at = 0; at < 40; at++) {
        Fields f{.student = std::string(40, 'n')};
        f.student[at] = '\x1B';
        cases.push_back({"an escape in the name", f, false});
        std::string padding(40 - at, at % 2 ? ' ' : '\0');
        cases.push_back({"a name padded within its length",
                         {.student = std::string(at, 'n') + padding, .studentLength = 40},
                         true});
        std::string comma(40, 'n'), formula = std::string(at, ' ') + "=n";
        comma[at] = ',';
        cases.push_back({"a comma in the name", {.student = comma}, true});
        cases.push_back({"a formula after spaces", {.student = formula.substr(0, 40)}, true});
        cases.push_back(
            {"a name ending in an escape",
             {.student = std::string(at, 'n') + "\x1F" + padding.substr(1), .studentLength = 40},
             false});
    }
    for (size_t at = 0; at < 8; at++) {
        Fields f{.test = std::string(8, 't')};
        f.test[at] = '\x80';
        cases.push_back({"a high byte in the test", f, false});
        std::string padding(8 - at, at % 2 ? ' ' : '\0');
        cases.push_back(
            {"a test padded within its length", {.test = std::string(at, 't') + padding}, true});
        std::string quote(8, 't'), formula = std::string(at, ' ') + "+t";
        quote[at] = '"';
        cases.push_back({"a quote in the test", {.test = quote}, true});
        cases.push_back({"a formula after spaces", {.test = formula.substr(0, 8)}, true});
        cases.push_back({"a test ending in a control byte",
                         {.test = std::string(at, 't') + "\x1F" + padding.substr(1)},
                         false});
    }
    return cases;
}

// "S1234": a letter and a number.
std::string Numbered(char letter, int n) {
    char text[16];
    std::snprintf(text, sizeof text, "%c%d", letter, n);
    return text;
}

// Where two long outputs part: the line of each there.
std::string Parting(const std::string& a, const std::string& b) {
    size_t at = size_t(std::mismatch(a.begin(), a.end(), b.begin(), b.end()).first - a.begin());
    size_t from = a.rfind('\n', at == 0 ? 0 : at - 1);
    from = from == std::string::npos ? 0 : from + 1;
    auto line = [&](const std::string& s) { return s.substr(from, s.find('\n', from) - from); };
    return "at byte " + std::to_string(at) + ":\n" + line(a) + "\n" + line(b);
}
#define EXPECT_SAME(a, b) EXPECT_TRUE((a) == (b)) << Parting(a, b)

class ScoreView : public ToolDir {};

} // namespace

// A record is read in place only in the common form, and then reads as the decoder reads it,
// with nothing to report: after a record of another test and percentage, after one named "Ann"
// whose test, kind and percentage are its own byte for byte, where the way that keeps the last
// record's looks at the name alone, and after one of its test and kind but another percentage.
TEST_F(ScoreView, TakesTheCommonFormOnlyAndReadsItAsTheDecoderDoes) {
    const char* afters[] = {"", ", after its like", ", after its test"};
    for (bool wide : WideWays())
        for (int after = 0; after < 3; after++)
            for (const Case& c : Cases()) {
                InWay way(ktool::ScoreViewWide, wide);
                Fields before = c.fields;
                before.student = "Ann";
                before.studentLength = -1;
                if (after == 0) before = {.test = "OTHER", .percent = "  1.00"};
                if (after == 2) before.percent = c.fields.percent == "  1.00" ? "  2.00" : "  1.00";
                std::string first = Record(before);
                ktool::ScoreView view;
                ktool::ViewScoreRecord(reinterpret_cast<const uint8_t*>(first.data()), 6, view);
                std::string bytes = Record(c.fields);
                const auto* at = reinterpret_cast<const uint8_t*>(bytes.data());
                std::vector<std::string> problems;
                ktool::ScoreRow row = ktool::DecodeScoreRecord(at, 7, problems);
                bool inPlace = ktool::ViewScoreRecord(at, 7, view);
                EXPECT_EQ(inPlace, c.inPlace) << c.what << (wide ? ", wide" : "") << afters[after];
                if (!inPlace) continue;
                EXPECT_TRUE(problems.empty()) << c.what << ": " << problems[0];
                EXPECT_TRUE(row.ascii) << c.what;
                EXPECT_EQ(view.record, 7);
                EXPECT_EQ(view.student, row.student) << c.what;
                EXPECT_EQ(view.test, row.test) << c.what;
                EXPECT_EQ(view.percentText, ktool::Trim(row.percentText)) << c.what;
                EXPECT_EQ(view.percent, row.percent) << c.what;
                EXPECT_EQ(static_cast<const void*>(view.raw), at) << c.what;
            }
}

// A record whose test, kind and percentage are those of the record before it one place on,
// either way (the byte past each record's end a zero), is judged for itself: here its kind's
// length byte is no 4.
TEST_F(ScoreView, ARecordLikeTheOneBeforeOnePlaceOnIsJudgedItself) {
    constexpr size_t From = 41, Size = sizeof(ScoreRecord);
    for (bool wide : WideWays())
        for (int shift : {-1, 1}) {
            InWay way(ktool::ScoreViewWide, wide);
            // The byte past the first one's end is the zero that ends its string.
            std::string first = Record({.percent = "75.00", .fill = '\0'}), second = first;
            for (size_t i = From; i < Size; i++) second[i] = first.c_str()[i + size_t(shift)];
            for (const std::string* bytes : {&first, &second}) {
                const auto* at = reinterpret_cast<const uint8_t*>(bytes->c_str());
                std::vector<std::string> problems;
                ktool::DecodeScoreRecord(at, 1, problems);
                ktool::ScoreView view;
                EXPECT_EQ(ktool::ViewScoreRecord(at, 1, view), problems.empty())
                    << shift << (wide ? ", wide" : "") << (bytes == &first ? ", first" : "");
            }
        }
}

// The command reads common records in place and the rest through the decoder; the reading
// of the whole log through the decoder writes the same in every form. The log numbers past
// 10000, its common records alone and among odd ones; names of every length alike but for
// capitals, and more names and tests than the summary keeps by their bytes (the rest go by
// their keys); it ends in a partial record; the table is written at widths that cut names
// and lines.
TEST_F(ScoreView, TheCommandWritesWhatTheDecoderReads) {
    std::string log;
    std::vector<Case> cases = Cases();
    for (int k = 0; k < 18000; k++) {
        Fields f{.student = std::string(size_t(k % 41), char('a' + k % 26)),
                 .percent = k % 3 ? " 75.00" : "100.00"};
        if (k % 41 > 3) f.student[1] = char('A' + k % 26);
        if (k > 1000 && k % 4 == 1) f.student = Numbered('S', k);
        f.test = "T0";
        f.test[1] = char('0' + k % 4);
        if (k % 7 == 0) f.test = Numbered('X', k % 100);
        if (k % 250 == 0 || k > 10000) f.fill = '\0';
        log += Record(f);
        if (k % 97 == 0) log += Record(cases[size_t(k / 97) % cases.size()].fields);
    }
    log += "partial";
    Write("PLOXE.SCR", log);
    std::string file = Path("PLOXE.SCR");
    ktool::ScoreLog read = ktool::ReadScoreLog(log);
    ASSERT_GT(read.rows.size(), 18000u);
    for (bool wide : WideWays()) {
        InWay way(ktool::ScoreViewWide, wide);
        for (size_t width : {80u, 50u, 30u, 20u}) {
            ToolRun r = Tool({"scores", file}, width);
            EXPECT_EQ(r.status, 1);
            EXPECT_SAME(r.out, ktool::ScoresAsTable(read, file, width)) << width;
        }
        EXPECT_SAME(Tool({"scores", file, "--csv"}).out, ktool::ScoresAsCsv(read, false));
        EXPECT_SAME(Tool({"scores", file, "--excel"}).out,
                    ktool::ScoresAsCsv(read, false, ktool::ExcelCsv));
        EXPECT_SAME(Tool({"scores", file, "--csv", "--summary"}).out,
                    ktool::ScoresAsCsv(read, true));
        EXPECT_SAME(Tool({"scores", file, "--json"}).out, ktool::ScoresAsJson(read, file));
    }
}

// The output goes out as the results come, not all at the end: a long log's output is not
// held whole in memory, and a reader of a pipe sees the first lines long before the last.
TEST_F(ScoreView, TheOutputGoesOutAsTheResultsCome) {
    std::string bytes = Record({});
    const auto* at = reinterpret_cast<const uint8_t*>(bytes.data());
    for (auto format :
         {ktool::ScoresFormat::Table, ktool::ScoresFormat::Csv, ktool::ScoresFormat::Json}) {
        std::ostringstream out;
        ktool::ScoresWriter writer(out, {.format = format, .title = "PLOXE.SCR"});
        for (int record = 1; record <= 20000; record++) { // some hundred kilobytes
            ktool::ScoreView view;
            ASSERT_TRUE(ktool::ViewScoreRecord(at, record, view));
            writer.Add(view, nullptr);
        }
        EXPECT_GT(out.str().size(), 100000u) << int(format);
    }
}

// The lines of records in place go out unscanned, after the text before them, which is still
// escaped: a log whose name holds an escape shows it as \x1b, in its place above the lines.
TEST_F(ScoreView, TheTextBeforeTheLinesIsEscapedAndComesFirst) {
    Write("L\x1b.SCR", Record({}) + Record({.student = "Bob"}));
    ToolRun r = Tool({"scores", Path("L\x1b.SCR")});
    EXPECT_EQ(r.out.find('\x1b'), std::string::npos);
    size_t title = r.out.find("L\\x1b.SCR: 2 results"), ann = r.out.find("   1  Ann "),
           bob = r.out.find("   2  Bob ");
    EXPECT_LT(title, ann) << r.out;
    EXPECT_LT(ann, bob) << r.out;
    EXPECT_NE(bob, std::string::npos) << r.out;
}

// The writer puts a record in place as it puts the record's row, in every form and style (those
// the tool offers and others a caller may give, whose mark or separator would make a number a
// field to quote), dated or not, of the common records of the table above.
TEST_F(ScoreView, TheWriterPutsARecordInPlaceAsItsRow) {
    struct Form {
        ktool::ScoresFormat format;
        ktool::CsvStyle style;
        size_t width;
    };
    const Form forms[] = {
        {ktool::ScoresFormat::Table, ktool::PlainCsv, 80},
        {ktool::ScoresFormat::Table, ktool::PlainCsv, 30},
        {ktool::ScoresFormat::Csv, ktool::PlainCsv, 80},
        {ktool::ScoresFormat::Csv, ktool::ExcelCsv, 80},
        {ktool::ScoresFormat::Csv, {',', ',', false}, 80},
        {ktool::ScoresFormat::Csv, {';', '"', false}, 80},
        {ktool::ScoresFormat::Csv, {'0', ',', false}, 80},
        {ktool::ScoresFormat::Csv, {'9', ',', false}, 80},
        {ktool::ScoresFormat::CsvSummary, ktool::PlainCsv, 80},
        {ktool::ScoresFormat::Json, ktool::PlainCsv, 80},
    };
    std::vector<std::string> records;
    for (const Case& c : Cases())
        if (c.inPlace) records.push_back(Record(c.fields));
    const ktool::DateTime start{2026, 3, 4, 9, 5, 7};
    for (const Form& f : forms)
        for (bool dates : {false, true}) {
            ktool::ScoresOptions o{.format = f.format,
                                   .style = f.style,
                                   .title = "PLOXE.SCR",
                                   .dates = dates,
                                   .width = f.width};
            std::ostringstream byRows, inPlace;
            ktool::ScoresWriter rows(byRows, o), views(inPlace, o);
            std::vector<std::string> problems;
            for (size_t k = 0; k < records.size(); k++) {
                const auto* at = reinterpret_cast<const uint8_t*>(records[k].data());
                const ktool::DateTime* when = k % 3 ? &start : nullptr;
                rows.Add(ktool::DecodeScoreRecord(at, int(k + 1), problems), when);
                ktool::ScoreView view;
                ASSERT_TRUE(ktool::ViewScoreRecord(at, int(k + 1), view)) << k;
                views.Add(view, when);
            }
            rows.Finish({}, {});
            views.Finish({}, {});
            EXPECT_SAME(inPlace.str(), byRows.str())
                << int(f.format) << f.style.separator << f.style.decimalMark << dates;
        }
}

// A run's start is written as its date's texts give it, in every form and both ways of putting
// a result, for dates as the answers log holds them and for dates past their usual ranges
// (fields of 64 and more, a year of five digits, a field under zero), whose last two digits
// of each field are shown.
TEST_F(ScoreView, AStartIsWrittenAsItsDateReads) {
    const ktool::DateTime dates[] = {
        {2026, 3, 4, 9, 5, 7},      {1999, 12, 31, 23, 59, 59}, {0, 0, 0, 0, 0, 0},
        {9999, 63, 63, 63, 63, 63}, {2026, 64, 99, 100, 7, 0},  {10000, 1, 2, 3, 4, 5},
        {2026, 1, 2, 3, 64, 65},    {2026, -1, 2, 3, 4, 5},     {-2026, 1, 2, 3, 4, 5},
    };
    std::string bytes = Record({});
    const auto* at = reinterpret_cast<const uint8_t*>(bytes.data());
    std::vector<std::string> problems;
    ktool::ScoreRow row = ktool::DecodeScoreRecord(at, 1, problems);
    for (const ktool::DateTime& d : dates) {
        std::string iso = d.Iso(), spaced = iso;
        spaced[10] = ' ';
        const std::pair<ktool::ScoresFormat, std::string> forms[] = {
            {ktool::ScoresFormat::Table, "  " + d.Text() + "\n"},
            {ktool::ScoresFormat::Csv, "," + spaced + "\n"},
            {ktool::ScoresFormat::Json, "\"date\": \"" + iso + "\"}"},
        };
        for (const auto& [format, text] : forms)
            for (bool inPlace : {false, true}) {
                std::ostringstream out;
                ktool::ScoresWriter writer(out,
                                           {.format = format, .title = "PLOXE.SCR", .dates = true});
                ktool::ScoreView view;
                ASSERT_TRUE(ktool::ViewScoreRecord(at, 1, view));
                if (inPlace)
                    writer.Add(view, &d);
                else
                    writer.Add(row, &d);
                writer.Finish({}, {});
                EXPECT_NE(out.str().find(text), std::string::npos)
                    << text << " in\n"
                    << out.str() << (inPlace ? "in place" : "a row");
            }
    }
}
