// Score records are 62 bytes each; a log cut short by a failed write ends in a partial one.
#include "scorelog.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cstddef>
#include <cstring>

#include "files.h"
#include "formats/records.h"
#include "testfile.h"
#include "text.h"

#ifdef __x86_64__
#include <immintrin.h>
#endif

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

namespace {
// Of each byte of a record, a bit: whether it is no printable ASCII (odd), a space or a zero
// (padding), a space, a digit, and whether it is the byte the common form has there (form:
// the kind's field "\x04TST*", the percentage's length byte 6 and its point, of bytes 50 to
// 59; the other bits of form, and those of spaces and digits under byte 46, say nothing).
// With them, the percentage's hundredths as its six bytes give them when they are digits or
// spaces before digits: a digit's value is its low four bits, a space's none (other bytes give
// a figure that says nothing).
struct ByteBits {
    uint64_t odd = 0, padding = 0, spaces = 0, digits = 0, form = 0;
    int hundredths = 0;
};
constexpr int KindFieldAt = offsetof(ScoreRecord, Kind),
              PercentLengthAt = offsetof(ScoreRecord, Percent), PointAt = PercentLengthAt + 4;

// The hundredths a byte at a time.
inline int HundredthsOf(const uint8_t* r) {
    const uint8_t* p = r + PercentLengthAt + 1;
    return (p[0] & 15) * 10000 + (p[1] & 15) * 1000 + (p[2] & 15) * 100 + (p[4] & 15) * 10 +
           (p[5] & 15);
}

// The bits of n bytes from byte at (n at most 40).
constexpr uint64_t Span(int at, int n) {
    return ((uint64_t(1) << n) - 1) << at;
}
constexpr uint64_t Bit(int at) {
    return uint64_t(1) << at;
}

#ifdef __x86_64__
// The bytes' classes, as signed bytes (the high ones under every printable byte), each a
// mask of its bytes: no printable ASCII (one past it under a '!', 127 and the high bytes
// wrapping there too), a space or a zero (the two bytes without the bits of 0xDF), a space,
// and a digit (moved to the bottom of the signed bytes, under ten past it).
inline uint64_t Bits(__m128i m) {
    return uint32_t(_mm_movemask_epi8(m));
}
inline uint64_t OddBits(__m128i v) {
    return Bits(_mm_cmpgt_epi8(_mm_set1_epi8('!'), _mm_add_epi8(v, _mm_set1_epi8(1))));
}
inline uint64_t PaddingBits(__m128i v) {
    return Bits(_mm_cmpeq_epi8(_mm_and_si128(v, _mm_set1_epi8(char(0xDF))), _mm_setzero_si128()));
}
inline uint64_t DigitBits(__m128i v) {
    return Bits(_mm_cmpgt_epi8(_mm_set1_epi8(char(-128 + 10)),
                               _mm_add_epi8(v, _mm_set1_epi8(char(128 - '0')))));
}

// Sixteen bytes at a time; the last sixteen read from byte 46, over bytes already judged alike.
inline ByteBits BitsOfPieces(const uint8_t* r) {
    static_assert(sizeof(ScoreRecord) == 62);
    auto load = [&](int at) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(r + at)); };
    __m128i a = load(0), b = load(16), c = load(32), d = load(46);
    const __m128i form = _mm_setr_epi8(0, 0, 0, 0, 4, 'T', 'S', 'T', '*', 6, 0, 0, 0, '.', 0, 0);
    return {OddBits(a) | OddBits(b) << 16 | OddBits(c) << 32 | OddBits(d) << 46,
            PaddingBits(a) | PaddingBits(b) << 16 | PaddingBits(c) << 32 | PaddingBits(d) << 46,
            Bits(_mm_cmpeq_epi8(d, _mm_set1_epi8(' '))) << 46,
            DigitBits(d) << 46,
            Bits(_mm_cmpeq_epi8(d, form)) << 46,
            HundredthsOf(r)};
}

