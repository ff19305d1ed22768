// What the terminal backend makes of the environment: colour or monochrome, colour depth,
// the Linux console, and the locale's encoding.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <string>

#include "platform/termenv.h"

namespace {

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
        if (a.colour) {
            EXPECT_EQ(a.depth, t.depth) << what;
        }
        EXPECT_FALSE(a.sync) << "only the terminal's answer turns it on";
    }
    EXPECT_TRUE(DetectAbilities("linux", nullptr, nullptr, true).linuxConsole);
    EXPECT_FALSE(DetectAbilities("xterm", nullptr, nullptr, true).linuxConsole);
    EXPECT_EQ(TerminfoColours("xterm-256color"), 256);
    EXPECT_EQ(TerminfoColours("no-such-terminal-type"), -1);
}

TEST(TerminalEnv, LocaleEncodingLeavesTheProcessLocale) {
    const char* saved = std::getenv("LC_ALL");
    std::string before = std::setlocale(LC_CTYPE, nullptr);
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
