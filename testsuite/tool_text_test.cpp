// keldrix-tool's text pieces that go eight bytes at a time, held to a plain reading byte by
// byte wherever a special byte stands; what they read stays inside the text they are given;
// UTF-16 sources and folded lines at their edges.
#include <sys/resource.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "formats/cp437.h"
#include "text.h"
#include "tool_helpers.h"

namespace {

// A character as it stands in a text, and as EscapeControls shows it.
struct Unit {
    std::string bytes, shown;
};

const Unit Units[] = {
    {"a", "a"},
    {"\n", "\n"},
    {" ", " "},
    {"~", "~"},
    {std::string(1, '\0'), "\\x00"},
    {"\t", "\\x09"},
    {"\x1f", "\\x1f"},
    {"\x7f", "\\x7f"},
    {"\x80", "\\x80"},                        // a stray continuation byte
    {"\xff", "\\xff"},                        // no UTF-8 at all
    {"\xc3\xa9", "\xc3\xa9"},                 // two bytes
    {"\xc2\x9b", "\\xc2\\x9b"},               // a C1 control
    {"\xe2\x94\x80", "\xe2\x94\x80"},         // three bytes
    {"\xf0\x9f\x98\x80", "\xf0\x9f\x98\x80"}, // four bytes
};

size_t PlainByByte(std::string_view s) {
    size_t n = 0;
    while (n < s.size() && ((s[n] >= 0x20 && s[n] < 0x7F) || s[n] == '\n')) n++;
    return n;
}

size_t ColumnsByByte(std::string_view s) {
    size_t n = 0;
    for (char c : s) n += (uint8_t(c) & 0xC0) != 0x80;
    return n;
}

std::string Cp437ByByte(std::string_view cp437) {
    std::string out;
    for (char c : cp437) {
        char utf8[4];
        uint8_t code = uint8_t(c);
        out.append(utf8, size_t(EncodeUtf8(code == 0 ? 0x20 : Cp437ToUnicode(code), utf8)));
    }
    return out;
}

} // namespace

// Every special character at every place of texts of 0 to 72 characters, another one at the
// end, over a plain background or a mixed one: the scans of eight and of thirty-two bytes at
// a time give what a reading byte by byte gives.
TEST(TextByWords, EscapingColumnsAndPlainRunsAgreeWithAReadingByteByByte) {
    const std::string backgrounds[] = {"a", "ab \n~"};
    for (const std::string& background : backgrounds)
        for (size_t length = 0; length <= 72; length++)
            for (const Unit& special : Units)
                for (size_t at = 0; at <= length; at++)
                    for (const Unit* last : {&Units[0], &Units[9]}) {
                        std::string text, shown;
                        for (size_t k = 0; k <= length; k++) {
                            const Unit u =
                                k == at ? special
                                : k == length
                                    ? *last
                                    : Unit{std::string(1, background[k % background.size()]),
                                           std::string(1, background[k % background.size()])};
                            text += u.bytes;
                            shown += u.shown;
                        }
                        SCOPED_TRACE(testing::PrintToString(text));
                        ASSERT_EQ(ktool::EscapeControls(text), shown);
                        ASSERT_EQ(ktool::PlainLength(text), PlainByByte(text));
                        ASSERT_EQ(ktool::Columns(text), ColumnsByByte(text));
                    }
}

// Fields of 0 to 40 bytes with a code page 437 byte at every place and padding of spaces and
// zeros at the end, in a buffer whose next byte is a control code: the text is the field's
// own, converted byte by byte, and it counts as printable ASCII exactly when it is.
TEST(TextByWords, CodePageFieldsAgreeWithAReadingByteByByte) {
    const char specials[] = {'a', ' ', '~', '\x01', '\x10', '\x1f', '\x7f', '\x82', '\xff', '\0'};
    const std::string pads[] = {
        "", " ", std::string(1, '\0'), "  ", std::string("\0 \0", 3), "        ", "         "};
    for (size_t length = 0; length <= 40; length++)
        for (char special : specials)
            for (size_t at = 0; at < length; at++)
                for (const std::string& padding : pads) {
                    std::string field(length, 'q');
                    field[at] = special;
                    std::string buffer = field + padding + "\x01";
                    int size = int(field.size() + padding.size());
                    size_t unpadded = field.size();
                    while (unpadded > 0 &&
                           (field[unpadded - 1] == ' ' || field[unpadded - 1] == '\0'))
                        unpadded--;
                    std::string own = field.substr(0, unpadded);
                    bool ascii =
                        PlainByByte(own) == own.size() && own.find('\n') == std::string::npos;
                    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(buffer.data());
                    SCOPED_TRACE(testing::PrintToString(buffer.substr(0, size_t(size))));
                    ASSERT_EQ(ktool::UnpaddedLength(bytes, size), int(unpadded));
                    std::string text = "left over from the field before";
                    ASSERT_EQ(ktool::AssignFieldText(text, bytes, size), ascii);
                    ASSERT_EQ(text, Cp437ByByte(own));
                    ASSERT_EQ(ktool::Cp437ToUtf8(field), Cp437ByByte(field));
                }
}

