// The encodings a source may come in besides UTF-8 and UTF-16: the 8-bit Windows-1252 and
// Latin-1 that older spreadsheets save their "CSV" in.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace ktool {

enum class Encoding { Unicode, Cp1252, Latin1 }; // Unicode: UTF-8, or UTF-16 with its mark

// "cp1252" (also "windows-1252") or "latin1" (also "iso-8859-1"), in any letter case.
bool EncodingByName(std::string_view name, Encoding& encoding);

// 8-bit bytes as UTF-8. The five codes that Windows-1252 leaves undefined (81h, 8Dh, 8Fh,
// 90h, 9Dh), like Latin-1's 80h to 9Fh, become the C1 controls of the same number, which no
// test can hold and which are reported with their place.
std::string EightBitToUtf8(std::string_view bytes, Encoding encoding);

// For a source that is not UTF-8 but reads as Windows-1252: one line saying what it looks
// like (its first such word and line) and how to save it as UTF-8. "" otherwise: for UTF-8
// text, and for bytes that are neither (damaged UTF-8, codes Windows-1252 does not define).
std::string Cp1252Advice(std::string_view bytes);

// The code point of the UTF-8 sequence at s[i] and its length in bytes; 0 when the bytes
// there are no UTF-8 (cut, overlong, a surrogate, a stray continuation byte).
int Utf8At(std::string_view s, size_t i, uint32_t& codePoint);

} // namespace ktool