// The same thirty-two bytes at a time, where the processor has them.
[[gnu::target("avx2")]] inline uint64_t Bits(__m256i m) {
    return uint32_t(_mm256_movemask_epi8(m));
}
// The printable bytes: one past them over a space (127 and the high bytes wrapping under it).
[[gnu::target("avx2")]] inline uint64_t PrintableBits(__m256i v) {
    return Bits(_mm256_cmpgt_epi8(_mm256_add_epi8(v, _mm256_set1_epi8(1)), _mm256_set1_epi8(' ')));
}
[[gnu::target("avx2")]] inline uint64_t PaddingBits(__m256i v) {
    return Bits(_mm256_cmpeq_epi8(_mm256_and_si256(v, _mm256_set1_epi8(char(0xDF))),
                                  _mm256_setzero_si256()));
}
[[gnu::target("avx2")]] inline uint64_t DigitBits(__m256i v) {
    return Bits(_mm256_cmpgt_epi8(_mm256_set1_epi8(char(-128 + 10)),
                                  _mm256_add_epi8(v, _mm256_set1_epi8(char(128 - '0')))));
}

// Of the second piece, read from byte 30: the bits of the percentage's bytes (spaces, digits
// and the form) and its hundredths.
[[gnu::target("avx2")]] inline ByteBits PercentBitsWide(__m256i b) {
    const __m256i form = _mm256_setr_epi8(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                          0, 4, 'T', 'S', 'T', '*', 6, 0, 0, 0, '.', 0, 0);
    // The hundredths from the digits' low four bits (bytes 56 to 61 of the record, 26 to 31
    // of b): pairs weighed into tens (10, 1), the hundreds (1, 0 for the point), tens again,
    // then those three weighed by 1000, 100 and 1 and added.
    const __m256i pairs = _mm256_setr_epi8(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                           0, 0, 0, 0, 0, 0, 0, 10, 1, 1, 0, 10, 1),
                  tens = _mm256_setr_epi16(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1000, 100, 1);
    __m256i digits = _mm256_and_si256(b, _mm256_set1_epi8(15));
    __m128i sums =
        _mm256_extracti128_si256(_mm256_madd_epi16(_mm256_maddubs_epi16(digits, pairs), tens), 1);
    return {0,
            0,
            Bits(_mm256_cmpeq_epi8(b, _mm256_set1_epi8(' '))) << 30,
            DigitBits(b) << 30,
            Bits(_mm256_cmpeq_epi8(b, form)) << 30,
            _mm_extract_epi32(sums, 2) + _mm_extract_epi32(sums, 3)};
}

// All the bits, the second piece read from byte 30.
[[gnu::target("avx2")]] inline ByteBits BitsOfWide(const uint8_t* r) {
    __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(r)),
            b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(r + 30));
    ByteBits bits = PercentBitsWide(b);
    bits.odd = ~(PrintableBits(a) | PrintableBits(b) << 30);
    bits.padding = PaddingBits(a) | PaddingBits(b) << 30;
    return bits;
}
#else
inline ByteBits BitsOfPieces(const uint8_t* r) {
    ByteBits b;
    for (int i = 0; i < int(sizeof(ScoreRecord)); i++) {
        b.odd |= uint64_t(r[i] < 0x20 || r[i] >= 0x7F) << i;
        b.padding |= uint64_t(r[i] == ' ' || r[i] == 0) << i;
        b.spaces |= uint64_t(r[i] == ' ') << i;
        b.digits |= uint64_t(r[i] >= '0' && r[i] <= '9') << i;
    }
    const char form[] = "\x04TST*\x06";
    for (int i = 0; i < 6; i++)
        b.form |= uint64_t(r[KindFieldAt + i] == uint8_t(form[i])) << (KindFieldAt + i);
    b.form |= uint64_t(r[PointAt] == '.') << PointAt;
    b.hundredths = HundredthsOf(r);
    return b;
}
#endif

// The bits of n bytes from the first (n at most 40), from a table: no shift by a count.
constexpr auto LowBits = [] {
    std::array<uint64_t, 41> bits{};
    for (int n = 0; n <= 40; n++) bits[size_t(n)] = (uint64_t(1) << n) - 1;
    return bits;
}();
inline uint64_t FieldBits(int at, int n) {
    return LowBits[size_t(n)] << at;
}

