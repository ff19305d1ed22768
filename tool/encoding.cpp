// Windows-1252 and Latin-1 read as they are, and told apart from UTF-8.
#include "encoding.h"

#include <algorithm>

#include "formats/cp437.h"
#include "text.h"

namespace ktool {

namespace {

// Windows-1252's codes 80h to 9Fh; 0 where it defines none.
constexpr uint16_t Cp1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

uint32_t EightBitCode(uint8_t b, Encoding encoding) {
    if (b < 0x80 || b >= 0xA0 || encoding == Encoding::Latin1) return b;
    uint16_t cp = Cp1252High[b - 0x80];
    return cp ? cp : b;
}

constexpr size_t MaxRun = 4;   // letters beyond ASCII in a row, as in "Æøå"
constexpr size_t MaxWord = 24; // bytes of the word shown

bool WordEnd(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == ',' || c == ';' || c == '"';
}

} // namespace

bool EncodingByName(std::string_view name, Encoding& encoding) {
    std::string n = Upper(name);
    if (n == "CP1252" || n == "WINDOWS-1252")
        encoding = Encoding::Cp1252;
    else if (n == "LATIN1" || n == "ISO-8859-1")
        encoding = Encoding::Latin1;
    else
        return false;
    return true;
}

int Utf8At(std::string_view s, size_t i, uint32_t& codePoint) {
    uint8_t lead = uint8_t(s[i]);
    if (lead < 0x80) {
        codePoint = lead;
        return 1;
    }
    int length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
    if (length == 0 || lead > 0xF4 || s.size() - i < size_t(length)) return 0;
    uint32_t cp = lead & (0x7Fu >> length);
    for (size_t k = i + 1; k < i + size_t(length); k++) {
        uint8_t b = uint8_t(s[k]);
        if ((b & 0xC0) != 0x80) return 0;
        cp = cp << 6 | (b & 0x3Fu);
    }
    uint32_t least = length == 2 ? 0x80 : length == 3 ? 0x800 : 0x10000;
    if (cp < least || cp > 0x10FFFF || (cp >= 0xD800 && cp < 0xE000)) return 0;
    codePoint = cp;
    return length;
}

std::string EightBitToUtf8(std::string_view bytes, Encoding encoding) {
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 8);
    for (char c : bytes) {
        char utf8[4];
        out.append(utf8, size_t(EncodeUtf8(EightBitCode(uint8_t(c), encoding), utf8)));
    }
    return out;
}

std::string Cp1252Advice(std::string_view bytes) {
    size_t first = std::string_view::npos, wide = 0, narrow = 0, run = 0, longest = 0;
    for (size_t i = 0; i < bytes.size();) {
        uint32_t cp = 0;
        int n = Utf8At(bytes, i, cp);
        if (n > 1) wide++;
        if (n > 0) {
            i += size_t(n);
            run = 0;
            continue;
        }
        uint8_t b = uint8_t(bytes[i]);
        if (b >= 0x80 && b < 0xA0 && Cp1252High[b - 0x80] == 0) return "";
        if (first == std::string_view::npos) first = i;
        narrow++;
        longest = std::max(longest, ++run);
        i++;
    }
    // Damaged UTF-8 rather than another encoding: most of its letters are UTF-8. Nor is it
    // text of a language written in Windows-1252, whose letters beyond ASCII stand among
    // ASCII ones, when they come in long runs or make up much of it.
    if (first == std::string_view::npos || wide >= narrow || longest > MaxRun ||
        narrow * 3 > bytes.size())
        return "";
    size_t from = first, to = first;
    while (from > 0 && first - from < MaxWord / 2 && !WordEnd(bytes[from - 1])) from--;
    while (to < bytes.size() && to - from < MaxWord && !WordEnd(bytes[to])) to++;
    size_t line = 1;
    for (size_t i = 0; i < first; i++) line += bytes[i] == '\n';
    std::string word = EightBitToUtf8(bytes.substr(from, to - from), Encoding::Cp1252);
    return "not UTF-8: it reads as Windows-1252, the older encoding spreadsheets save \"CSV\" "
           "in (\"" +
           word + "\" on line " + std::to_string(line) +
           "); save it as \"CSV UTF-8\" (or \"Unicode text\"), or read it with --encoding "
           "cp1252";
}

} // namespace ktool
