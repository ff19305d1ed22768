// The scores command's output: the table, the CSV of the results or the summary, and JSON.
#include "scorelog.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <sstream>

#include "csv.h"
#include "output.h"
#include "text.h"

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace ktool {

namespace {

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
    // A date as the answers log holds them, each field but the year under 64: its pieces put in
    // their places among the marks (the bytes past the form's end are written over next).
    if (unsigned(d.year) < 10000 && (unsigned(d.month) | unsigned(d.day) | unsigned(d.hour) |
                                     unsigned(d.minute) | unsigned(d.second)) < 64) {
        char date[19] = {'0', '0', '0', '0', '-', '0', '0', '-', '0', '0',
                         ' ', '0', '0', ':', '0', '0', ':', '0', '0'};
        auto put = [&](int at, unsigned n) { std::memcpy(date + at, &TwoDigits[n * 2], 2); };
        put(0, unsigned(d.year) / 100);
        put(2, unsigned(d.year) % 100);
        put(5, unsigned(d.month));
        put(8, unsigned(d.day));
        if (form == DateForm::Iso) date[10] = 'T';
        put(11, unsigned(d.hour));
        put(14, unsigned(d.minute));
        put(17, unsigned(d.second));
        std::memcpy(p, date, sizeof date);
        return p + (form == DateForm::Text ? 16 : 19);
    }
    auto two = [&](int n) { // the last two digits
        if (n >= 0) {
            std::memcpy(p, &TwoDigits[size_t(n % 100) * 2], 2);
            p += 2;
            return;
        }
        *p++ = char('0' + n / 10 % 10); // no date read from a log has these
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

// Output goes out in pieces that stay in the processor's cache on their way.
constexpr size_t FlushAt = 1u << 17, LineRoom = 1024;

ScoresWriter::ScoresWriter(std::ostream& out, ScoresOptions options)
    : out_(out), opt_(std::move(options)), csv_(opt_.style) {
    std::memset(number_, ' ', sizeof number_);
    switch (opt_.format) {
    case ScoresFormat::Table:
        buf_ = Fold(opt_.title + ": " + Plural(opt_.total, "result", "results"), opt_.width);
        nameWidth_ = NameColumn(opt_.width, ResultFigures + (opt_.dates ? DateColumn : 0));
        lines_ = std::make_unique<char[]>(FlushAt + LineRoom);
        break;
    case ScoresFormat::Csv:
        if (opt_.dates)
            csv_.Row({"record", "student", "test", "percent", "date"});
        else
            csv_.Row({"record", "student", "test", "percent"});
        TakeCsv();
        // A percentage of digits and a point is written as it is but for its mark, where
        // neither the mark nor the separator can make it a field to quote.
        csvInPlace_ =
            opt_.style.decimalMark != opt_.style.separator &&
            std::string_view("\"\r\n").find(opt_.style.decimalMark) == std::string_view::npos &&
            !(opt_.style.separator >= '0' && opt_.style.separator <= '9');
        break;
    case ScoresFormat::CsvSummary:
        break;
    case ScoresFormat::Json:
        buf_ = "{\n  \"file\": " + Json(opt_.title) + ",\n  \"results\": [";
        break;
    }
}

void ScoresWriter::Flush(bool always) {
    // CSV is written by the CSV writer, the rest here; a table's text before its lines.
    const std::string& csv = csv_.Str();
    if (always || csv.size() > FlushAt) {
        out_.write(csv.data(), std::streamsize(csv.size()));
        csv_.Clear();
    }
    if (always || buf_.size() > FlushAt || used_ > FlushAt) Drain();
}

void ScoresWriter::Drain() {
    out_.write(buf_.data(), std::streamsize(buf_.size()));
    buf_.clear();
    if (used_ && plainLines_)
        WritePlain(out_, std::string_view(lines_.get(), used_));
    else if (used_)
        out_.write(lines_.get(), std::streamsize(used_));
    used_ = 0;
    plainLines_ = true;
}

// Room for n bytes of the table's lines (n at most LineRoom).
char* ScoresWriter::Room(size_t n) {
    if (!lines_) lines_ = std::make_unique<char[]>(FlushAt + LineRoom);
    if (used_ + n > FlushAt + LineRoom) Drain();
    return lines_.get() + used_;
}

void ScoresWriter::Emit(std::string_view text) {
    if (text.size() > LineRoom) { // a row made otherwise may be that long
        Drain();
        out_.write(text.data(), std::streamsize(text.size()));
        return;
    }
    std::memcpy(Room(text.size()), text.data(), text.size());
    used_ += text.size();
    plainLines_ = false;
}

// The record's number as text, at the end of number_'s first half; returns its digits. The
// number after the last one is there already, counted on after the last line was put (so
// that the bytes changed are stored long before a line reads them).
size_t ScoresWriter::Number(int record) {
    if (record != numberOf_) {
        constexpr size_t End = sizeof number_ / 2;
        char digits[16];
        digits_ = size_t(std::to_chars(digits, digits + sizeof digits, record).ptr - digits);
        std::memset(number_, ' ', End);
        std::memcpy(number_ + End - digits_, digits, digits_);
        numberOf_ = record;
    }
    return digits_;
}

void ScoresWriter::CountOn() {
    if (numberOf_ <= 0 || numberOf_ == INT_MAX) { // made anew for the next
        numberOf_ = -1;
        return;
    }
    size_t i = sizeof number_ / 2 - 1;
    while (number_[i] == '9') number_[i--] = '0';
    digits_ += number_[i] == ' ';
    number_[i] = number_[i] == ' ' ? '1' : char(number_[i] + 1);
    numberOf_++;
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
        p = line + made.size();
    } else if (opt_.width > 0) { // as Cut cuts it; a row of ASCII has a character a byte
        size_t keep = opt_.width - 1;
        p = line + (r.ascii ? std::min(keep, made.size()) : ByteOfColumn(made, keep));
        *p++ = CutMark;
    } else {
        p = line;
    }
    *p++ = '\n';
    Emit(std::string_view(line, size_t(p - line)));
}

namespace {
constexpr uint64_t Spaces = Ones * ' ';
// FirstBytes of 0 to 8, from a table.
constexpr auto FirstOf = [] {
    std::array<uint64_t, 9> masks{};
    for (int n = 0; n <= 8; n++) masks[size_t(n)] = FirstBytes(n);
    return masks;
}();

// The first n bytes of the 40 of a name at from (n at most 40), then spaces, at to.
inline void PutName(char* to, const uint8_t* from, size_t n) {
#ifdef __SSE2__
    // The bytes of each piece of sixteen whose place is under n kept; the last piece read from
    // byte 24, over bytes already put alike.
    const __m128i length = _mm_set1_epi8(char(n)), spaces = _mm_set1_epi8(' '),
                  places = _mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    auto piece = [&](int at) {
        __m128i keep = _mm_cmplt_epi8(_mm_add_epi8(places, _mm_set1_epi8(char(at))), length);
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + at));
        v = _mm_or_si128(_mm_and_si128(keep, v), _mm_andnot_si128(keep, spaces));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + at), v);
    };
    piece(0);
    piece(16);
    piece(24);
