// Text of the test files: UTF-8 as teachers write it, code page 437 as the program shows it.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace ktool {

// A character of a source text that cannot go into a test file: its position in the text
// (characters counted from 1) and why.
struct TextFault {
    int position;
    std::string reason;
};

// UTF-8 to code page 437 bytes, one byte per character. Every character without a code page
// 437 form, every control character and every byte that is not UTF-8 is a fault; the
// converted text then leaves those characters out. Only the first maxFaults faults are
// kept; faultCount, when given, receives the number of all of them.
std::string Utf8ToCp437(std::string_view utf8, std::vector<TextFault>& faults,
                        size_t maxFaults = SIZE_MAX, size_t* faultCount = nullptr);

// A source's bytes as UTF-8: UTF-16 with a byte order mark (either order) is converted, UTF-8
// passes as it is. False, with one line on how to save the file, for UTF-16 without a mark.
bool SourceToUtf8(std::string& text, std::string& problem);

// Whether bytes are UTF-8 text: no control character but tab and line breaks, no byte
// outside a UTF-8 sequence.
bool IsUtf8Text(std::string_view bytes);

// Text for a terminal: every control character but the line break, every UTF-8 form of a
// C1 control (U+0080 to U+009F) and every byte that is not UTF-8 becomes \xHH, byte for
// byte, so that no file can send the terminal an escape sequence.
std::string EscapeControls(std::string_view text);
// The length of text's first run of printable ASCII and line breaks, which EscapeControls
// leaves as it is: a text of them alone needs no escaping.
size_t PlainLength(std::string_view text);

// Code page 437 bytes to UTF-8. Code 0 (blank on the screen) comes out as a space.
std::string Cp437ToUtf8(std::string_view cp437);
void AppendCp437AsUtf8(std::string& to, std::string_view cp437);

// "00" to "99", a number's last two digits at once.
inline constexpr auto TwoDigits = [] {
    std::array<char, 200> digits{};
    for (int n = 0; n < 100; n++) {
        digits[size_t(2 * n)] = char('0' + n / 10);
        digits[size_t(2 * n + 1)] = char('0' + n % 10);
    }
    return digits;
}();

// Whether the processor has AVX2, for the ways that judge 32 bytes at a time (asked once, at
// start, by each).
bool ProcessorHasAvx2();

// Eight bytes at a time: the bytes at p as one number, in the order they stand, and tests
// of all eight at once, exact byte by byte (no carry crosses a byte), each setting the high
// bit of the bytes it finds.
inline uint64_t Word(const void* p) {
    uint64_t w;
    std::memcpy(&w, p, sizeof w);
    return w;
}
constexpr uint64_t Ones = 0x0101010101010101u, Highs = 0x8080808080808080u, Lows = ~Highs;
// The bytes whose low seven bits are under n (n at most 0x80).
constexpr uint64_t Under(uint64_t w, uint8_t n) {
    return ~((w & Lows) + Ones * uint8_t(0x80 - n)) & Highs;
}
constexpr uint64_t Zero(uint64_t w) { // the zero bytes
    return ~(((w & Lows) + Lows) | w) & Highs;
}
// The bytes that are no printable ASCII (a space to '~').
constexpr uint64_t NotPrintable(uint64_t w) {
    return (w & Highs) | Under(w, 0x20) | Zero(w ^ (Ones * 0x7F));
}
// A mask of the first n bytes of a number of eight (none for n up to 0, all from 8 on), in
// the order they stand.
constexpr uint64_t FirstBytes(int n) {
    if (n <= 0) return 0;
    if (n >= 8) return ~uint64_t(0);
    if constexpr (std::endian::native == std::endian::little) return (uint64_t(1) << (8 * n)) - 1;
    return ~uint64_t(0) << (8 * (8 - n));
}

// The length of a record's text field without the padding of spaces and zeros at its end
// (inline: the fields' lengths are known where it is called).
inline int UnpaddedLength(const uint8_t* ch, int length) {
    for (; length >= 8; length -= 8) {
        uint64_t w = Word(ch + length - 8);
        uint64_t text = ~(Zero(w) | Zero(w ^ (Ones * ' '))) & Highs; // bytes neither 0 nor ' '
        if (!text) continue;
        if constexpr (std::endian::native == std::endian::little) // the last such byte's end
            return length - 8 + (71 - std::countl_zero(text)) / 8;
        break;
    }
    while (length > 0 && (ch[length - 1] == ' ' || ch[length - 1] == 0)) length--;
    return length;
}

// A text field of a record as FieldText reads it (the padding off, code page 437 as UTF-8),
// into to, whose room is kept: a reader of many records allocates nothing for it. True when
// the text is printable ASCII, a column a byte.
bool AssignFieldText(std::string& to, const uint8_t* ch, int length);

// Spaces and tabs off both ends.
std::string_view Trim(std::string_view s);
std::string Upper(std::string_view s); // ASCII letters only

// Padded to a width in characters (UTF-8), on the right or (PadLeft, for numbers) the left.
std::string Pad(const std::string& s, size_t width);
std::string PadLeft(const std::string& s, size_t width);

// Characters of a UTF-8 text, each one column on a terminal here.
size_t Columns(std::string_view s);
// The mark that ends a text cut to fit a table column: plain ASCII, which every terminal
// shows, and a character the program's name field does not take.
constexpr char CutMark = '~';
// s cut to at most width characters, its last one then CutMark; s itself when it fits.
std::string Cut(std::string_view s, size_t width);
// The byte where the character after the first n characters of s begins (s.size() when s
// has no more): a text too wide for width is cut there at width - 1, CutMark after it.
size_t ByteOfColumn(std::string_view s, size_t n);
// Lines of prose folded at spaces to at most width characters each, the continuations
// indented (so that they are not taken for lines of their own); a word longer than a line
// is broken. Every line of the result ends in a line break.
std::string Fold(std::string_view text, size_t width, std::string_view indent = "  ");

// "1 result", "3 results": a count with its noun.
std::string Plural(long long n, const char* one, const char* many);
// A JSON string, quoted and escaped.
std::string Json(const std::string& s);
void AppendJson(std::string& to, std::string_view s);

} // namespace ktool
