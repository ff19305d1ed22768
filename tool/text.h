// Text of the test files: UTF-8 as teachers write it, code page 437 as the program shows it.
#pragma once

#include <cstdint>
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
// converted text then leaves those characters out.
std::string Utf8ToCp437(std::string_view utf8, std::vector<TextFault>& faults);

// Code page 437 bytes to UTF-8. Code 0 (blank on the screen) comes out as a space.
std::string Cp437ToUtf8(std::string_view cp437);

// Spaces and tabs off both ends.
std::string_view Trim(std::string_view s);
std::string Upper(std::string_view s); // ASCII letters only

} // namespace ktool
