// UTF-8 <-> code page 437 over the platform's table, with faults a teacher can act on.
#include "text.h"

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>

#include "formats/cp437.h"

namespace ktool {

namespace {

// Decodes one UTF-8 sequence at s[i]; returns its length, or 0 when the bytes there are not
// UTF-8 (a stray continuation byte, a cut sequence, an overlong form or a surrogate).
int DecodeUtf8(std::string_view s, size_t i, uint32_t& cp) {
    auto b = [&](size_t k) { return uint8_t(s[k]); };
    uint8_t c = b(i);
    int n = c < 0x80             ? 1
            : (c & 0xE0) == 0xC0 ? 2
            : (c & 0xF0) == 0xE0 ? 3
            : (c & 0xF8) == 0xF0 ? 4
                                 : 0;
    if (n == 0 || i + size_t(n) > s.size()) return 0;
    cp = n == 1 ? c : n == 2 ? c & 0x1Fu : n == 3 ? c & 0x0Fu : c & 0x07u;
    for (int k = 1; k < n; k++) {
        if ((b(i + size_t(k)) & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (b(i + size_t(k)) & 0x3Fu);
    }
    static const uint32_t least[5] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < least[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return n;
}

std::string CodePointName(uint32_t cp) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "U+%04X", unsigned(cp));
    return buf;
}

std::string Unmappable(uint32_t cp) {
    if (cp == 9) return "a tab (U+0009) cannot stand in a test file; use spaces";
    if (cp < 0x20 || (cp >= 0x7F && cp < 0xA0))
        return "the control character " + CodePointName(cp) + " cannot stand in a test file";
    char utf8[4];
    int n = EncodeUtf8(cp, utf8);
    std::string text = "\"";
    text.append(utf8, size_t(n));
    return text + "\" (" + CodePointName(cp) + ") has no code page 437 form; replace it";
}

} // namespace

std::string Utf8ToCp437(std::string_view utf8, std::vector<TextFault>& faults, size_t maxFaults,
                        size_t* faultCount) {
    std::string out;
    int position = 0;
    size_t count = 0;
    auto fault = [&](std::string reason) {
        if (count++ < maxFaults) faults.push_back({position, std::move(reason)});
    };
    for (size_t i = 0; i < utf8.size();) {
        position++;
        uint32_t cp = 0;
        int n = DecodeUtf8(utf8, i, cp);
        if (n == 0) {
            char buf[64];
            std::snprintf(buf, sizeof buf, "byte %02Xh is not UTF-8; save the file as UTF-8",
                          unsigned(uint8_t(utf8[i])));
            fault(buf);
            i++;
            continue;
        }
        i += size_t(n);
        // The table's code 0 is U+0000, and codes 1 to 31 are glyphs, not control characters:
        // so a control character has no code here, and U+0000 is refused as one.
        int code = cp == 0 ? -1 : UnicodeToCp437(cp);
        if (code < 0) {
            fault(Unmappable(cp));
            continue;
        }
        out.push_back(char(uint8_t(code)));
    }
    if (faultCount) *faultCount = count;
    return out;
}

namespace {

// Whether each of the eight bytes of w is printable ASCII (0x20 to 0x7E).
constexpr bool PrintableWord(uint64_t w) {
    return NotPrintable(w) == 0;
}

// The bytes of w that are neither printable ASCII nor a line break.
constexpr uint64_t NotPlain(uint64_t w) {
    return (w & Highs) | (Under(w, 0x20) & ~Zero(w ^ (Ones * '\n'))) | Zero(w ^ (Ones * 0x7F));
}

// The UTF-8 form of every code of code page 437, code 0 as a space: its bytes and length.
struct Cp437Utf8 {
    char bytes[256][3];
    uint8_t length[256];
};

Cp437Utf8 MakeCp437Utf8() {
    Cp437Utf8 t{};
    for (int code = 0; code < 256; code++) {
        char utf8[4];
        int n = EncodeUtf8(code == 0 ? 0x20 : Cp437ToUnicode(uint8_t(code)), utf8);
        std::memcpy(t.bytes[code], utf8, size_t(n));
        t.length[code] = uint8_t(n);
    }
    return t;
}

const Cp437Utf8 Cp437Forms = MakeCp437Utf8();

} // namespace

void AppendCp437AsUtf8(std::string& to, std::string_view cp437) {
    size_t i = 0;
    // Printable ASCII is the same in both: most names and tests go over whole.
    while (i + 8 <= cp437.size() && PrintableWord(Word(cp437.data() + i))) i += 8;
    while (i < cp437.size() && cp437[i] >= 0x20 && cp437[i] < 0x7F) i++;
    to.append(cp437.data(), i);
    for (; i < cp437.size(); i++) {
        uint8_t code = uint8_t(cp437[i]);
        to.append(Cp437Forms.bytes[code], Cp437Forms.length[code]);
    }
}

namespace {
// Whether the n bytes at c are printable ASCII, looked at eight (or twice four) at a time
// where there are that many: the last look may overlap the one before.
bool Printable(const char* c, size_t n) {
    if (n >= 8) {
        for (size_t i = 0; i + 8 < n; i += 8)
            if (!PrintableWord(Word(c + i))) return false;
        return PrintableWord(Word(c + n - 8));
    }
    if (n >= 4) {
        uint32_t a, b;
        std::memcpy(&a, c, 4);
        std::memcpy(&b, c + n - 4, 4);
        return PrintableWord(uint64_t(a) | uint64_t(b) << 32);
    }
    for (size_t i = 0; i < n; i++)
        if (c[i] < 0x20 || c[i] >= 0x7F) return false;
    return true;
}
} // namespace

bool AssignFieldText(std::string& to, const uint8_t* ch, int length) {
    size_t n = size_t(UnpaddedLength(ch, length));
    const char* c = reinterpret_cast<const char*>(ch);
    if (Printable(c, n)) { // printable ASCII, the same in both
        to.assign(c, n);
        return true;
    }
    to.clear();
    AppendCp437AsUtf8(to, std::string_view(c, n));
    return false;
}

std::string Cp437ToUtf8(std::string_view cp437) {
    std::string out;
    AppendCp437AsUtf8(out, cp437);
    return out;
}

std::string_view Trim(std::string_view s) {
    size_t b = 0, e = s.size();
    while (b < e && (s[b] == ' ' || s[b] == '\t')) b++;
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t')) e--;
    return s.substr(b, e - b);
}

std::string Upper(std::string_view s) {
    std::string r(s);
    for (char& c : r)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    return r;
}

namespace {

// UTF-16 code units from pairs of bytes after the mark; an unpaired surrogate becomes
// U+FFFD, which has no code page 437 form and is reported with its place like any other.
std::string Utf16ToUtf8(std::string_view s, bool bigEndian) {
    std::string out;
    auto unit = [&](size_t i) -> uint32_t {
        uint8_t a = uint8_t(s[i]), b = uint8_t(s[i + 1]);
        return bigEndian ? uint32_t(a << 8 | b) : uint32_t(b << 8 | a);
    };
    for (size_t i = 0; i + 1 < s.size(); i += 2) {
        uint32_t cp = unit(i);
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 3 < s.size() && unit(i + 2) >= 0xDC00 &&
            unit(i + 2) <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (unit(i + 2) - 0xDC00);
            i += 2;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            cp = 0xFFFD;
        }
        char utf8[4];
        out.append(utf8, size_t(EncodeUtf8(cp, utf8)));
    }
    return out;
}

// Text in UTF-16 without a mark: zero bytes in one of the two positions of most pairs,
// where UTF-8 text has none at all.
bool LooksLikeUtf16(std::string_view s) {
    size_t n = std::min<size_t>(s.size(), 1024) & ~size_t(1), zeros[2] = {0, 0};
    for (size_t i = 0; i < n; i++)
        if (s[i] == 0) zeros[i % 2]++;
    return n >= 4 && (zeros[0] * 2 > n / 2 || zeros[1] * 2 > n / 2);
}

} // namespace

bool SourceToUtf8(std::string& text, std::string& problem) {
    std::string_view s = text;
    if (s.substr(0, 2) == "\xFF\xFE" || s.substr(0, 2) == "\xFE\xFF") {
        text = Utf16ToUtf8(s.substr(2), s[0] == '\xFE');
        return true;
    }
    if (!LooksLikeUtf16(s)) return true;
    problem = "it looks like UTF-16 without a byte order mark; save it as \"CSV UTF-8\" (or "
              "as UTF-16 with its mark, as \"Unicode text\" does)";
    return false;
}

bool IsUtf8Text(std::string_view bytes) {
    for (size_t i = 0; i < bytes.size();) {
        uint32_t cp = 0;
        int n = DecodeUtf8(bytes, i, cp);
        bool control = (cp < 0x20 && cp != '\t' && cp != '\n' && cp != '\r') || cp == 0x7F;
        if (n == 0 || control) return false;
        i += size_t(n);
    }
    return true;
}

size_t PlainLength(std::string_view text) {
    size_t plain = 0;
    const char* t = text.data();
#ifdef __SSE2__
    // Sixty-four bytes at once where the processor compares sixteen in one step: a byte is
    // plain when it is at least a space (as a signed byte: no high byte) and no 127, or a
    // line break.
    const __m128i space = _mm_set1_epi8(0x20), del = _mm_set1_epi8(0x7F),
                  lineBreak = _mm_set1_epi8('\n');
    auto notPlain = [&](size_t at) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t + at));
        __m128i odd = _mm_or_si128(_mm_cmplt_epi8(v, space), _mm_cmpeq_epi8(v, del));
        return _mm_andnot_si128(_mm_cmpeq_epi8(v, lineBreak), odd);
    };
    for (; plain + 64 <= text.size(); plain += 64) {
        __m128i odd = _mm_or_si128(_mm_or_si128(notPlain(plain), notPlain(plain + 16)),
                                   _mm_or_si128(notPlain(plain + 32), notPlain(plain + 48)));
        if (_mm_movemask_epi8(odd)) break;
    }