// The length of a text of length bytes from byte at without the padding at its end, from
// the bits of the bytes that are none (text). The bit of the length byte before the text
// stands in for an empty one.
inline int TextLength(uint64_t text, int at, int length) {
    return int(std::bit_width((text & FieldBits(at, length)) | Bit(at - 1))) - at;
}

// Whether the percentage is one as the program writes it, " 75.00", "100.00", "  5.05", from the
// bits of its bytes: six bytes, digits after any spaces (a digit or a space in each of the first
// two, no digit before a space), the point before the last two; spaces and digits, all
// printable; at most 100.00. Then from gets the spaces before it. The bits asked for lie apart:
// one test of them all.
inline bool WrittenPercent(const ByteBits& b, int& from) {
    constexpr int PercentAt = PercentLengthAt + 1;
    constexpr uint64_t Written = Bit(PercentLengthAt) | Bit(PointAt),
                       Digits = Bit(PercentAt + 2) | Bit(PercentAt + 4) | Bit(PercentAt + 5),
                       Leading = Span(PercentAt, 2);
    if (((b.form & Written) | (b.digits & Digits) | ((b.digits | b.spaces) & Leading)) !=
            (Written | Digits | Leading) ||
        (b.digits & b.spaces >> 1 & Bit(PercentAt)) || b.hundredths > 10000)
        return false;
    from = int((b.spaces >> PercentAt & 3) + 1) >> 1; // none, one, or both (3) spaces
    return true;
}

// A record of the common form read from the bits of its bytes.
[[gnu::always_inline]] inline bool ViewWith(const uint8_t* bytes, const ByteBits& b, int record,
                                            ScoreView& v) {
    const auto* r = reinterpret_cast<const ScoreRecord*>(bytes);
    int nameLength = r->StudentName.len, testLength = r->TestName.len;
    if ((nameLength > 40) | (testLength > 8) | (r->Percent.len > 6)) return false;
    // Each text after its length byte.
    constexpr int NameAt = offsetof(ScoreRecord, StudentName) + 1,
                  TestAt = offsetof(ScoreRecord, TestName) + 1, PercentAt = PercentLengthAt + 1;
    constexpr uint64_t Kind = Span(KindFieldAt, 5);
    if ((b.form & Kind) != Kind) return false;
    int name = TextLength(~b.padding, NameAt, nameLength);
    int test = TextLength(~b.padding, TestAt, testLength);
    // Every byte of the texts printable; the bytes after a text left out.
    uint64_t odd = b.odd & (FieldBits(NameAt, name) | FieldBits(TestAt, test));
    const uint8_t* p = r->Percent.ch;
    int percent = 6, from;
    if (WrittenPercent(b, from)) {
        v.percent = double(b.hundredths) / 100.0;
    } else {
        percent = TextLength(~b.padding, PercentAt, r->Percent.len);
        odd |= b.odd & FieldBits(PercentAt, percent);
        std::optional<double> value = ParsePercent(&r->Percent.len);
        if (!value) return false;
        v.percent = *value;
        from = 0;
        while (from < percent && p[from] == ' ') from++;
    }
    if (odd) return false;
    v.record = record;
    v.student = {reinterpret_cast<const char*>(r->StudentName.ch), size_t(name)};
    v.test = {reinterpret_cast<const char*>(r->TestName.ch), size_t(test)};
    v.percentText = {reinterpret_cast<const char*>(p) + from, size_t(percent - from)};
    v.raw = r;
    return true;
}
} // namespace