#else
    for (int i = 0; i < 5; i++) {
        uint64_t keep = FirstBytes(int(n) - 8 * i);
        uint64_t w = (Word(from + 8 * i) & keep) | (Spaces & ~keep);
        std::memcpy(to + 8 * i, &w, 8);
    }
#endif
}
} // namespace

// The same line of a record in place, of printable ASCII: a character a byte, each column put
// with stores of whole words (the bytes past a column's end are overwritten by the next).
[[gnu::always_inline]] inline void ScoresWriter::TableLine(const ScoreView& r,
                                                           const DateTime* start) {
    // The number, the columns of 40 + 8 + 7 with their gaps and the date: 128 bytes at most.
    if (used_ + 128 > FlushAt + LineRoom) Drain();
    char* line = lines_.get() + used_;
    if (r.record != numberOf_) Number(r.record);
    size_t numberWidth = std::max<size_t>(digits_, 4);
    // The number right-aligned in its column, the spaces after it in number_ the gap.
    std::memcpy(line, number_ + sizeof number_ / 2 - numberWidth, 16);
    char* p = line + numberWidth + 2;
    PutName(p, r.raw->StudentName.ch, r.student.size());
    if (r.student.size() > nameWidth_) p[nameWidth_ - 1] = CutMark;
    p += nameWidth_;
    uint64_t keep = FirstOf[r.test.size()];
    uint64_t test = (Word(r.raw->TestName.ch) & keep) | (Spaces & ~keep);
    std::memcpy(p, &Spaces, 2);
    std::memcpy(p + 2, &test, 8);
    p += 10;
    // The percentage right-aligned in seven: the field's text up to its end (spaces before
    // it, as Trim takes them off) moved to the column's end, spaces before it.
    const char* field = reinterpret_cast<const char*>(r.raw->Percent.ch);
    int end = int(r.percentText.data() + r.percentText.size() - field);
    uint64_t percent;
    if constexpr (std::endian::native == std::endian::little) {
        // The field's six bytes read with the two before them, which are shifted out.
        uint64_t text = (Word(field - 2) >> 16) & FirstOf[size_t(end)];
        uint64_t at = FirstOf[size_t(end)] << (8 * (7 - end));
        percent = (text << (8 * (7 - end))) | (Spaces & ~at);
    } else {
        char column[8];
        std::memset(column, ' ', sizeof column);
        std::memcpy(column + 7 - end, field, size_t(end));
        percent = Word(column);
    }
    std::memcpy(p, &Spaces, 2);
    std::memcpy(p + 2, &percent, 8);
    p += 9;
    size_t width = numberWidth + 2 + nameWidth_ + 2 + 8 + 2 + 7;
    if (opt_.dates && start) {
        p = PutDate(std::fill_n(p, 2, ' '), *start, DateForm::Text);
        width += 18;
    }
    if (width > opt_.width) { // cut as Cut cuts it
        p = line + (opt_.width ? opt_.width - 1 : 0);
        if (opt_.width) *p++ = CutMark;
    }
    *p++ = '\n';
    used_ += size_t(p - line);
    // The number counted on for the next line: in place when its last digit is no 9.
    char& last = number_[sizeof number_ / 2 - 1];
    if (last != '9' && unsigned(numberOf_ - 1) < unsigned(INT_MAX - 1)) {
        last++;
        numberOf_++;
    } else {
        CountOn();
    }
}

