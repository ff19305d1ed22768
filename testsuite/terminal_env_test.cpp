// What the terminal backend makes of the environment: colour or monochrome, colour depth,
// the Linux console, and the locale's encoding.
#include <gtest/gtest.h>

#include <unistd.h>

#include <clocale>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/termenv.h"

namespace {

// Each row passes its three settings as arguments, so the process environment stays untouched. In
// these rows 256 colours still give Sixteen, "truecolor" and "24bit" raise even plain xterm to
// TrueColour, and "yes" leaves it at Eight.
TEST(TerminalEnv, ColourDetection) {
    const struct {
        const char* term;
        const char* colorTerm;
        const char* noColor;
        bool colour;
        ColourDepth depth;
    } table[] = {
        {nullptr, nullptr, nullptr, false, ColourDepth::Eight},
        {"", nullptr, nullptr, false, ColourDepth::Eight},
        {"dumb", nullptr, nullptr, false, ColourDepth::Eight},
        {"vt100", nullptr, nullptr, false, ColourDepth::Eight}, // terminfo: no colours
        {"xterm", nullptr, nullptr, true, ColourDepth::Eight},
        {"xterm-256color", nullptr, nullptr, true, ColourDepth::Sixteen},
        {"xterm-256color", nullptr, "1", false, ColourDepth::Sixteen},
        {"xterm-256color", nullptr, "", true, ColourDepth::Sixteen}, // empty: not set
        {"xterm-256color", "truecolor", nullptr, true, ColourDepth::TrueColour},
        {"xterm", "24bit", nullptr, true, ColourDepth::TrueColour},
        {"xterm", "yes", nullptr, true, ColourDepth::Eight},
        {"linux", nullptr, nullptr, true, ColourDepth::Eight},
        {"no-such-terminal-type", nullptr, nullptr, true, ColourDepth::Eight},
    };
    for (auto t : table) {
        TermAbilities a = DetectAbilities(t.term, t.colorTerm, t.noColor, true);
        std::string what = std::string(t.term ? t.term : "(unset)") + " " +
                           (t.colorTerm ? t.colorTerm : "") + " " + (t.noColor ? t.noColor : "");
        EXPECT_EQ(a.colour, t.colour) << what;
        // With colour off the depth is not compared, so the depth in the monochrome rows only
        // fills the field.
        if (a.colour) {
            EXPECT_EQ(a.depth, t.depth) << what;
        }
        EXPECT_FALSE(a.sync) << "only the terminal's answer turns it on";
    }
    EXPECT_TRUE(DetectAbilities("linux", nullptr, nullptr, true).linuxConsole);
    EXPECT_FALSE(DetectAbilities("xterm", nullptr, nullptr, true).linuxConsole);
    EXPECT_EQ(TerminfoColours("xterm-256color"), 256);
    // -1 says the type is unknown. That differs from vt100, which is known and has no colours: the
    // table expects colour at depth Eight for the unknown type and monochrome for vt100.
    EXPECT_EQ(TerminfoColours("no-such-terminal-type"), -1);
}

// A terminal type of exactly 16 colours, from a terminfo entry written here (the systems'
// terminfo has none of that count): the legacy binary form, names and the colors number.
TEST(TerminalEnv, SixteenColoursFromTerminfo) {
    // The process id keeps test processes that run at the same time out of each other's directory.
    auto dir =
        std::filesystem::temp_directory_path() / ("keldrix-terminfo-" + std::to_string(getpid()));
    // terminfo files an entry under the first letter of its name, hence "k" for keldrix-16.
    std::filesystem::create_directories(dir / "k");
    const char names[] = "keldrix-16|sixteen colours"; // 27 bytes with its zero: one pad byte
    // The magic number, then the sizes: 27 bytes of names, no booleans, 14 numbers, no string
    // offsets and no string table.
    std::vector<int16_t> header = {0432, int16_t(sizeof names), 0, 14, 0, 0};
    std::vector<int16_t> numbers(14, -1);
    // The colour count is number 13, so the section needs at least 14 entries; -1 marks the others
    // as absent.
    numbers[13] = 16; // max_colors
    std::ofstream f(dir / "k" / "keldrix-16", std::ios::binary);
    f.write(reinterpret_cast<const char*>(header.data()), std::streamsize(header.size() * 2));
    f.write(names, sizeof names);
    // The numbers must start at an even offset: 12 header bytes and 27 of names make 39, and this
    // byte makes 40.
    f.put('\0');
    f.write(reinterpret_cast<const char*>(numbers.data()), std::streamsize(numbers.size() * 2));
    // Closed before the lookup, so that no part of the entry is still in the stream's buffer.
    f.close();
    const char* saved = std::getenv("TERMINFO");
    // A copy, because the setenv below may invalidate what getenv returned.
    std::string before = saved ? saved : "";
    setenv("TERMINFO", dir.c_str(), 1);
    EXPECT_EQ(TerminfoColours("keldrix-16"), 16);
    TermAbilities a = DetectAbilities("keldrix-16", nullptr, nullptr, true);
    EXPECT_TRUE(a.colour);
    EXPECT_EQ(a.depth, ColourDepth::Sixteen);
    if (saved)
        setenv("TERMINFO", before.c_str(), 1);
    else
        unsetenv("TERMINFO");
    std::filesystem::remove_all(dir);
}

TEST(TerminalEnv, LocaleEncodingLeavesTheProcessLocale) {
    const char* saved = std::getenv("LC_ALL");
    // A null locale only asks for the current one. The answer is copied because later setlocale
    // calls may overwrite it.
    std::string before = std::setlocale(LC_CTYPE, nullptr);
    // LC_ALL overrides LC_CTYPE and LANG, so the result does not depend on the user's settings.
    setenv("LC_ALL", "C.UTF-8", 1);
    EXPECT_TRUE(LocaleIsUtf8());
    EXPECT_EQ(std::setlocale(LC_CTYPE, nullptr), before) << "after a UTF-8 locale";
    setenv("LC_ALL", "C", 1);
    EXPECT_FALSE(LocaleIsUtf8());
    if (saved)
        setenv("LC_ALL", saved, 1);
    else
        unsetenv("LC_ALL");
    EXPECT_EQ(std::setlocale(LC_CTYPE, nullptr), before);
}

} // namespace