namespace {
bool ViewInPieces(const uint8_t* bytes, int record, ScoreView& v) {
    return ViewWith(bytes, BitsOfPieces(bytes), record, v);
}

#ifdef __x86_64__
// The last record read in place the thirty-two bytes at a time way, for the next: a log runs
// test by test, and many results have a percentage met just before, so that a record's test
// and kind (bytes 41 to 54), and often its percentage (55 to 61), are those of the one before,
// byte for byte. They are then judged as they were: the name is looked at, and the percentage
// where it is another.
struct LastTail {
    alignas(32) uint8_t bytes[32]; // the record's bytes 30 to 61
    bool set = false;
    uint8_t test, from, percent; // the test's length; the percentage's text in its field
    double value;
};
LastTail last; // the tool reads on one thread
// Of the bytes 30 to 61, those of the test and the kind, and those of the percentage.
constexpr uint32_t PercentTail = ~uint32_t(0) << (PercentLengthAt - 30),
                   TestTail = ~uint32_t(0) << (offsetof(ScoreRecord, TestName) - 30) & ~PercentTail;

// A record judged whole, its tail kept when it has the common form: a function of its own, so
// that the common way of ViewWide saves none of the registers this one needs.
[[gnu::target("avx2"), gnu::noinline]] bool ViewWideAndKeep(const uint8_t* bytes, int record,
                                                            ScoreView& v) {
    if (!ViewWith(bytes, BitsOfWide(bytes), record, v)) return false;
    std::memcpy(last.bytes, bytes + 30, sizeof last.bytes);
    last.set = true;
    last.test = uint8_t(v.test.size());
    last.from = uint8_t(v.percentText.data() - reinterpret_cast<const char*>(v.raw->Percent.ch));
    last.percent = uint8_t(last.from + v.percentText.size());
    last.value = v.percent;
    return true;
}

// A record whose test and kind are the last record's, its name of name bytes judged: read with
// the last record's test and percentage.
inline bool ViewedAsLast(const uint8_t* bytes, int record, int name, ScoreView& v) {
    const auto* r = reinterpret_cast<const ScoreRecord*>(bytes);
    v.record = record;
    v.student = {reinterpret_cast<const char*>(r->StudentName.ch), size_t(name)};
    v.test = {reinterpret_cast<const char*>(r->TestName.ch), last.test};
    v.percentText = {reinterpret_cast<const char*>(r->Percent.ch) + last.from,
                     size_t(last.percent - last.from)};
    v.percent = last.value;
    v.raw = r;
    return true;
}

// The same with another percentage: kept as the last record's where it is one as the program
// writes it, else the record judged whole. Apart from ViewWide, as ViewWideAndKeep.
[[gnu::target("avx2"), gnu::noinline]] bool ViewWithPercent(const uint8_t* bytes, int record,
                                                            int name, ScoreView& v) {
    __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes + 30));
    ByteBits bits = PercentBitsWide(b);
    int from;
    if (!WrittenPercent(bits, from)) return ViewWideAndKeep(bytes, record, v);
    _mm256_store_si256(reinterpret_cast<__m256i*>(last.bytes), b);
    last.from = uint8_t(from);
    last.percent = 6;
    last.value = double(bits.hundredths) / 100.0;
    return ViewedAsLast(bytes, record, name, v);
}

[[gnu::target("avx2")]] bool ViewWide(const uint8_t* bytes, int record, ScoreView& v) {
    const auto* r = reinterpret_cast<const ScoreRecord*>(bytes);
    __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes)),
            b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes + 30));
    uint32_t same = uint32_t(_mm256_movemask_epi8(
        _mm256_cmpeq_epi8(b, _mm256_load_si256(reinterpret_cast<const __m256i*>(last.bytes)))));
    if (!last.set || (same & TestTail) != TestTail) return ViewWideAndKeep(bytes, record, v);
    // The name as ViewWith judges it, from the bits of its bytes 0 to 40.
    int length = r->StudentName.len;
    if (length > 40) return false;
    uint64_t padding = PaddingBits(a) | PaddingBits(b) << 30;
    int name = TextLength(~padding, 1, length);
    if (~(PrintableBits(a) | PrintableBits(b) << 30) & FieldBits(1, name)) return false;
    if ((same & PercentTail) != PercentTail) return ViewWithPercent(bytes, record, name, v);
    return ViewedAsLast(bytes, record, name, v);
}

#endif
} // namespace

// Whether records are judged thirty-two bytes at a time: the processor asked once, at start
// (a test build takes each way in turn).
extern bool ScoreViewWide;
#ifdef __x86_64__
bool ScoreViewWide = ProcessorHasAvx2();
#else
bool ScoreViewWide = false;
#endif

bool ViewScoreRecord(const uint8_t* bytes, int record, ScoreView& v) {
#ifdef __x86_64__
    if (ScoreViewWide) return ViewWide(bytes, record, v);
#endif
    return ViewInPieces(bytes, record, v);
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

} // namespace ktool