// The rows the CSV writer holds, among the lines in the order they came.
void ScoresWriter::TakeCsv() {
    Emit(csv_.Str());
    csv_.Clear();
}

namespace {
// Of a text of printable ASCII of n bytes at p, in a field of N bytes (40 or 8, all readable):
// the bits of the bytes that are one of the marks a, b, c, and of the spaces.
struct TextBits {
    uint64_t marks = 0, spaces = 0;
};
template <int N> inline TextBits BitsIn(const uint8_t* p, size_t n, char a, char b, char c) {
    static_assert(N == 40 || N == 8);
    TextBits t;
#ifdef __SSE2__
    auto piece = [&](__m128i v, int at) {
        __m128i mark = _mm_or_si128(
            _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8(a)), _mm_cmpeq_epi8(v, _mm_set1_epi8(b))),
            _mm_cmpeq_epi8(v, _mm_set1_epi8(c)));
        t.marks |= uint64_t(uint32_t(_mm_movemask_epi8(mark))) << at;
        t.spaces |= uint64_t(uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8(' ')))))
                    << at;
    };
    auto load = [&](int at) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + at)); };
    if constexpr (N == 40) { // the last piece from byte 24, over bytes already judged alike
        piece(load(0), 0);
        piece(load(16), 16);
        piece(load(24), 24);
    } else {
        piece(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)), 0); // the other eight: 0
    }
#else
    for (size_t i = 0; i < size_t(N); i++) {
        t.marks |= uint64_t(p[i] == a || p[i] == b || p[i] == c) << i;
        t.spaces |= uint64_t(p[i] == ' ') << i;
    }