#endif
    for (; plain + 32 <= text.size(); plain += 32) // four words at once: most text is plain
        if (NotPlain(Word(t + plain)) | NotPlain(Word(t + plain + 8)) |
            NotPlain(Word(t + plain + 16)) | NotPlain(Word(t + plain + 24)))
            break;
    while (plain + 8 <= text.size() && !NotPlain(Word(t + plain))) plain += 8;
    while (plain < text.size() &&
           ((text[plain] >= 0x20 && text[plain] < 0x7F) || text[plain] == '\n'))
        plain++;
    return plain;
}

std::string EscapeControls(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    auto hex = [&](size_t from, size_t n) {
        for (size_t k = from; k < from + n; k++) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02x", unsigned(uint8_t(text[k])));
            out += buf;
        }
    };
    for (size_t i = 0; i < text.size();) {
        size_t plain = i + PlainLength(text.substr(i)); // printable ASCII goes over whole
        out.append(text.substr(i, plain - i));
        if ((i = plain) == text.size()) break;
        uint32_t cp = 0;
        int n = DecodeUtf8(text, i, cp);
        if (n == 0) {
            hex(i, 1);
            i++;
            continue;
        }
        if ((cp < 0x20 && cp != '\n') || (cp >= 0x7F && cp < 0xA0))
            hex(i, size_t(n));
        else
            out.append(text.substr(i, size_t(n)));
        i += size_t(n);
    }
    return out;
}

