// The teacher's tool's text conversion: UTF-8 to code page 437 and back.
#include <gtest/gtest.h>

#include "formats/cp437.h"
#include "text.h"

using ktool::Cp437ToUtf8;
using ktool::TextFault;
using ktool::Utf8ToCp437;

TEST(ToolCp437, TurnsUtf8IntoCodePage437) {
    // The expected side is written as raw bytes, one for each character, while the input takes one
    // to three bytes a character: "é" is C3 A9 in UTF-8 and the single byte 82h here.
    struct {
        const char* utf8;
        std::string cp437;
    } cases[] = {
        {"plain ASCII ~", "plain ASCII ~"},
        {"é à ç Ü ñ ÿ", "\x82 \x85 \x87 \x9A \xA4 \x98"},
        {"«£½°±²»", "\xAE\x9C\xAB\xF8\xF1\xFD\xAF"},
        {"αßπΣ∞", "\xE0\xE1\xE3\xE4\xEC"},
        {"╔═╗│", "\xC9\xCD\xBB\xB3"},
        {"☺♥⌂", "\x01\x03\x7F"}, // the PC's glyphs, not control characters
        {"\xC2\xA0", "\xFF"},    // no-break space
    };
    for (const auto& c : cases) {
        std::vector<TextFault> faults;
        EXPECT_EQ(Utf8ToCp437(c.utf8, faults), c.cp437) << c.utf8;
        // A right result is not enough: text that converts must leave no fault behind.
        EXPECT_TRUE(faults.empty()) << c.utf8;
    }
}

TEST(ToolCp437, NamesEveryCharacterItCannotTake) {
    // Positions count characters from 1, not bytes: in the first case the dash takes three bytes
    // but one position, so the opening quote is at 5. A byte that is not part of valid UTF-8 takes
    // a position of its own, so the three bytes of the surrogate give 1, 2 and 3. The NUL case
    // passes its length, as a plain literal would end at the NUL; "b" stands apart after \x01
    // because it would be read as another hex digit.
    struct {
        const char* what;
        std::string utf8;
        std::vector<int> positions;
        std::string firstReason;
    } cases[] = {
        {"dash and quotes",
         "a—b “c”",
         {2, 5, 7},
         "\"—\" (U+2014) has no code page 437 form; replace it"},
        {"emoji", "ok 😀", {4}, "\"😀\" (U+1F600) has no code page 437 form; replace it"},
        {"tab", "a\tb", {2}, "a tab (U+0009) cannot stand in a test file; use spaces"},
        {"NUL",
         std::string("a\0b", 3),
         {2},
         "the control character U+0000 cannot stand in a test file"},
        {"glyph code's control",
         "a\x01"
         "b",
         {2},
         "the control character U+0001 cannot stand in a test file"},
        {"C1 control",
         "a\xC2\x85",
         {2},
         "the control character U+0085 cannot stand in a test file"},
        {"Latin-1 byte", "caf\xE9!", {4}, "byte E9h is not UTF-8; save the file as UTF-8"},
        {"stray continuation", "\x80x", {1}, "byte 80h is not UTF-8; save the file as UTF-8"},
        {"overlong", "\xC0\xAF", {1, 2}, "byte C0h is not UTF-8; save the file as UTF-8"},
        {"surrogate", "\xED\xA0\x80", {1, 2, 3}, "byte EDh is not UTF-8; save the file as UTF-8"},
        {"cut short", "ab\xE2\x82", {3, 4}, "byte E2h is not UTF-8; save the file as UTF-8"},
    };
    for (const auto& c : cases) {
        std::vector<TextFault> faults;
        // Only the faults matter here; the converted text is dropped.
        Utf8ToCp437(c.utf8, faults);
        std::vector<int> positions;
        for (const auto& f : faults) positions.push_back(f.position);
        EXPECT_EQ(positions, c.positions) << c.what;
        // Stops before faults[0] is read from an empty list.
        ASSERT_FALSE(faults.empty()) << c.what;
        EXPECT_EQ(faults[0].reason, c.firstReason) << c.what;
    }
}

TEST(ToolCp437, EveryCodeComesBackFromItsUtf8) {
    // Starts at 1 because code 0 does not survive the round trip: it is shown as a space, which
    // comes back as 20h. The counter is an int, as a char could not reach 256 to end the loop.
    for (int code = 1; code < 256; code++) {
        std::string one(1, char(code));
        std::vector<TextFault> faults;
        EXPECT_EQ(Utf8ToCp437(Cp437ToUtf8(one), faults), one) << code;
        EXPECT_TRUE(faults.empty()) << code;
    }
    EXPECT_EQ(Cp437ToUtf8(std::string("a\0b", 3)), "a b"); // code 0 shows blank
    EXPECT_EQ(Cp437ToUtf8("\x82t\x82"), "été");
}

// The whole code page, 16 codes a line from code 1: what the terminal shows and the tool writes.
TEST(ToolCp437, EveryCodeIsItsCodePage437Character) {
    std::string codes;
    for (int code = 1; code < 256; code++) codes += char(code);
    // Codes 20h to 7Eh are the same in ASCII and in the code page, so they are built by a loop and
    // not typed out.
    std::string ascii;
    for (int code = 0x20; code < 0x7F; code++) ascii += char(code);
    // The first line holds 15 characters, since code 0 is left out, and the second 16. With 95
    // ASCII characters, the house at 7Fh and eight lines of 16 from 80h, that makes 255. The last
    // one is written as an escape because a no-break space looks like a plain one.
    EXPECT_EQ(Cp437ToUtf8(codes), "☺☻♥♦♣♠•◘○◙♂♀♪♫☼"
                                  "►◄↕‼¶§▬↨↑↓→←∟↔▲▼" +
                                      ascii +
                                      "⌂"
                                      "ÇüéâäàåçêëèïîìÄÅ"
                                      "ÉæÆôöòûùÿÖÜ¢£¥₧ƒ"
                                      "áíóúñÑªº¿⌐¬½¼¡«»"
                                      "░▒▓│┤╡╢╖╕╣║╗╝╜╛┐"
                                      "└┴┬├─┼╞╟╚╔╩╦╠═╬╧"
                                      "╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀"
                                      "αßΓπΣσµτΦΘΩδ∞φε∩"
                                      "≡±≥≤⌠⌡÷≈°∙·√ⁿ²■\u00A0");
}

// Each length of UTF-8 at its first and last code point.
TEST(ToolCp437, Utf8OfEachLengthAtItsBounds) {
    // The pairs sit on both sides of each change of length: 7Fh still fits one byte and 80h needs
    // two, 7FFh two and 800h three, FFFFh three and 10000h four.
    struct {
        uint32_t cp;
        std::string utf8;
    } cases[] = {
        {0x7F, "\x7F"},
        {0x80, "\xC2\x80"},
        {0x7FF, "\xDF\xBF"},
        {0x800, "\xE0\xA0\x80"},
        {0xFFFF, "\xEF\xBF\xBF"},
        {0x10000, "\xF0\x90\x80\x80"},
        {0x10FFFF, "\xF4\x8F\xBF\xBF"},
    };
    for (const auto& c : cases) {
        char out[4];
        // EncodeUtf8 fills the buffer and returns the number of bytes. The string is built from
        // that count because no terminator is expected, and the call is finished before the
        // constructor reads `out`. Four bytes are enough for the last code point, 10FFFFh.
        EXPECT_EQ(std::string(out, size_t(EncodeUtf8(c.cp, out))), c.utf8) << c.cp;
    }
}