#endif
    uint64_t text = (uint64_t(1) << n) - 1;
    t.marks &= text;
    t.spaces = ~t.spaces & text; // now the bytes that are no space
    return t;
}

// Whether such a text goes into CSV as it is: no separator of any style and no quote in it,
// and no start that a spreadsheet takes for a formula or a quote prefix, after any spaces.
template <int N> inline bool CsvAsIs(const uint8_t* p, size_t n) {
    TextBits t = BitsIn<N>(p, n, ',', ';', '"');
    if (t.marks) return false;
    if (!t.spaces) return true;
    uint8_t c = p[std::countr_zero(t.spaces)];
    return c != '=' && c != '+' && c != '-' && c != '@' && c != '\'';
}

// Whether such a text goes into a JSON string as it is: no quote and no backslash in it.
template <int N> inline bool JsonAsIs(const uint8_t* p, size_t n) {
    return !BitsIn<N>(p, n, '"', '\\', '"').marks;
}

template <size_t N> inline char* PutText(char* p, const char (&text)[N]) {
    std::memcpy(p, text, N - 1);
    return p + N - 1;
}
} // namespace

// A CSV row of a record in place, put straight among the lines as the CSV writer would write
// it; false, with nothing put, for a text the writer quotes or prefixes.
bool ScoresWriter::CsvLine(const ScoreView& r, const DateTime* start) {
    const uint8_t* name = r.raw->StudentName.ch;
    const uint8_t* test = r.raw->TestName.ch;
    if (!CsvAsIs<40>(name, r.student.size()) || !CsvAsIs<8>(test, r.test.size())) return false;
    // The number, the texts of 40 + 8 + 6 with their separators and the date: 128 at most.
    if (used_ + 128 > FlushAt + LineRoom) Drain();
    char* line = lines_.get() + used_;
    if (r.record != numberOf_) Number(r.record);
    const char separator = opt_.style.separator;
    std::memcpy(line, number_ + sizeof number_ / 2 - digits_, 16);
    char* p = line + digits_;
    *p++ = separator;
    std::memcpy(p, name, 40); // the bytes past the text are overwritten by what follows
    p += r.student.size();
    *p++ = separator;
    std::memcpy(p, test, 8);
    p += r.test.size();
    *p++ = separator;
    // The percentage: digits, the point before the last two, that becomes the mark.
    size_t length = r.percentText.size();
    std::memcpy(p, r.percentText.data(), length);
    p[length - 3] = opt_.style.decimalMark;
    p += length;
    if (opt_.dates) {
        *p++ = separator;
        if (start) p = PutDate(p, *start, DateForm::Spaced);
    }
    *p++ = '\n';
    used_ += size_t(p - line);
    return true;
}

// A JSON result of a record in place, put after those before it as Write would put it; false,
// with nothing put, for a text with a byte to escape.
bool ScoresWriter::JsonLine(const ScoreView& r, const DateTime* start) {
    const uint8_t* name = r.raw->StudentName.ch;
    const uint8_t* test = r.raw->TestName.ch;
    if (!JsonAsIs<40>(name, r.student.size()) || !JsonAsIs<8>(test, r.test.size())) return false;
    char line[192]; // the keys, 40 + 8 bytes of texts, the number, the percentage and the date
    char* p = line;
    if (shown_) *p++ = ',';
    p = PutText(p, "\n    {\"record\": ");
    p = std::to_chars(p, p + 12, r.record).ptr;
    p = PutText(p, ", \"student\": \"");
    std::memcpy(p, name, 40); // the bytes past the text are overwritten by what follows
    p += r.student.size();
    p = PutText(p, "\", \"test\": \"");
    std::memcpy(p, test, 8);
    p += r.test.size();
    p = PutText(p, "\", \"percent\": ");
    // The percentage as a number: its digits, a point and two more, without the zeros before
    // its units.
    std::string_view percent = r.percentText;
    size_t zeros = 0;
    while (zeros + 4 < percent.size() && percent[zeros] == '0') zeros++;
    std::memcpy(p, percent.data() + zeros, percent.size() - zeros);
    p += percent.size() - zeros;
    if (opt_.dates && start) {
        p = PutText(p, ", \"date\": \"");
        p = PutDate(p, *start, DateForm::Iso);
        *p++ = '"';
    } else if (opt_.dates) {
        p = PutText(p, ", \"date\": null");
    }
    *p++ = '}';
    buf_.append(line, size_t(p - line));
    return true;
}

