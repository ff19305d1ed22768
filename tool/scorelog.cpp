// Score records are 62 bytes each; a log cut short by a failed write ends in a partial one.
#include "scorelog.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <sstream>

#include "csv.h"
#include "files.h"
#include "formats/records.h"
#include "testfile.h"
#include "text.h"

namespace ktool {

namespace {

std::string Where(int record) {
    return "record " + std::to_string(record);
}

// A damaged log can have problems in every record: the first ones are named, the rest
// counted in one line after them, so that the list stays short whatever the log holds. With
// that line and one for a partial last record, the list fits the 20 lines the commands show.
constexpr size_t MaxProblemLines = 18;
constexpr std::string_view NotListed = " in later records, not listed";

// Whether one more problem is named; when not, it is counted in the list's last line.
bool Listed(std::vector<std::string>& problems) {
    if (problems.size() < MaxProblemLines) return true;
    if (problems.size() == MaxProblemLines || !problems.back().ends_with(NotListed)) {
        problems.push_back("1 more problem in later records, not listed");
        return false;
    }
    std::string& line = problems.back();
    long long more = 1;
    std::from_chars(line.data(), line.data() + line.size(), more);
    char digits[24];
    auto end = std::to_chars(digits, digits + sizeof digits, more + 1).ptr;
    line.assign(digits, end).append(" more problems").append(NotListed);
    return false;
}

// A text field of a record as FieldText reads it (the padding of spaces and zeros off its
// end, code page 437 as UTF-8), into to, whose room is kept; a length byte past the field is
// a problem. The field is its length byte and N bytes at at, read where the record was read:
// a copy just made is slower to read back in pieces of another size.
template <int N>
bool Field(const uint8_t* at, int record, const char* what, std::vector<std::string>& problems,
           std::string& to) {
    if (at[0] > N && Listed(problems))
        problems.push_back(Where(record) + ": " + LengthProblem(at[0], N, what));
    return AssignFieldText(to, at + 1, std::min<int>(at[0], N));
}

// " 75.00" or "100.00": digits, a point, two digits, 0 to 100, read from the field's length
// byte and six bytes as its text reads (spaces and zeros, which show as spaces, around it).
std::optional<double> ParsePercent(const uint8_t* field) {
    const uint8_t* t = field + 1;
    int to = UnpaddedLength(t, std::min<int>(field[0], 6)), from = 0;
    while (from < to && (t[from] == ' ' || t[from] == 0)) from++;
    if (to - from < 4 || t[to - 3] != '.') return std::nullopt;
    long hundredths = 0;
    for (int i = from; i < to; i++) {
        if (i == to - 3) continue;
        if (t[i] < '0' || t[i] > '9') return std::nullopt;
        hundredths = hundredths * 10 + (t[i] - '0');
    }
    if (hundredths > 10000) return std::nullopt;
    return double(hundredths) / 100.0;
}

// v as "%.2f" writes it: a percentage read from a log (whole hundredths) made by hand, any
// other number by printf.
std::string JsonNumber(double v) {
    char buf[32];
    long long h = std::llround(v * 100);
    if (h >= 0 && h < 100000000 && double(h) / 100.0 == v) {
        char* end = std::to_chars(buf, buf + 16, h / 100).ptr;
        *end++ = '.';
        *end++ = char('0' + h / 10 % 10);
        *end++ = char('0' + h % 10);
        return std::string(buf, end);
    }
    std::snprintf(buf, sizeof buf, "%.2f", v);
    return buf;
}

// A date as DateTime writes it, made in place: Text "2026-12-22 17:46", Iso
// "2026-12-22T17:46:06", Spaced "2026-12-22 17:46:06" (the CSV's). Returns the end.
enum class DateForm { Text, Iso, Spaced };
char* PutDate(char* p, const DateTime& d, DateForm form) {
    auto two = [&](int n) {
        *p++ = char('0' + n / 10 % 10);
        *p++ = char('0' + n % 10);
    };
    two(d.year / 100);
    two(d.year);
    *p++ = '-';
    two(d.month);
    *p++ = '-';
    two(d.day);
    *p++ = form == DateForm::Iso ? 'T' : ' ';
    two(d.hour);
    *p++ = ':';
    two(d.minute);
    if (form != DateForm::Text) {
        *p++ = ':';
        two(d.second);
    }
    return p;
}

} // namespace

ScoreRow DecodeScoreRecord(const uint8_t* bytes, int record, std::vector<std::string>& problems) {
    ScoreRow row;
    DecodeScoreRecord(bytes, record, row, problems);
    return row;
}

void DecodeScoreRecord(const uint8_t* bytes, int record, ScoreRow& row,
                       std::vector<std::string>& problems) {
    row.record = record;
    std::memcpy(&row.raw, bytes, sizeof row.raw);
    const uint8_t* kind = bytes + offsetof(ScoreRecord, Kind);
    bool ascii = Field<40>(bytes + offsetof(ScoreRecord, StudentName), record, "the student name",
                           problems, row.student);
    ascii &= Field<8>(bytes + offsetof(ScoreRecord, TestName), record, "the test name", problems,
                      row.test);
    // The kind the program writes, its length byte 4 and its four bytes, is the common case.
    bool tst = std::memcmp(kind, "\x04TST*", 5) == 0;
    if (tst)
        row.kind.assign("TST*", 4);
    else
        Field<4>(kind, record, "the kind", problems, row.kind);
    ascii &= Field<6>(bytes + offsetof(ScoreRecord, Percent), record, "the percentage", problems,
                      row.percentText);
    row.ascii = ascii;
    if (!tst && row.kind != "TST*" && Listed(problems))
        problems.push_back(Where(record) + ": the kind is \"" + row.kind +
                           "\", not the \"TST*\" the program writes");
    row.percent = ParsePercent(bytes + offsetof(ScoreRecord, Percent));
    if (!row.percent && Listed(problems))
        problems.push_back(Where(record) + ": the percentage \"" + row.percentText +
                           "\" is no percentage; left out of the summary");
}

std::string PartialScoreTail(size_t rest, size_t whole) {
    return "the last " + std::to_string(rest) + " bytes are a partial record (" +
           std::to_string(rest) + " of 62 bytes, after record " + std::to_string(whole) +
           "), not a result: a write was cut short";
}

ScoreLog ReadScoreLog(std::string_view bytes) {
    ScoreLog log;
    size_t whole = bytes.size() / sizeof(ScoreRecord);
    size_t rest = bytes.size() % sizeof(ScoreRecord);
    for (size_t k = 0; k < whole; k++)
        log.rows.push_back(DecodeScoreRecord(reinterpret_cast<const uint8_t*>(bytes.data()) +
                                                 k * sizeof(ScoreRecord),
                                             int(k + 1), log.problems));
    if (rest) log.problems.push_back(PartialScoreTail(rest, whole));
    return log;
}

std::string NotAScoreLog(std::string_view bytes) {
    constexpr size_t KindAt = 50, Looked = 8;
    size_t whole = bytes.size() / sizeof(ScoreRecord);
    if (whole == 0 && (bytes.empty() || uint8_t(bytes[0]) == 40)) return "";
    for (size_t k = 0; k < whole && k < Looked; k++)
        if (bytes.substr(k * sizeof(ScoreRecord) + KindAt, 5) == "\x04TST*") return "";
    TestFileCheck test = CheckTestFile(bytes);
    if (test.problems.empty())
        return "it looks like a test file of " + std::to_string(test.entries.size()) +
               " questions ('keldrix-tool show' lists it)";
    if (IsUtf8Text(bytes)) return "it looks like text (a CSV or Aiken source?)";
    return "its first record has not the shape of a score record (the length byte 40 of a "
           "student name, the kind \"TST*\")";
}

void AppendNameKey(std::string& to, std::string_view name) {
    for (char c : Trim(name)) to += c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

std::string NameKey(std::string_view name) {
    std::string key;
    AppendNameKey(key, name);
    return key;
}

namespace {
// Masks that keep the first n bytes of a text of 40 (as five numbers) or 8 (as one) and make
// the rest zero, in the byte order of the machine.
struct KeptBytes {
    uint64_t name[41][5];
    uint64_t test[9];
};
constexpr KeptBytes MakeKeptBytes() {
    KeptBytes k{};
    for (int n = 0; n <= 40; n++) {
        std::array<uint8_t, 40> bytes{};
        for (int i = 0; i < n; i++) bytes[size_t(i)] = 0xFF;
        auto words = std::bit_cast<std::array<uint64_t, 5>>(bytes);
        for (int i = 0; i < 5; i++) k.name[n][i] = words[size_t(i)];
        if (n <= 8) k.test[n] = k.name[n][0];
    }
    return k;
}
constexpr KeptBytes Kept = MakeKeptBytes();
} // namespace

bool ScoreSummarizer::KeyOf(const ScoreRow& row, Key& k) {
    const ScoreRecord* r = &row.raw;
    ScoreRecord made{};
    if (!r->StudentName.len && !r->TestName.len && !(row.student.empty() && row.test.empty())) {
        // A row made otherwise than from a record: its texts as a record would hold them,
        // unless no record can (then no record's row is the same student and test).
        std::vector<TextFault> faults;
        std::string student = Utf8ToCp437(Trim(row.student), faults),
                    test = Utf8ToCp437(row.test, faults);
        if (!faults.empty() || student.size() > 40 || test.size() > 8) return false;
        made.StudentName.Set(reinterpret_cast<const uint8_t*>(student.data()), int(student.size()));
        made.TestName.Set(reinterpret_cast<const uint8_t*>(test.data()), int(test.size()));
        r = &made;
    }
    // The name's letters folded to lower case and its zeros to spaces, eight bytes at a time;
    // then its text alone, the padding and any leading spaces off.
    std::memcpy(k.w, r->StudentName.ch, 40);
    for (int i = 0; i < 5; i++) {
        uint64_t w = k.w[i], upper = ~Under(w, 'A') & Under(w, 'Z' + 1) & ~w;
        k.w[i] = w + ((upper | Zero(w)) >> 2); // 0x20 added to each
    }
    int to = UnpaddedLength(r->StudentName.ch, r->StudentName.Length());
    if (to > 0 && r->StudentName.ch[0] != ' ' && r->StudentName.ch[0] != 0) {
        for (int i = 0; i < 5; i++) k.w[i] &= Kept.name[to][i];
    } else { // leading spaces: the text moved to the front
        uint8_t folded[40], name[40] = {};
        std::memcpy(folded, k.w, sizeof folded);
        int from = 0;
        while (from < to && folded[from] == ' ') from++;
        std::memcpy(name, folded + from, size_t(to - from));
        std::memcpy(k.w, name, sizeof name);
    }
    uint64_t test = Word(r->TestName.ch);
    k.w[5] = (test + (Zero(test) >> 2)) &
             Kept.test[UnpaddedLength(r->TestName.ch, r->TestName.Length())];
    return true;
}

namespace {
// A hash of a key's six numbers.
size_t HashOf(const uint64_t* words) {
    static constexpr uint64_t Odd[6] = {0x9E3779B97F4A7C15u, 0xC2B2AE3D27D4EB4Fu,
                                        0x165667B19E3779F9u, 0xD6E8FEB86659FD93u,
                                        0xFF51AFD7ED558CCDu, 0xC4CEB9FE1A85EC53u};
    uint64_t h = 0;
    for (int i = 0; i < 6; i++) h += words[i] * Odd[i]; // six products at once
    h = (h ^ h >> 33) * Odd[4];
    return size_t(h ^ h >> 33);
}
} // namespace

ScoreSummarizer::Acc& ScoreSummarizer::Find(const ScoreRow& row) {
    Key key;
    if (!KeyOf(row, key)) { // by its texts, as the lines are ordered
        std::string text = NameKey(row.student);
        text += '\0';
        text += row.test;
        auto [at, fresh] = byText_.try_emplace(std::move(text), uint32_t(acc_.size()));
        if (!fresh) return acc_[at->second];
        key = {{0, ~uint64_t(0)}}; // a key no record has: text after a zero byte
        return Added(key, row, size_t(-1));
    }

    if (acc_.size() * 2 >= slots_.size()) { // at most half full: grown, every key placed anew
        slots_.assign(std::max<size_t>(64, slots_.size() * 2), 0);
        for (size_t i = 0; i < keys_.size(); i++) {
            size_t at = HashOf(keys_[i].w) & (slots_.size() - 1);
            while (slots_[at]) at = (at + 1) & (slots_.size() - 1);
            slots_[at] = uint32_t(i + 1);
        }
    }
    size_t at = HashOf(key.w) & (slots_.size() - 1);
    for (; slots_[at]; at = (at + 1) & (slots_.size() - 1))
        if (keys_[slots_[at] - 1] == key) return acc_[slots_[at] - 1];
    return Added(key, row, at);
}

ScoreSummarizer::Acc& ScoreSummarizer::Added(const Key& key, const ScoreRow& row, size_t slot) {
    keys_.push_back(key);
    Acc& a = acc_.emplace_back();
    if (slot != size_t(-1)) slots_[slot] = uint32_t(acc_.size());
    // One spelling per student over all tests: the first of their results.
    auto [name, fresh] = spellings_.try_emplace(NameKey(row.student));
    if (fresh) name->second = std::string(Trim(row.student));
    a.student = name->second;
    a.test = row.test;
    return a;
}

void ScoreSummarizer::Add(const ScoreRow& row) {
    if (!row.percent) return;
    Acc& a = Find(row);
    a.runs++;
    std::string_view text = Trim(row.percentText);
    size_t n = std::min(text.size(), sizeof a.lastText);
    if (*row.percent > a.best) {
        a.best = *row.percent;
        std::memcpy(a.bestText, text.data(), n);
        a.bestLength = uint8_t(n);
    }
    std::memcpy(a.lastText, text.data(), n);
    a.lastLength = uint8_t(n);
    a.last = *row.percent;
}

std::vector<ScoreSummary> ScoreSummarizer::Lines() const {
    // Ordered as the keys' texts: the folded name, a zero byte, the test.
    std::vector<std::pair<std::string, const Acc*>> sorted;
    for (const Acc& a : acc_) {
        std::string key = NameKey(a.student);
        key += '\0';
        key += a.test;
        sorted.emplace_back(std::move(key), &a);
    }
    std::sort(sorted.begin(), sorted.end());
    std::vector<ScoreSummary> out;
    for (const auto& [key, a] : sorted)
        out.push_back({a->student, a->test, a->runs, std::string(a->bestText, a->bestLength),
                       std::string(a->lastText, a->lastLength), a->best, a->last});
    return out;
}

std::vector<ScoreSummary> Summarize(const ScoreLog& log) {
    ScoreSummarizer s;
    for (const auto& row : log.rows) s.Add(row);
    return s.Lines();
}

// ---- The command's output ---------------------------------------------------------------

namespace {
// The table's columns but the student's: "   #  ", "  Test    ", "  Percent" and the date;
// the summary's: "      ", "  Test    ", "  Runs", "     Best", "     Last".
constexpr size_t ResultFigures = 25, DateColumn = 18, SummaryFigures = 40, NameWidth = 40;

// The student column's width: the whole name where the terminal is wide enough, else what
// is left beside the other columns (a few characters at the least).
size_t NameColumn(size_t width, size_t figures) {
    return std::clamp<size_t>(width > figures ? width - figures : 0, 4, NameWidth);
}

// A student's name in a column of width characters: the spaces of the record's padding
// first, then the name's end, cut.
std::string NameIn(std::string_view name, size_t width) {
    while (name.ends_with(' ')) name.remove_suffix(1);
    return Cut(name, width);
}
} // namespace

ScoresWriter::ScoresWriter(std::ostream& out, ScoresOptions options)
    : out_(out), opt_(std::move(options)), csv_(opt_.style) {
    switch (opt_.format) {
    case ScoresFormat::Table:
        buf_ = Fold(opt_.title + ": " + Plural(opt_.total, "result", "results"), opt_.width);
        nameWidth_ = NameColumn(opt_.width, ResultFigures + (opt_.dates ? DateColumn : 0));
        break;
    case ScoresFormat::Csv:
        if (opt_.dates)
            csv_.Row({"record", "student", "test", "percent", "date"});
        else
            csv_.Row({"record", "student", "test", "percent"});
        break;
    case ScoresFormat::CsvSummary:
        break;
    case ScoresFormat::Json:
        buf_ = "{\n  \"file\": " + Json(opt_.title) + ",\n  \"results\": [";
        break;
    }
}

// Output goes out in pieces that stay in the processor's cache on their way.
constexpr size_t FlushAt = 1u << 17;

void ScoresWriter::Flush(bool always) {
    // Only one of the two holds anything: CSV is written by the CSV writer, the rest here.
    const std::string& csv = csv_.Str();
    if (always || csv.size() > FlushAt) {
        out_.write(csv.data(), std::streamsize(csv.size()));
        csv_.Clear();
    }
    if (always || buf_.size() > FlushAt) {
        out_.write(buf_.data(), std::streamsize(buf_.size()));
        buf_.clear();
    }
}

namespace {
void AppendNumber(std::string& to, long long n) {
    char digits[24];
    to.append(digits, size_t(std::to_chars(digits, digits + sizeof digits, n).ptr - digits));
}

// s (of chars characters) at most width characters at p, cut as Cut cuts it; returns the
// characters put there and moves p past them.
size_t PutCut(char*& p, std::string_view s, size_t chars, size_t width) {
    if (chars <= width) {
        p = std::copy(s.begin(), s.end(), p);
        return chars;
    }
    std::string cut = Cut(s, width); // a long name: seldom
    p = std::copy(cut.begin(), cut.end(), p);
    return width;
}

char* PutPadding(char* p, size_t chars, size_t width) {
    return chars < width ? std::fill_n(p, width - chars, ' ') : p;
}
} // namespace

// One line of the table, made in place: the record's number, the student (the record's
// padding off, cut to its column), the test, the percentage and the run's start; the whole
// line cut to the width where it is wider.
void ScoresWriter::TableLine(const ScoreRow& r, const DateTime* start) {
    // The longest line of a record's texts, 40 characters of a name, 8 of a test and 6 of a
    // percentage of up to three bytes each, with their padding, digits, the date and the gaps,
    // fits here; a row made otherwise may need more room.
    char room[256];
    std::string more;
    std::string_view percent = Trim(r.percentText);
    char* line = room;
    size_t need = 64 + r.student.size() + nameWidth_ + r.test.size() + percent.size();
    if (need > sizeof room) {
        more.resize(need);
        line = more.data();
    }
    char* p = std::to_chars(line, line + 12, r.record).ptr;
    size_t n = size_t(p - line);
    if (n < 4) { // right-aligned in four
        std::copy_backward(line, p, line + 4);
        std::fill_n(line, 4 - n, ' ');
        p = line + 4;
    }
    p = std::fill_n(p, 2, ' ');
    std::string_view name = r.student;
    while (name.ends_with(' ')) name.remove_suffix(1);
    // A row of printable ASCII, as most are, has as many characters as bytes.
    auto columns = [&](std::string_view text) { return r.ascii ? text.size() : Columns(text); };
    size_t nameChars = PutCut(p, name, columns(name), nameWidth_); // moves p
    p = PutPadding(p, nameChars, nameWidth_);
    p = std::fill_n(p, 2, ' ');
    size_t testChars = columns(r.test);
    p = PutPadding(std::copy(r.test.begin(), r.test.end(), p), testChars, 8);
    p = std::fill_n(p, 2, ' ');
    size_t percentChars = columns(percent);
    p = std::copy(percent.begin(), percent.end(), PutPadding(p, percentChars, 7));
    size_t width = std::max<size_t>(n, 4) + 2 + nameWidth_ + 2 + std::max<size_t>(testChars, 8) +
                   2 + std::max<size_t>(percentChars, 7);
    if (opt_.dates && start) {
        p = PutDate(std::fill_n(p, 2, ' '), *start, DateForm::Text);
        width += 18;
    }
    std::string_view made(line, size_t(p - line));
    if (width <= opt_.width) {
        buf_ += made;
    } else if (opt_.width > 0) { // as Cut cuts it
        buf_.append(line, ByteOfColumn(made, opt_.width - 1));
        buf_ += CutMark;
    }
    buf_ += '\n';
}

void ScoresWriter::Add(const ScoreRow& r, const DateTime* start) {
    summary_.Add(r);
    switch (opt_.format) {
    case ScoresFormat::Table:
        if (shown_ == 0) {
            buf_ += '\n';
            buf_ += Cut("   #  " + Pad("Student", nameWidth_) + "  Test      Percent" +
                            (opt_.dates ? "  Date" : ""),
                        opt_.width);
            buf_ += '\n';
        }
        TableLine(r, start);
        break;
    case ScoresFormat::Csv:
        csv_.Integer(r.record).TypedText(r.student).Text(r.test).Decimal(Trim(r.percentText));
        if (opt_.dates) {
            char date[24];
            csv_.Text(start ? std::string_view(
                                  date, size_t(PutDate(date, *start, DateForm::Spaced) - date))
                            : std::string_view());
        }
        csv_.EndRow();
        break;
    case ScoresFormat::CsvSummary:
        break;
    case ScoresFormat::Json:
        if (shown_) buf_ += ',';
        buf_ += "\n    {\"record\": ";
        AppendNumber(buf_, r.record);
        buf_ += ", \"student\": ";
        AppendJson(buf_, r.student);
        buf_ += ", \"test\": ";
        AppendJson(buf_, r.test);
        buf_ += ", \"percent\": ";
        buf_ += r.percent ? JsonNumber(*r.percent) : "null";
        if (opt_.dates) {
            buf_ += ", \"date\": ";
            if (start) {
                char date[24] = {'"'};
                char* end = PutDate(date + 1, *start, DateForm::Iso);
                *end++ = '"';
                buf_.append(date, size_t(end - date));
            } else {
                buf_ += "null";
            }
        }
        buf_ += '}';
        break;
    }
    shown_++;
    Flush(false);
}

void ScoresWriter::Finish(const std::vector<std::string>& notes,
                          const std::vector<std::string>& problems) {
    auto summary = summary_.Lines();
    switch (opt_.format) {
    case ScoresFormat::Table:
        if (!notes.empty()) buf_ += "\n";
        for (const auto& n : notes) buf_ += Fold(n, opt_.width);
        if (!shown_) break;
        buf_ += "\n" + Fold("Summary per student and test", opt_.width) + "\n";
        {
            size_t name = NameColumn(opt_.width, SummaryFigures);
            auto line = [&](const std::string& student, const std::string& rest) {
                buf_ += Cut("      " + Pad(NameIn(student, name), name) + "  " + rest, opt_.width) +
                        "\n";
            };
            line("Student", "Test      Runs     Best     Last");
            for (const auto& s : summary)
                line(s.student, Pad(s.test, 8) + "  " + PadLeft(std::to_string(s.runs), 4) + "  " +
                                    PadLeft(s.best, 7) + "  " + PadLeft(s.last, 7));
        }
        break;
    case ScoresFormat::Csv:
        break;
    case ScoresFormat::CsvSummary:
        csv_.Row({"student", "test", "runs", "best", "last"});
        for (const auto& s : summary) {
            csv_.TypedText(s.student).Text(s.test).Integer(s.runs).Decimal(s.best).Decimal(s.last);
            csv_.EndRow();
        }
        break;
    case ScoresFormat::Json:
        buf_ += "\n  ],\n  \"summary\": [";
        for (size_t i = 0; i < summary.size(); i++) {
            const ScoreSummary& s = summary[i];
            buf_ += std::string(i ? "," : "") + "\n    {\"student\": " + Json(s.student) +
                    ", \"test\": " + Json(s.test) + ", \"runs\": " + std::to_string(s.runs) +
                    ", \"best\": " + JsonNumber(s.bestValue) +
                    ", \"last\": " + JsonNumber(s.lastValue) + "}";
        }
        if (opt_.dates || !notes.empty()) {
            buf_ += "\n  ],\n  \"notes\": [";
            for (size_t i = 0; i < notes.size(); i++)
                buf_ += std::string(i ? "," : "") + "\n    " + Json(notes[i]);
        }
        buf_ += "\n  ],\n  \"problems\": [";
        for (size_t i = 0; i < problems.size(); i++)
            buf_ += std::string(i ? "," : "") + "\n    " + Json(problems[i]);
        buf_ += "\n  ]\n}\n";
        break;
    }
    Flush(true);
}

std::string LocateScoreLog(const std::string& given, std::string& folder, std::string& problem) {
    bool folderGiven = IsFolder(given);
    folder = folderGiven ? given : FolderOf(given);
    std::string name = folderGiven ? std::string(ScoreLogName) : BaseName(given);
    std::string found = FindDosName(folder, name);
    std::string file = JoinPath(folder, found.empty() ? name : found);
    if (found.empty() && (folderGiven || Upper(name).ends_with(".SCR")))
        problem =
            "no score log " + file + "; 'keldrix-tool init " + folder + "' creates an empty one";
    else if (found.empty())
        problem = "no folder or score log " + given + "; 'keldrix-tool init " + given +
                  "' makes the folder with an empty score log";
    if (found.empty()) return "";
    // The shape is judged from the log's first records; the log itself is streamed.
    std::string head, error;
    if (!ReadFileStart(file, head, error, 1 << 16)) {
        problem = "cannot read " + file + ": " + error;
        return "";
    }
    std::string looks = NotAScoreLog(head);
    if (!looks.empty()) {
        problem = file + " is no score log: " + looks;
        return "";
    }
    return file;
}

namespace {
std::string Written(const ScoreLog& log, ScoresOptions o) {
    std::ostringstream out;
    o.total = (long long)log.rows.size();
    ScoresWriter w(out, o);
    for (const auto& r : log.rows) w.Add(r, nullptr);
    w.Finish({}, log.problems);
    return out.str();
}
} // namespace

std::string ScoresAsTable(const ScoreLog& log, const std::string& title, size_t width) {
    ScoresOptions o;
    o.title = title;
    o.width = width;
    return Written(log, o);
}

std::string ScoresAsCsv(const ScoreLog& log, bool summary, CsvStyle style) {
    ScoresOptions o;
    o.format = summary ? ScoresFormat::CsvSummary : ScoresFormat::Csv;
    o.style = style;
    return Written(log, o);
}

std::string ScoresAsJson(const ScoreLog& log, const std::string& file) {
    ScoresOptions o;
    o.format = ScoresFormat::Json;
    o.title = file;
    return Written(log, o);
}

} // namespace ktool
