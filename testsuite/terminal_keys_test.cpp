// The terminal key decoder: raw bytes as terminals send them, and the BIOS words they give.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "platform/headless.h"
#include "platform/termkeys.h"

namespace {

using Words = std::vector<uint16_t>;

std::vector<uint16_t> Drain(KeyDecoder& d) {
    Words out;
    uint16_t w;
    while (d.Next(w)) out.push_back(w);
    return out;
}

// All bytes at once, then long enough for any held Esc to count.
Words Decode(const std::string& bytes, bool utf8 = true) {
    KeyDecoder d(utf8);
    for (char c : bytes) d.Feed(uint8_t(c), 0);
    d.Expire(1000);
    return Drain(d);
}

std::string Shown(const std::string& bytes) {
    std::string s;
    for (char ch : bytes) {
        auto c = static_cast<unsigned char>(ch);
        char buf[8];
        std::snprintf(buf, sizeof buf, "\\x%02X", c);
        if (c == 0x1B)
            s += "ESC";
        else if (c < 0x20 || c >= 0x7F)
            s += buf;
        else
            s += char(c);
    }
    return s;
}

constexpr uint16_t F(int n) {
    return uint16_t((n <= 10 ? 0x3A + n : 0x7A + n) << 8);
}
constexpr uint16_t Alt(uint8_t scan) {
    return uint16_t(scan << 8);
}

struct Case {
    std::string bytes;
    Words words;
};

TEST(TerminalKeys, SequencesOfEveryTerminalFamily) {
    const Case cases[] = {
        // xterm normal and application cursor keys, VT220 editing keys, rxvt and Linux forms
        {"\x1b[A", {Key::Up}},
        {"\x1b[B", {Key::Down}},
        {"\x1b[C", {Key::Right}},
        {"\x1b[D", {Key::Left}},
        {"\x1bOA", {Key::Up}},
        {"\x1bOD", {Key::Left}},
        {"\x1b[H", {Key::Home}},
        {"\x1b[F", {Key::End}},
        {"\x1bOH", {Key::Home}},
        {"\x1bOF", {Key::End}},
        {"\x1b[1~", {Key::Home}},
        {"\x1b[4~", {Key::End}},
        {"\x1b[7~", {Key::Home}},
        {"\x1b[8~", {Key::End}},
        {"\x1b[2~", {Key::Ins}},
        {"\x1b[3~", {Key::Del}},
        {"\x1b[5~", {Key::PgUp}},
        {"\x1b[6~", {Key::PgDn}},
        {"\x1bOP", {F(1)}},
        {"\x1bOS", {F(4)}},
        {"\x1b[11~", {F(1)}},
        {"\x1b[14~", {F(4)}},
        {"\x1b[[A", {F(1)}},
        {"\x1b[[E", {F(5)}},
        {"\x1b[15~", {F(5)}},
        {"\x1b[17~", {F(6)}},
        {"\x1b[21~", {F(10)}},
        {"\x1b[23~", {F(11)}},
        {"\x1b[24~", {F(12)}},
        {"\x1b[Z", {0x0F00}},
        // modifiers the BIOS has no word for: the key itself
        {"\x1b[1;5A", {Key::Up}},
        {"\x1b[3;2~", {Key::Del}},
        {"\x1b[1;2P", {F(1)}},
        {"\x1b[a", {Key::Up}},
        {"\x1bOb", {Key::Down}},
        {"\x1b[3$", {Key::Del}},
        {"\x1b[5^", {Key::PgUp}},
        {"\x1bOM", {13}},
        // Alt+letter (Esc first), either case, and Alt+digit
        {"\x1bq", {Alt(0x10)}},
        {"\x1bP", {Alt(0x19)}},
        {"\x1b"
         "a",
         {Alt(0x1E)}},
        {"\x1bL", {Alt(0x26)}},
        {"\x1b"
         "A",
         {Alt(0x1E)}},
        {"\x1bz", {Alt(0x2C)}},
        {"\x1bm", {Alt(0x32)}},
        {"\x1b"
         "1",
         {Alt(0x78)}},
        {"\x1b"
         "0",
         {Alt(0x81)}},
        // Alt with a key of no Alt word: the key alone; with a space or a control: Esc first
        {"\x1b!", {'!'}},
        {"\x1b~", {'~'}},
        {"\x1b ", {Key::Esc, ' '}},
        {"\x1b\r", {Key::Esc, Key::Enter}},
        {"\x1b\x7f", {Key::Esc, Key::Backspace}},
        // plain keys and controls
        {"\x7f", {Key::Backspace}},
        {"\x08", {Key::Backspace}},
        {"\r", {Key::Enter}},
        {"\t", {9}},
        {"\x13", {19}},
        {"\x1a", {26}},
        {"\x03", {Key::Break}},
        {std::string(1, '\0'), {}},
        {"a\x1b[Ab", {'a', Key::Up, 'b'}},
        {"\x1b\x1b[A", {Key::Esc, Key::Up}},
        {"\x1b\r", {Key::Esc, Key::Enter}},
        {"\x1b\x7f", {Key::Esc, Key::Backspace}},
        // sequences that are no key: dropped whole, and what follows is read as usual
        {"\x1b[99~x", {'x'}},
        {"\x1b[1\r", {Key::Enter}},
        {"\x1b[?1;2cq", {'q'}},
        {"\x1b[<0;3;4M", {}},
        {"\x1b[E", {}}, // the xterm keypad's 5, which has no BIOS word
        {"\x1bOE", {}},
        {"\x1b[2 qx", {'x'}}, // an intermediate space
        {"\x1bO x", {'x'}},
        {"\x1bO\r", {Key::Enter}}, // a control byte cuts the sequence and is kept
        {"\x1b[1\rab", {Key::Enter, 'a', 'b'}},
        {"\x1b[1;2;3;4;5A", {}}, // more parameters than any key has
        {"\x1b[1;2;3;4;5~\x1b[A", {Key::Up}},
        // the sequence before leaves nothing behind
        {"\x1b[[Ax", {F(1), 'x'}},
        {"\x1b[3~\x1b[~", {Key::Del}},
        {"\x1b[2@", {Key::Ins}}, // rxvt's Ctrl+Shift editing keys end in @
    };
    for (const Case& c : cases) EXPECT_EQ(Decode(c.bytes), c.words) << Shown(c.bytes);
}

// A keypad in application mode (left so by another program, or set so in the terminal)
// sends ESC O and a letter; each must give the word its key gives on the main keyboard.
TEST(TerminalKeys, ApplicationKeypadGivesTheMainKeys) {
    const struct {
        const char* sequence;
        const char* mainKey;
    } cases[] = {
        {"\x1bOp", "0"},
        {"\x1bOq", "1"},
        {"\x1bOr", "2"},
        {"\x1bOs", "3"},
        {"\x1bOt", "4"},
        {"\x1bOu", "5"},
        {"\x1bOv", "6"},
        {"\x1bOw", "7"},
        {"\x1bOx", "8"},
        {"\x1bOy", "9"},
        {"\x1bOM", "\r"},
        {"\x1bOn", "."},
        {"\x1bOk", "+"},
        {"\x1bOm", "-"},
        {"\x1bOj", "*"},
        {"\x1bOo", "/"},
        {"\x1bOX", "="},
        {"\x1bOl", ","},
        // an old xterm's Shift inside the sequence: the key itself
        {"\x1bO2q", "1"},
        {"\x1bO0q", "1"},
    };
    for (const auto& c : cases) {
        Words main = Decode(c.mainKey);
        ASSERT_EQ(main.size(), 1u) << c.mainKey;
        EXPECT_EQ(main[0] >> 8, 0) << "a typed character comes with no scan code";
        EXPECT_EQ(Decode(c.sequence), main) << Shown(c.sequence);
    }
    // Typed one after another, as an answer and Enter on the keypad.
    EXPECT_EQ(Decode("\x1bOs\x1bOM\x1bOn5"), (Words{'3', Key::Enter, '.', '5'}));
}

TEST(TerminalKeys, Utf8AsCodePage437) {
    const Case cases[] = {
        {"\xc3\xa9", {130}},      // é
        {"\xc3\xbc", {0x81}},     // ü
        {"\xe2\x95\x94", {0xC9}}, // ╔
        {"\xc2\xa0", {0xFF}},     // no-break space
        {"\xe2\x82\xac", {}},     // € is not in the code page
        {"\xf0\x9f\x98\x80", {}}, // nor is an emoji
        {"x\xc3\xa9y", {'x', 130, 'y'}},
        {"\xc3"
         "a",
         {'a'}},          // a cut character is dropped, the next byte kept
        {"\xc0\xaf", {}}, // overlong form
        {"\xe0\x80\xaf", {}},
        {"\x80x", {'x'}}, // a stray continuation byte
        {"\xc3"
         "a\xa9",
         {'a'}}, // after a cut character, no later byte finishes it
    };
    for (const Case& c : cases) EXPECT_EQ(Decode(c.bytes), c.words) << Shown(c.bytes);
    EXPECT_EQ(Decode("\xe9", false), Words{130}) << "Latin-1 input outside a UTF-8 locale";
    EXPECT_EQ(Decode("\x80x", false), Words{'x'}) << "a C1 control outside a UTF-8 locale";
    KeyDecoder d;
    for (char c : std::string("\xc3\xa9")) d.Feed(uint8_t(c), 0);
    EXPECT_EQ(d.Deadline(), -1) << "nothing held once a character is whole";
}

TEST(TerminalKeys, LoneEscCountsAfterTheTimeout) {
    KeyDecoder d;
    d.Feed(0x1B, 1000);
    EXPECT_EQ(d.Deadline(), 1050);
    d.Expire(1049);
    EXPECT_EQ(Drain(d), Words{});
    d.Expire(1050);
    EXPECT_EQ(Drain(d), Words{Key::Esc});
    EXPECT_EQ(d.Deadline(), -1);
}

TEST(TerminalKeys, SplitSequencesAndLateFollowers) {
    struct Timed {
        const char* bytes;
        std::vector<int64_t> times;
        Words words;
    };
    const Timed cases[] = {
        {"\x1b[A", {0, 40, 80}, {Key::Up}}, // an arrow in three slow pieces
        {"\x1b[1;5A", {0, 0, 49, 49, 98, 147}, {Key::Up}},
        {"\x1bx", {0, 49}, {Alt(0x2D)}},     // Alt+X
        {"\x1bx", {0, 50}, {Key::Esc, 'x'}}, // Esc, then x on its own
        {"\x1b[A", {0, 60, 60}, {Key::Esc, '[', 'A'}},
    };
    for (const Timed& c : cases) {
        KeyDecoder d;
        std::string bytes = c.bytes;
        for (size_t i = 0; i < bytes.size(); i++) d.Feed(uint8_t(bytes[i]), c.times[i]);
        d.Expire(10000);
        EXPECT_EQ(Drain(d), c.words) << Shown(bytes) << " at " << c.times.back();
    }
}

TEST(TerminalKeys, HeldPrefixesOnTimeout) {
    KeyDecoder d;
    for (char c : std::string("\x1bO")) d.Feed(uint8_t(c), 0);
    d.Expire(50);
    EXPECT_EQ(Drain(d), Words{Alt(0x18)}) << "Esc O alone is Alt+O";
    for (char c : std::string("\x1b[1;")) d.Feed(uint8_t(c), 100);
    d.Expire(150);
    d.Feed('a', 151);
    EXPECT_EQ(Drain(d), Words{'a'}) << "a cut sequence is dropped";
}

TEST(TerminalKeys, TerminalRepliesAreNoKeys) {
    KeyDecoder d;
    for (char c : std::string("\x1b[?2026;2$y\x1b[?62;22c")) d.Feed(uint8_t(c), 0);
    EXPECT_EQ(Drain(d), Words{});
    EXPECT_EQ(d.syncReply, 2);
    EXPECT_TRUE(d.attributesReplied);
    // Each reply alone: only the attributes' reply says the terminal has answered.
    KeyDecoder mode, attributes;
    for (char c : std::string("\x1b[?2026;2$y")) mode.Feed(uint8_t(c), 0);
    EXPECT_FALSE(mode.attributesReplied);
    for (char c : std::string("\x1b[?62;22c")) attributes.Feed(uint8_t(c), 0);
    EXPECT_TRUE(attributes.attributesReplied);
}

// While the size notice is up only the break key is taken: what came before it goes, what
// came after it stays queued, in order.
TEST(TerminalKeys, TakeBreakKeepsWhatFollows) {
    const struct {
        const char* bytes;
        bool taken;
        Words left;
    } cases[] = {
        {"ab\x03"
         "cd",
         true,
         {'c', 'd'}},
        {"\x03", true, {}},
        {"ab", false, {'a', 'b'}},
        {"", false, {}},
    };
    for (const auto& c : cases) {
        KeyDecoder d;
        for (const char* p = c.bytes; *p; p++) d.Feed(uint8_t(*p), 0);
        EXPECT_EQ(d.TakeBreak(), c.taken) << Shown(c.bytes);
        EXPECT_EQ(Drain(d), c.left) << Shown(c.bytes);
    }
}

// The reader relies on this to bound what it takes from the terminal: n bytes never give
// more than n keys, whatever they are.
TEST(TerminalKeys, NeverMoreKeysThanBytes) {
    std::mt19937 rng(7);
    const std::string alphabet = "\x1b[O;~1234ABCDPqx\x7f\x03\r\xc3\xa9\xe2\x95";
    for (int run = 0; run < 2000; run++) {
        KeyDecoder d;
        std::string bytes;
        int64_t t = 0;
        for (int i = 0; i < 12; i++) {
            bytes += alphabet[rng() % alphabet.size()];
            t += rng() % 70;
            d.Feed(uint8_t(bytes.back()), t);
        }
        d.Expire(t + 100);
        EXPECT_LE(Drain(d).size(), bytes.size()) << Shown(bytes);
    }
}

} // namespace