size_t Columns(std::string_view s) {
    size_t chars = 0, i = 0;
    for (; i + 8 <= s.size(); i += 8) { // continuation bytes (10xxxxxx) counted 8 at a time
        uint64_t w = Word(s.data() + i);
        uint64_t starts = (~w | (w << 1)) & Highs; // a high bit for each byte that starts one
        chars += size_t((starts >> 7) * Ones >> 56);
    }
    for (; i < s.size(); i++)
        if ((uint8_t(s[i]) & 0xC0) != 0x80) chars++;
    return chars;
}

std::string Pad(const std::string& s, size_t width) {
    size_t chars = Columns(s);
    return chars >= width ? s : s + std::string(width - chars, ' ');
}

size_t ByteOfColumn(std::string_view s, size_t n) {
    size_t i = 0;
    for (size_t chars = 0; i < s.size(); i++)
        if ((uint8_t(s[i]) & 0xC0) != 0x80 && chars++ == n) break;
    return i;
}

std::string Cut(std::string_view s, size_t width) {
    if (Columns(s) <= width) return std::string(s);
    if (width == 0) return "";
    return std::string(s.substr(0, ByteOfColumn(s, width - 1))) + CutMark;
}

namespace {
// One line of Fold's: pieces up to the last space that fits, the continuations indented.
void FoldLine(std::string_view line, size_t width, std::string_view indent, std::string& out) {
    for (bool first = true;; first = false) {
        size_t room = first || width <= indent.size() ? width : width - indent.size();
        if (!first) out += indent;
        size_t fits = ByteOfColumn(line, room), at = fits;
        if (fits < line.size()) {
            size_t space = line.rfind(' ', fits);
            if (space != std::string_view::npos && space > 0) at = space;
        }
        out.append(line.substr(0, at));
        out += '\n';
        line.remove_prefix(at);
        while (!line.empty() && line[0] == ' ') line.remove_prefix(1);
        if (line.empty()) return;
    }
}
} // namespace

std::string Fold(std::string_view text, size_t width, std::string_view indent) {
    std::string out;
    for (size_t start = 0; start < text.size();) {
        size_t end = std::min(text.find('\n', start), text.size());
        FoldLine(text.substr(start, end - start), std::max<size_t>(width, 1), indent, out);
        start = end + 1;
    }
    return out;
}

std::string Plural(long long n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

std::string PadLeft(const std::string& s, size_t width) {
    return s.size() >= width ? s : std::string(width - s.size(), ' ') + s;
}

std::string Json(const std::string& s) {
    std::string r;
    AppendJson(r, s);
    return r;
}

void AppendJson(std::string& r, std::string_view s) {
    r += '"';
    auto code = [&](unsigned u) {
        char buf[8];
        std::snprintf(buf, sizeof buf, "\\u%04x", u);
        r += buf;
    };
    for (size_t i = 0; i < s.size(); i++) {
        uint8_t c = uint8_t(s[i]);
        uint8_t next = i + 1 < s.size() ? uint8_t(s[i + 1]) : 0;
        if (c == '"' || c == '\\') {
            r += '\\';
            r += char(c);
        } else if (c < 0x20 || c == 0x7F) {
            code(c);
        } else if (c == 0xC2 && next >= 0x80 && next < 0xA0) { // a C1 control in UTF-8
            code(next);
            i++;
        } else {
            r += char(c);
        }
    }
    r += '"';
}

bool ProcessorHasAvx2() {
#ifdef __x86_64__
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
#else
    return false;
#endif
}

} // namespace ktool