// What the CSV and the JSON show of a result.
struct ScoresWriter::Fields {
    int record;
    std::string_view student, test, percentText; // percentText trimmed
    std::optional<double> percent;
};

void ScoresWriter::Header() {
    buf_ += '\n';
    buf_ += Cut("   #  " + Pad("Student", nameWidth_) + "  Test      Percent" +
                    (opt_.dates ? "  Date" : ""),
                opt_.width);
    buf_ += '\n';
}

void ScoresWriter::Add(const ScoreRow& r, const DateTime* start) {
    Put(r, {r.record, r.student, r.test, Trim(r.percentText), r.percent}, start);
}

void ScoresWriter::Add(const ScoreView& r, const DateTime* start) {
    if (opt_.format == ScoresFormat::CsvSummary) { // nothing to write before the end
        summary_.Add(r);
        shown_++;
        return;
    }
    if (opt_.format == ScoresFormat::Table && shown_) { // a table's line after its header
        summary_.Add(r);
        TableLine(r, start);
        shown_++;
        if (used_ > FlushAt) Drain();
        return;
    }
    if (opt_.format == ScoresFormat::Csv && csvInPlace_ && CsvLine(r, start)) {
        CountOn();
        shown_++;
        if (used_ > FlushAt) Drain();
        return;
    }
    if (opt_.format == ScoresFormat::Json && JsonLine(r, start)) {
        summary_.Add(r);
        shown_++;
        if (buf_.size() > FlushAt) Drain();
        return;
    }
    PutView(r, start);
}

// Kept apart from Add, whose common ways then need no room for the fields on the stack.
[[gnu::noinline]] void ScoresWriter::PutView(const ScoreView& r, const DateTime* start) {
    Put(r, {r.record, r.student, r.test, r.percentText, r.percent}, start);
}

template <class Row>
void ScoresWriter::Put(const Row& r, const Fields& fields, const DateTime* start) {
    if (opt_.format != ScoresFormat::Csv) summary_.Add(r); // CSV of the results shows none
    if (opt_.format == ScoresFormat::Table) {
        if (!shown_) Header();
        TableLine(r, start);
    } else if (opt_.format != ScoresFormat::CsvSummary) { // the summary: at the end only
        Write(fields, start);
        if (opt_.format == ScoresFormat::Csv) TakeCsv();
    }
    shown_++;
    Flush(false);
}

void ScoresWriter::Write(const Fields& r, const DateTime* start) {
    switch (opt_.format) {
    case ScoresFormat::Table:
    case ScoresFormat::CsvSummary:
        break;
    case ScoresFormat::Csv:
        csv_.Integer(r.record).TypedText(r.student).Text(r.test).Decimal(r.percentText);
        if (opt_.dates) {
            char date[24];
            csv_.Text(start ? std::string_view(
                                  date, size_t(PutDate(date, *start, DateForm::Spaced) - date))
                            : std::string_view());
        }
        csv_.EndRow();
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
}

void ScoresWriter::Finish(const std::vector<std::string>& notes,
                          const std::vector<std::string>& problems) {
    Drain(); // the table's lines before what follows them
    auto summary = summary_.Lines();
    switch (opt_.format) {
    case ScoresFormat::Table:
        if (!notes.empty()) buf_ += "\n";
        for (const auto& n : notes) buf_ += Fold(n, opt_.width);
        if (!shown_) break;
        // Appended in three steps: "\n" + Fold(...) draws a false -Wrestrict from g++ 12.
        buf_ += '\n';
        buf_ += Fold("Summary per student and test", opt_.width);
        buf_ += '\n';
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
