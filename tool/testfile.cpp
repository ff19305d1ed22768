// From sources to records and back: the limits of a question, the layout of a test file.
#include "testfile.h"

#include <algorithm>
#include <cstring>

#include "csv.h"
#include "gift.h"
#include "text.h"
#include "typography.h"

namespace ktool {

namespace {

// These two must agree with the fields of TestEntry. With a length byte before each text, a record
// is 75 for the question, 4 times 26 for the choices and 2 for the answer: 181 bytes.
constexpr int QuestionCap = 74;
constexpr int ChoiceCap = 25;
constexpr size_t CsvColumns = 6;
// A field of a few hundred bad bytes says all it has to say with its first few.
constexpr size_t FaultsPerField = 5;
const char* const CsvColumnsText = "question, choices 1 to 4, the number of the right choice";

std::string Num(long long n) {
    return std::to_string(n);
}

std::string Where(const SourceField& f) {
    return f.place + " (" + f.label + ")";
}

// Where one character of a field stands: its character in a CSV cell, its column in an
// Aiken line.
std::string WhereChar(const SourceField& f, int position) {
    // A negative column marks a CSV field. For an Aiken line the column counts what stands before
    // the text: in "A. Paris" that is 3, so position 2 of the text is column 5 of the line.
    if (f.column < 0) return Where(f) + ", character " + Num(position);
    return f.place + ", column " + Num(f.column + position) + " (" + f.label + ")";
}

// A header row is told apart by its last column: a question's is a number. An empty one is
// a question whose answer is missing, to be reported, not skipped.
bool HeaderRecord(const CsvRecord& rec) {
    // A first row with too few columns is not taken for a header; it goes on to CsvDraft, which
    // reports it.
    if (rec.fields.size() < CsvColumns) return false;
    std::string_view answer = Trim(rec.fields[CsvColumns - 1]);
    return !answer.empty() && (answer[0] < '0' || answer[0] > '9');
}

// The stored length ends as the capacity N, not the text's own: "Yes" as a choice becomes three
// letters and 22 spaces, with length 25.
template <int N> void SetPadded(CountedStr<N>& s, const std::string& cp437) {
    std::memset(s.ch, 0, sizeof s.ch);
    s.Set(reinterpret_cast<const uint8_t*>(cp437.data()), int(cp437.size()));
    while (s.Length() < N) s.Append(uint8_t(' '));
}

const char* const ChoiceLabels[4] = {"choice 1", "choice 2", "choice 3", "choice 4"};

// Turns one row into a draft. A row with the wrong number of columns gives a problem and no draft;
// one with a bad answer gives a problem and a draft with answer 0, so that its texts are still
// checked.
void CsvDraft(const CsvRecord& rec, Source& src) {
    std::string row = "row " + Num(rec.row);
    // Blank cells past the sixth are dropped, as spreadsheets often add them: eight cells with the
    // last two blank count as six. It never goes below six, so a blank answer is reported as empty
    // and not as a missing column.
    size_t used = rec.fields.size();
    while (used > CsvColumns && Trim(rec.fields[used - 1]).empty()) used--;
    if (used != CsvColumns) {
        src.problems.push_back(row + ": " + Num(long(used)) + " column" + (used == 1 ? "" : "s") +
                               "; a question needs " + Num(CsvColumns) + ": " + CsvColumnsText);
        return;
    }
    Draft d;
    d.place = row;
    // Field 0 is the question, 1 to 4 the choices. Line breaks become spaces first, so that those
    // at the ends are trimmed away; the second trim takes the spaces that stood behind the prefix.
    for (int f = 0; f < 5; f++) {
        // The quote prefix that show --csv puts before a text a spreadsheet would run.
        d.fields[f].text =
            std::string(Trim(CsvWithoutPrefix(Trim(OneLine(rec.fields[size_t(f)])))));
        d.fields[f].place = row + ", column " + Num(f + 1);
        d.fields[f].label = f == 0 ? "question" : ChoiceLabels[f - 1];
        d.fields[f].column = -1;
    }
    std::string_view answer = Trim(rec.fields[5]);
    // Exactly one digit is accepted: "2" passes, while "02", "2.0" and "B" are reported.
    if (answer.size() == 1 && answer[0] >= '1' && answer[0] <= '4') {
        d.answer = answer[0] - '0';
    } else {
        std::string what = answer.empty() ? "empty" : "\"" + std::string(answer) + "\"";
        src.problems.push_back(row + ", column 6 (answer): " + what +
                               "; give the number 1 to 4 of the right choice");
    }
    // Kept even when the answer was refused: d.answer is then still 0, which keeps BuildEntries
    // from making a record of it.
    KeepDraft(src, std::move(d));
}

// ---- Aiken ------------------------------------------------------------------------------

struct AikenLines {
    // Views into the source text, which must outlive this struct.
    std::vector<std::string_view> lines;
    size_t i = 0;
    bool More() const { return i < lines.size(); }
    // Reads the current line, so More() must have been true.
    bool Blank() const { return Trim(lines[i]).empty(); }
    std::string Place() const { return "line " + Num(long(i + 1)); }
};

// Counts bytes, a tab as one, so a column in a message counts a tab as one character too.
size_t Indent(std::string_view line) {
    size_t n = 0;
    while (n < line.size() && (line[n] == ' ' || line[n] == '\t')) n++;
    return n;
}

// "A. text" or "A) text": the choice letter (upper case), or 0 when the line is no choice.
char ChoiceLetter(std::string_view line, size_t& textStart) {
    size_t at = Indent(line);
    std::string_view s = line.substr(at);
    if (s.size() < 2 || (s[1] != '.' && s[1] != ')')) return 0;
    char letter = Upper(s.substr(0, 1))[0];
    // The mark must be followed by a blank or the line's end, so "A.M. or P.M." is no choice. A
    // bare "A." is one, with an empty text that BuildEntries reports.
    if (letter < 'A' || letter > 'Z' || (s.size() > 2 && s[2] != ' ' && s[2] != '\t')) return 0;
    textStart = at + 2 + Indent(s.substr(2));
    return letter;
}

// "ANSWER: X": the text after the colon, or false when the line is no answer line.
bool AnswerLine(std::string_view line, std::string_view& value) {
    // Case and spaces around the colon do not matter: "answer : b" gives "b". "ANSWERS: 2" is
    // refused, since an S stands where the colon should. An empty value still counts as an answer
    // line, and the caller reports it.
    std::string_view s = Trim(line);
    if (s.size() < 6 || Upper(s.substr(0, 6)) != "ANSWER") return false;
    s = Trim(s.substr(6));
    if (s.empty() || s[0] != ':') return false;
    value = Trim(s.substr(1));
    return true;
}

// What stands before textStart is blanks, a choice letter and its mark, one byte each, so the byte
// offset also serves as the number of characters before the text.
SourceField LineField(std::string_view line, size_t textStart, std::string place,
                      std::string label) {
    return SourceField{std::string(Trim(line.substr(textStart))), std::move(place),
                       std::move(label), int(textStart)};
}

// One question from its first line on; false (reported) when the block is not one.
bool AikenQuestion(AikenLines& in, Draft& d, std::vector<std::string>& problems) {
    std::string start = in.Place();
    d.place = start;
    d.fields[0] = LineField(in.lines[in.i], Indent(in.lines[in.i]), start, "question");
    for (int k = 0; k < 4; k++) {
        in.i++;
        char want = char('A' + k);
        std::string_view value;
        size_t textStart = 0;
        // The tests must run in this order, as the other two read the current line. An answer line
        // that comes early ends the choices: after A and B, k is 2 and the message says "2
        // choices".
        if (!in.More() || in.Blank() || AnswerLine(in.lines[in.i], value)) {
            problems.push_back(start + ": the question has " + Num(k) + " choice" +
                               (k == 1 ? "" : "s") +
                               "; it needs four, on the lines after it, \"A. \" to \"D. \"");
            return false;
        }
        char letter = ChoiceLetter(in.lines[in.i], textStart);
        // The letters must come in order without a gap. With k 0 the likely cause is a question
        // running over two lines, so the message adds a hint.
        if (letter != want) {
            problems.push_back(in.Place() + ": expected choice " + want + " (a line \"" + want +
                               ". text\")" +
                               (k == 0 ? "; a question is one line, its choices follow it" : ""));
            return false;
        }
        d.fields[k + 1] =
            LineField(in.lines[in.i], textStart, in.Place(), std::string("choice ") + want);
    }
    in.i++;
    std::string_view value;
    size_t textStart = 0;
    // The answer must follow choice D directly; a blank line between them is refused too.
    if (!in.More() || !AnswerLine(in.lines[in.i], value)) {
        bool fifth = in.More() && ChoiceLetter(in.lines[in.i], textStart) == 'E';
        // When the text has ended there is no current line to name, so the message gives the
        // question's first line.
        problems.push_back(
            (in.More() ? in.Place() : start) +
            (fifth ? ": a fifth choice; a question has exactly four, A to D"
                   : ": expected \"ANSWER: X\" after choice D, X being the right choice's letter"));
        return false;
    }
    std::string letter = Upper(value);
    // A wrong letter is reported but does not fail the block: its lines are all there, so the
    // draft is kept with answer 0 and its texts get checked. 'C' gives 3.
    if (letter.size() == 1 && letter[0] >= 'A' && letter[0] <= 'D') {
        d.answer = letter[0] - 'A' + 1;
    } else {
        problems.push_back(in.Place() + ": ANSWER: " + std::string(value) +
                           "; the answer must be one letter, A to D");
    }
    in.i++;
    return true;
}

} // namespace

std::string OneLine(std::string_view s) {
    std::string r;
    for (size_t i = 0; i < s.size(); i++) {
        // A carriage return with a line feed after it is one break and gives one space; two line
        // feeds in a row give two.
        if (s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n') i++;
        r.push_back(s[i] == '\r' || s[i] == '\n' ? ' ' : s[i]);
    }
    return r;
}

bool BlankRecord(const CsvRecord& rec) {
    for (const auto& f : rec.fields)
        if (!Trim(f).empty()) return false;
    return true;
}

void KeepDraft(Source& src, Draft&& d) {
    // One draft more than a test holds is let in, so that BuildEntries can see there are too many
    // and name the first that does not fit. The count below goes on past that.
    if (src.drafts.size() <= size_t(MaxEntries)) src.drafts.push_back(std::move(d));
    src.questions++;
}

// The views point into text, so it must outlive them. A line feed at the very end adds no empty
// line: "a\n" gives one line, "a\n\n" two.
std::vector<std::string_view> SplitLines(std::string_view text) {
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        size_t nl = text.find('\n');
        // Without a further line feed nl is npos, and substr takes the whole rest as the last
        // line.
        std::string_view line = text.substr(0, nl);
        // A carriage return is dropped only at the end of a line; one inside it is left in the
        // text.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(line);
        if (nl == std::string_view::npos) break;
        text.remove_prefix(nl + 1);
    }
    return lines;
}

Source ReadCsvSource(std::string_view text, char separator) {
    CsvText csv = ParseCsv(text, separator, CsvColumns);
    Source src;
    // The parser's errors come first in the list, before the problems of the rows.
    src.problems = csv.errors;
    // Only the first record that is not blank can be the header; a later one with a word as its
    // answer goes to CsvDraft and is reported.
    bool first = true;
    for (const auto& rec : csv.records) {
        if (BlankRecord(rec)) continue;
        if (first && HeaderRecord(rec)) {
            src.headerSkipped = true;
            first = false;
            continue;
        }
        first = false;
        CsvDraft(rec, src);
    }
    return src;
}

// One bad block does not end the reading: its problem is noted, the rest of its lines up to a
// blank one is skipped, and it is not counted in src.questions.
Source ReadAikenSource(std::string_view text) {
    Source src;
    AikenLines in{SplitLines(text)};
    while (in.More()) {
        if (in.Blank()) {
            in.i++;
            continue;
        }
        Draft d;
        if (AikenQuestion(in, d, src.problems)) {
            KeepDraft(src, std::move(d));
        } else {
            while (in.More() && !in.Blank()) in.i++; // go on at the next question
        }
    }
    return src;
}

// An answer line anywhere in the text decides for Aiken before GIFT is considered; CSV is what
// remains when neither fits.
SourceFormat GuessFormat(std::string_view text) {
    std::string_view value;
    for (std::string_view line : SplitLines(text))
        if (AnswerLine(line, value)) return SourceFormat::Aiken;
    return LooksLikeGift(text) ? SourceFormat::Gift : SourceFormat::Csv;
}

// Gives the converted text and adds problems with places in the source, not in the plain text. The
// caller needs faultCount to judge the length and to refuse the text.
std::string FieldToCp437(const SourceField& field, TypographyCounts* plain,
                         std::vector<std::string>& problems, size_t& faultCount) {
    PlainText made;
    if (plain) {
        // A no-break space that became a space at either end is dropped as spaces there are.
        made = MakePlain(field.text, *plain);
        // made.from has one entry per character of made.text and must stay in step with it, or
        // SourcePosition would name the wrong place. The entries for the end go first, while
        // made.text still has its old size, then those for the start, and the text is cut last.
        size_t end = made.text.size(), begin = 0;
        while (end > 0 && made.text[end - 1] == ' ') end--;
        while (begin < end && made.text[begin] == ' ') begin++;
        // Spaces are one byte and one character each: as many entries of from go.
        made.from.resize(made.from.size() - (made.text.size() - end));
        made.from.erase(made.from.begin(), made.from.begin() + long(begin));
        made.text = made.text.substr(begin, end - begin);
    }
    std::vector<TextFault> faults;
    faultCount = 0;
    std::string cp =
        Utf8ToCp437(plain ? made.text : field.text, faults, FaultsPerField, &faultCount);
    for (const auto& fault : faults) {
        // The fault's position counts in the text that was converted. Making it plain can have
        // changed the number of characters, so the position is taken back to the source's.
        int position = plain ? made.SourcePosition(fault.position) : fault.position;
        problems.push_back(WhereChar(field, position) + ": " + fault.reason);
    }
    // faults stops at FaultsPerField while faultCount goes on: with 8 bad characters, five are
    // named one by one and this line says "3 more".
    if (faultCount > faults.size())
        problems.push_back(Where(field) + ": " + Num(long(faultCount - faults.size())) +
                           " more characters that cannot stand in a test file");
    return cp;
}

// Goes on after a bad draft, so one run reports the faults of every question up to the limit.
// Callers must look at problems, since entries alone does not show that a question was left out.
std::vector<TestEntry> BuildEntries(const std::vector<Draft>& drafts,
                                    std::vector<std::string>& problems, size_t questions,
                                    TypographyCounts* plain) {
    std::vector<TestEntry> entries;
    for (size_t q = 0; q < drafts.size(); q++) {
        const Draft& d = drafts[q];
        // The draft past the limit is reported once and ends the loop. With 51 drafts from a
        // source of 60 questions it says "question 51 of 60"; when questions is left at 0, the
        // number of drafts is used.
        if (q == MaxEntries) {
            problems.push_back(d.place + ": question " + Num(long(q + 1)) + " of " +
                               Num(long(std::max(questions, drafts.size()))) +
                               "; a test holds at most " + Num(MaxEntries) + " questions");
            break;
        }
        TestEntry e{};
        // An answer of 0 was reported by the reader, so nothing is added here, but the texts below
        // are still checked.
        bool ok = d.answer != 0;
        for (int f = 0; f < 5; f++) {
            const SourceField& field = d.fields[f];
            size_t faultCount = 0;
            std::string cp = FieldToCp437(field, plain, problems, faultCount);
            // Refused characters count too: 70 converted and 6 refused make 76, over the 74 of a
            // question. It also keeps a field of nothing but bad characters from being called
            // empty.
            int length = int(cp.size() + faultCount);
            int cap = f == 0 ? QuestionCap : ChoiceCap;
            const char* what = f == 0 ? "a question" : "a choice";
            if (length == 0)
                problems.push_back(Where(field) + ": empty; " + what + " needs a text");
            if (length > cap)
                problems.push_back(Where(field) + ": " + Num(length) + " characters; " + what +
                                   " holds at most " + Num(cap));
            ok = ok && faultCount == 0 && length > 0 && length <= cap;
            if (f == 0)
                SetPadded(e.Question, cp);
            else
                SetPadded(e.Choices[f - 1], cp);
        }
        // The drafts after it move up, so an entry's index need not be its draft's.
        if (!ok) continue;
        // Stored as the digit's character, '3' and not the number 3; CheckRecord and the listing
        // compare it that way.
        e.Answer.Set(std::to_string(d.answer).c_str());
        entries.push_back(e);
    }
    // Said only when nothing else was: if the reader refused every question, its own problems
    // already tell why there are no drafts.
    if (drafts.empty() && problems.empty())
        problems.push_back("no questions; a test needs 1 to " + Num(MaxEntries));
    return entries;
}

std::string TestFileBytes(const std::vector<TestEntry>& entries) {
    // The file is the records' memory as it stands, with no header or separator, so a change to
    // TestEntry's layout changes the file format.
    return std::string(reinterpret_cast<const char*>(entries.data()),
                       entries.size() * sizeof(TestEntry));
}

// ---- Reading test files back ------------------------------------------------------------

namespace {

template <int N>
void CheckLength(const CountedStr<N>& s, const std::string& record, const std::string& field,
                 std::vector<std::string>& problems) {
    // Looks at the raw length byte, which in a damaged file can be anything up to 255.
    if (s.len > N) problems.push_back(record + ": " + LengthProblem(s.len, N, field));
}

// k counts from 1, as the messages do.
void CheckRecord(const TestEntry& e, size_t k, std::vector<std::string>& problems) {
    std::string record = "record " + Num(long(k));
    CheckLength(e.Question, record, "the question", problems);
    for (int j = 0; j < 4; j++) CheckLength(e.Choices[j], record, ChoiceLabels[j], problems);
    CheckLength(e.Answer, record, "the answer", problems);
    // An empty answer is told apart first, since its character would then mean nothing. The code
    // is printed beside the text because a stray byte may not be readable.
    if (e.Answer.len == 0)
        problems.push_back(record + ": the answer is empty; it must be 1 to 4");
    else if (e.Answer.ch[0] < '1' || e.Answer.ch[0] > '4')
        problems.push_back(record + ": the answer is \"" + FieldText(e.Answer) + "\" (code " +
                           Num(e.Answer.ch[0]) + "); it must be 1 to 4");
}

} // namespace

// Collects every problem instead of stopping at the first, and keeps damaged records in entries as
// well, so problems must be empty before the entries count as a good test.
TestFileCheck CheckTestFile(std::string_view bytes) {
    TestFileCheck c;
    // 400 bytes are two whole records, 362 bytes, and 38 bytes of a third; the two are still read.
    size_t whole = bytes.size() / sizeof(TestEntry);
    size_t rest = bytes.size() % sizeof(TestEntry);
    if (bytes.empty()) c.problems.push_back("the file is empty: no questions");
    if (rest)
        c.problems.push_back("the file is " + Num(long(bytes.size())) +
                             " bytes, not a whole number of 181-byte records: " + Num(long(rest)) +
                             " bytes of a partial record follow record " + Num(long(whole)));
    if (whole > size_t(MaxEntries))
        c.problems.push_back(Num(long(whole)) + " records; the program holds at most " +
                             Num(MaxEntries));
    for (size_t k = 0; k < whole; k++) {
        TestEntry e;
        // Copied out because the view's bytes need not be aligned or be TestEntry objects.
        std::memcpy(&e, bytes.data() + k * sizeof e, sizeof e);
        CheckRecord(e, k + 1, c.problems);
        c.entries.push_back(e);
    }
    return c;
}

std::string LengthProblem(int lengthByte, int capacity, const std::string& field) {
    return field + "'s length byte is " + Num(lengthByte) + ", more than the " + Num(capacity) +
           (capacity == 1 ? " character" : " characters") + " its field holds";
}

std::string FieldText(const uint8_t* ch, int length) {
    // The padding off first: spaces, and zeros, which show as spaces.
    while (length > 0 && (ch[length - 1] == ' ' || ch[length - 1] == 0)) length--;
    std::string_view raw(reinterpret_cast<const char*>(ch), size_t(length));
    // Printable ASCII is the same in both: most names and tests need no conversion (the
    // tool reads every record of a long log through here).
    if (std::all_of(raw.begin(), raw.end(), [](char c) { return c >= 0x20 && c < 0x7F; }))
        return std::string(raw);
    std::string s = Cp437ToUtf8(raw);
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

std::string TestAsCsv(const std::vector<TestEntry>& entries) {
    CsvWriter csv(PlainCsv);
    // The columns are those CsvDraft reads, in its order. The last heading is no number, which is
    // how HeaderRecord knows to skip this row.
    csv.Row({"question", "choice 1", "choice 2", "choice 3", "choice 4", "answer"});
    for (const auto& e : entries) {
        csv.Text(FieldText(e.Question));
        for (const auto& c : e.Choices) csv.Text(FieldText(c));
        csv.Text(FieldText(e.Answer)).EndRow();
    }
    return csv.Str();
}

namespace {
// The Aiken letter of an answer "1" to "4"; any other answer as it stands.
std::string AnswerLetter(const TestEntry& e) {
    std::string a = FieldText(e.Answer);
    // "3" becomes 'C', two letters after 'A', the reverse of what AikenQuestion does with the
    // letter.
    if (a.size() == 1 && a[0] >= '1' && a[0] <= '4') return std::string(1, char('A' + a[0] - '1'));
    return a;
}
} // namespace

std::string TestAsAiken(const std::vector<TestEntry>& entries) {
    std::string out;
    for (size_t k = 0; k < entries.size(); k++) {
        const TestEntry& e = entries[k];
        // The reader skips to a blank line after a block it refused, so without this one bad
        // question would take the following ones with it.
        if (k) out += "\n";
        out += FieldText(e.Question) + "\n";
        for (int j = 0; j < 4; j++)
            out += std::string(1, char('A' + j)) + ". " + FieldText(e.Choices[j]) + "\n";
        out += "ANSWER: " + AnswerLetter(e) + "\n";
    }
    return out;
}

std::string TestAsListing(const std::vector<TestEntry>& entries) {
    std::string out;
    // The digits of the highest number: with 12 questions the width is 2, and question 1 gets a
    // space before it so that the dots line up.
    int width = int(Num(long(entries.size())).size());
    for (size_t k = 0; k < entries.size(); k++) {
        const TestEntry& e = entries[k];
        std::string n = Num(long(k + 1));
        if (k) out += "\n";
        out += std::string(size_t(width) - n.size(), ' ') + n + ". " + FieldText(e.Question) + "\n";
        for (int j = 0; j < 4; j++) {
            // j counts from 0, so '1' + j is the character of the choice's number. An answer that
            // is empty or not 1 to 4 leaves no choice marked.
            bool right = e.Answer.len == 1 && e.Answer.ch[0] == '1' + j;
            out += std::string(size_t(width), ' ') + (right ? "  * " : "    ") + Num(j + 1) + "  " +
                   FieldText(e.Choices[j]) + "\n";
        }
    }
    return out;
}

} // namespace ktool