// A text given as a part of a longer one is read to its own end and no further.
TEST(TextByWords, NothingIsReadPastTheTextGiven) {
    const std::string buffer = "    abc\xc2\x85";
    std::string_view spaces = std::string_view(buffer).substr(0, 3);
    EXPECT_EQ(ktool::Trim(spaces), "");
    std::string_view plain = std::string_view(buffer).substr(4, 2);
    EXPECT_EQ(ktool::PlainLength(plain), 2u);
    EXPECT_EQ(ktool::EscapeControls(plain), "ab");
    std::string json;
    ktool::AppendJson(json, std::string_view(buffer).substr(4, 4)); // ends in half a C1 code
    EXPECT_EQ(json, "\"abc\xc2\"");
}

TEST(SourceText, Utf16InBothByteOrders) {
    auto units = [](std::initializer_list<uint16_t> us, bool bigEndian) {
        std::string s = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
        for (uint16_t u : us) {
            char hi = char(u >> 8), lo = char(u & 0xFF);
            s += bigEndian ? hi : lo;
            s += bigEndian ? lo : hi;
        }
        return s;
    };
    struct Case {
        std::initializer_list<uint16_t> units;
        const char* utf8;
    } cases[] = {
        {{'a', 0x00E9, 0x2500}, "a\xC3\xA9\xE2\x94\x80"},
        {{0xD83D, 0xDE00, 'z'}, "\xF0\x9F\x98\x80z"}, // a pair
        {{0xD83D, 'z'}, "\xEF\xBF\xBDz"},             // a lone high half
        {{'z', 0xDE00}, "z\xEF\xBF\xBD"},             // a lone low half
    };
    for (bool bigEndian : {false, true})
        for (const Case& c : cases) {
            std::string text = units(c.units, bigEndian), problem;
            ASSERT_TRUE(ktool::SourceToUtf8(text, problem)) << problem;
            EXPECT_EQ(text, c.utf8) << (bigEndian ? "big-endian" : "little-endian");
            // A last byte without its pair is left out.
            text = units(c.units, bigEndian) + "\x41";
            ASSERT_TRUE(ktool::SourceToUtf8(text, problem));
            EXPECT_EQ(text, c.utf8)
                << "odd length, " << (bigEndian ? "big-endian" : "little-endian");
        }
    // Without a mark, two characters are enough to tell UTF-16; one is not.
    std::string two("a\0b\0", 4), problem;
    EXPECT_FALSE(ktool::SourceToUtf8(two, problem));
    EXPECT_NE(problem.find("UTF-16 without a byte order mark"), std::string::npos);
    std::string one("a\0", 2);
    problem.clear();
    EXPECT_TRUE(ktool::SourceToUtf8(one, problem)) << problem;
}

TEST(TextFit, FoldAtItsEdges) {
    struct Case {
        const char* text;
        size_t width;
        const char* folded;
    } cases[] = {
        {"ab\n", 10, "ab\n"},           // a last line break ends the last line
        {"ab cd\n\n", 10, "ab cd\n\n"}, // an empty line before it stays
        {"abc", 0, "a\n  b\n  c\n"},    // no width is one column
    };
    for (const Case& c : cases)
        EXPECT_EQ(ktool::Fold(c.text, c.width), c.folded) << c.text << " in " << c.width;
    // As narrow as the indent, the continued lines still take a column each: in a child that
    // must end within seconds and a little memory, as a fold that makes no way never ends.
    auto narrow = [] {
        alarm(10);
        rlimit lim{256u << 20, 256u << 20};
        setrlimit(RLIMIT_DATA, &lim);
        std::_Exit(ktool::Fold("ab cd ef", 2) == "ab\n  cd\n  ef\n" ? 0 : 1);
    };
    EXPECT_EXIT(narrow(), testing::ExitedWithCode(0), "");
}
