// Typographic characters made plain with their counts, faults still placed in the source,
// and the 8-bit encodings of older spreadsheets.
#include <gtest/gtest.h>

#include "encoding.h"
#include "testfile.h"
#include "tool_helpers.h"
#include "typography.h"

TEST(Typography, EachCharacterItsPlainFormAndKind) {
    ktool::TypographyCounts counts;
    ktool::PlainText p = ktool::MakePlain(
        "l’été “chaud” – 1—2 …le cœur, Œuvre\xC2\xA0ﬁn©\xC2\xADx\xE2\x80\x8B", counts);
    EXPECT_EQ(p.text, "l'été \"chaud\" - 1-2 ...le coeur, OEuvre fin(c)x");
    EXPECT_EQ(ktool::TypographyNotes(counts),
              (std::vector<std::string>{
                  "1 typographic apostrophe or single quote (’ ‘) written as '",
                  "2 typographic double quotes (“ ”) written as \"",
                  "2 dashes (– —) written as -",
                  "1 ellipsis (…) written as ...",
                  "1 no-break or other special space written as a space",
                  "2 œ or Œ written as oe or OE",
                  "1 ligature (ﬁ ﬂ) written as its letters",
                  "1 sign (© ® ™) written as (c) (r) (tm)",
                  "2 invisible characters (soft hyphens, zero-width spaces) left out",
              }));
}

TEST(Typography, AFaultAfterAReplacementIsPlacedInTheSource) {
    ktool::SourceField f{"\xC2\xA0"
                         "a…b—✓\xFF\xC2\xA0",
                         "row 1, column 2", "choice 1", -1};
    std::vector<std::string> problems;
    size_t faults = 0;
    ktool::TypographyCounts counts;
    std::string cp = ktool::FieldToCp437(f, &counts, problems, faults);
    EXPECT_EQ(cp, "a...b-");
    EXPECT_EQ(faults, 2u);
    EXPECT_EQ(problems, (std::vector<std::string>{
                            "row 1, column 2 (choice 1), character 6: \"✓\" (U+2713) has no code "
                            "page 437 form; replace it",
                            "row 1, column 2 (choice 1), character 7: byte FFh is not UTF-8; "
                            "save the file as UTF-8"}));
}

TEST(Encoding, Windows1252IsToldApartAndRead) {
    std::string cp1252 = "word,meaning\ncaf\xE9,coffee\nl\x92\x9C"
                         "uf,the egg\n";
    EXPECT_EQ(ktool::Cp1252Advice(cp1252),
              "not UTF-8: it reads as Windows-1252, the older encoding spreadsheets save \"CSV\" "
              "in (\"café\" on line 2); save it as \"CSV UTF-8\" (or \"Unicode text\"), or read "
              "it with --encoding cp1252");
    EXPECT_EQ(ktool::EightBitToUtf8(cp1252, ktool::Encoding::Cp1252),
              "word,meaning\ncafé,coffee\nl’œuf,the egg\n");
    EXPECT_EQ(ktool::EightBitToUtf8("\xE9\x92", ktool::Encoding::Latin1), "é\xC2\x92");
    // Not Windows-1252: UTF-8; UTF-8 with one damaged letter; a code Windows-1252 leaves out.
    EXPECT_EQ(ktool::Cp1252Advice("café,é\n"), "");
    EXPECT_EQ(ktool::Cp1252Advice("café,é,\xE9t\xC3\xA9\n"), "");
    EXPECT_EQ(ktool::Cp1252Advice("caf\xE9,\x81\n"), "");

    ktool::Encoding e;
    EXPECT_TRUE(ktool::EncodingByName("CP1252", e) && e == ktool::Encoding::Cp1252);
    EXPECT_TRUE(ktool::EncodingByName("latin1", e) && e == ktool::Encoding::Latin1);
    EXPECT_FALSE(ktool::EncodingByName("utf-7", e));
}

namespace {
class MakeTypography : public ToolDir {};

// Every kind of character a spreadsheet puts in as one types, in a test of two questions.
const std::string Typed = "question,choice 1,choice 2,choice 3,choice 4,answer\n"
                          "Qu’est-ce que “le cœur”?,the heart,the head — no,the hand…,"
                          "the arm,1\n"
                          "L’œuvre?,the work,the ’eye,the sea,the sky,1\n";
} // namespace

TEST_F(MakeTypography, OneLinePerKindOfChangeAndRefusedWhenStrict) {
    Write("typed.csv", Typed);
    ToolRun r = Make("typed.csv", "T.TST");
    ASSERT_EQ(r.status, 0) << r.err;
    std::string p = "keldrix-tool: " + Path("typed.csv") + ": ";
    EXPECT_EQ(r.err, p + "3 typographic apostrophes or single quotes (’ ‘) written as '\n" + p +
                         "2 typographic double quotes (“ ”) written as \"\n" + p +
                         "1 dash (– —) written as -\n" + p + "1 ellipsis (…) written as ...\n" + p +
                         "2 œ or Œ written as oe or OE\n" + "keldrix-tool: wrote " + Path("T.TST") +
                         ": 2 questions (the header row skipped)\n");
    Write("plain.csv", "question,choice 1,choice 2,choice 3,choice 4,answer\n"
                       "Qu'est-ce que \"le coeur\"?,the heart,the head - no,the hand...,"
                       "the arm,1\n"
                       "L'oeuvre?,the work,the 'eye,the sea,the sky,1\n");
    ASSERT_EQ(Make("plain.csv", "P.TST").status, 0);
    EXPECT_EQ(Read("T.TST"), Read("P.TST"));

    ToolRun strict = Make("typed.csv", "S.TST", {"--strict"});
    EXPECT_EQ(strict.status, 1);
    std::string q = Path("typed.csv") + ": ";
    EXPECT_EQ(strict.err.substr(0, strict.err.find("\n", strict.err.find("\n") + 1) + 1),
              q +
                  "row 2, column 1 (question), character 3: \"’\" (U+2019) has no code page 437 "
                  "form; replace it\n" +
                  q +
                  "row 2, column 1 (question), character 15: \"“\" (U+201C) has no code "
                  "page 437 form; replace it\n");
    EXPECT_NE(strict.err.find("9 problems in " + Path("typed.csv") + "; " + Path("S.TST") +
                              " not written"),
              std::string::npos)
        << strict.err;
    EXPECT_FALSE(std::filesystem::exists(dir / "S.TST"));
}

TEST_F(MakeTypography, AWindows1252SourceGetsOneLineAndIsReadWithItsEncoding) {
    // The typed source as Windows-1252 saves it: é E9h, ’ 92h, “ ” 93h 94h, — 97h, … 85h,
    // œ 9Ch.
    std::string cp1252 = "question,choice 1,choice 2,choice 3,choice 4,answer\n"
                         "Qu\x92"
                         "est-ce que \x93le c\x9C"
                         "ur\x94?,the heart,the head \x97 no,"
                         "the hand\x85,the arm,1\n"
                         "L\x92\x9Cuvre?,the work,the \x92"
                         "eye,the sea,the sky,1\n";
    Write("old.csv", cp1252);
    Write("typed.csv", Typed);
    ToolRun r = Make("old.csv", "OLD.TST");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "keldrix-tool: " + Path("old.csv") +
                         ": not UTF-8: it reads as Windows-1252, the older encoding "
                         "spreadsheets save \"CSV\" in (\"Qu’est-ce\" on line 2); save it as "
                         "\"CSV UTF-8\" (or \"Unicode text\"), or read it with --encoding "
                         "cp1252; " +
                         Path("OLD.TST") + " not written\n");
    ASSERT_EQ(Make("old.csv", "OLD.TST", {"--encoding", "cp1252"}).status, 0);
    ASSERT_EQ(Make("typed.csv", "NEW.TST").status, 0);
    EXPECT_EQ(Read("OLD.TST"), Read("NEW.TST"));

    // Latin-1 has no ’ (92h is a control character there): refused with its place.
    ToolRun latin = Make("old.csv", "L.TST", {"--encoding=latin1"});
    EXPECT_EQ(latin.status, 1);
    EXPECT_NE(latin.err.find("row 2, column 1 (question), character 3: the control character "
                             "U+0092 cannot stand in a test file"),
              std::string::npos)
        << latin.err;
    // A file that says it is Unicode is not read as 8-bit text.
    Write("bom.csv", "\xEF\xBB\xBF" + Typed);
    ToolRun bom = Make("bom.csv", "B.TST", {"--encoding", "cp1252"});
    EXPECT_EQ(bom.status, 1);
    EXPECT_NE(bom.err.find("it begins with a Unicode byte order mark, so it is UTF-8 or UTF-16, "
                           "not --encoding cp1252; leave the option out"),
              std::string::npos)
        << bom.err;
}

// Every character made plain, each to its plain form, none left for the code page to refuse.
TEST(Typography, EveryReplacedCharacter) {
    const struct {
        const char* typographic;
        const char* plain;
    } kinds[] = {
        {"‘’‚‛′", "'''''"},
        {"“”„‟″", "\"\"\"\"\""},
        {"‐‑‒–—―−", "-------"},
        {"…", "..."},
        {"\u00A0\u2002\u2003\u2004\u2005\u2006\u2007\u2008\u2009\u200A\u202F\u205F\u3000",
         "             "},
        {"œŒ", "oeOE"},
        {"ﬀﬁﬂﬃﬄ", "fffiflffiffl"},
        {"©®™", "(c)(r)(tm)"},
        {"\u00AD\u200B\u200C\u200D\u2060\uFEFF", ""},
    };
    for (const auto& k : kinds) {
        ktool::TypographyCounts counts;
        std::string text = std::string("<") + k.typographic + ">";
        EXPECT_EQ(ktool::MakePlain(text, counts).text, std::string("<") + k.plain + ">")
            << k.typographic;
    }
}

// A fault's character counts in the source, at the field's first character and past its end.
TEST(Typography, FaultsAtTheEndsOfAField) {
    const struct {
        const char* text;
        const char* place;
    } cases[] = {
        {"✓…", "character 1"},
        {"…a\xE2\x80", "character 3"},
    };
    for (const auto& c : cases) {
        ktool::SourceField f{c.text, "row 1, column 2", "choice 1", -1};
        std::vector<std::string> problems;
        size_t faults = 0;
        ktool::TypographyCounts counts;
        ktool::FieldToCp437(f, &counts, problems, faults);
        ASSERT_FALSE(problems.empty()) << c.text;
        EXPECT_NE(problems[0].find(std::string("(choice 1), ") + c.place + ":"), std::string::npos)
            << problems[0];
    }
}

// Windows-1252's codes 80h to 9Fh, those it leaves undefined kept as they are; Latin-1 takes
// every byte as its own code point.
TEST(Encoding, EveryHighCodeOfBothEncodings) {
    std::string high;
    for (int b = 0x80; b < 0xA0; b++) high += char(b);
    EXPECT_EQ(ktool::EightBitToUtf8(high, ktool::Encoding::Cp1252),
              "€\u0081‚ƒ„…†‡ˆ‰Š‹Œ\u008DŽ\u008F\u0090‘’“”•–—˜™š›œ\u009DžŸ");
    EXPECT_EQ(ktool::EightBitToUtf8("\x7F\xA0\xE9\xFF", ktool::Encoding::Cp1252), "\x7F\u00A0éÿ");
    EXPECT_EQ(ktool::EightBitToUtf8("\x80\x9F\xE9", ktool::Encoding::Latin1), "\u0080\u009Fé");
}

// UTF-8 read at each bound of its forms.
TEST(Encoding, Utf8AtItsBounds) {
    const struct {
        std::string bytes;
        int length;
    } cases[] = {
        {"\x7F", 1},
        {"\x80", 0},
        {"\xC2\x80", 2},
        {"\xC1\xBF", 0},
        {"\xDF\xBF", 2},
        {"\xE0\xA0\x80", 3},
        {"\xE0\x9F\xBF", 0},
        {"\xED\x9F\xBF", 3},
        {"\xED\xA0\x80", 0},
        {"\xEE\x80\x80", 3},
        {"\xF0\x90\x80\x80", 4},
        {"\xF4\x8F\xBF\xBF", 4},
        {"\xF4\x90\x80\x80", 0},
        {"\xF5\x80\x80\x80", 0},
        {"\xC3", 0},
    };
    for (const auto& c : cases) {
        uint32_t cp = 0;
        EXPECT_EQ(ktool::Utf8At(c.bytes, 0, cp), c.length) << testing::PrintToString(c.bytes);
    }
}

// When a file reads as Windows-1252 text and when not, at the bounds of each reason.
TEST(Encoding, Windows1252AdviceAtItsBounds) {
    const struct {
        std::string bytes;
        std::string word; // "" for no advice
    } cases[] = {
        {"caf\xE9,coffee\n", "café"}, // one letter beyond ASCII
        {"a\xE9"
         "b",
         "aéb"},                                     // a third of the bytes
        {"\xE9t\xE9,summer\n", "été"},               // the word at the very start
        {"price 5\x80 each\n", "5€"},                // 80h: the euro sign, not UTF-8
        {"x\xC6\xF8\xE5\xE6,y and more\n", "xÆøåæ"}, // a run of four
        {"x\xC6\xF8\xE5\xE6\xE6,y and more\n", ""},  // five in a row: some other encoding
        {"0123456789ABCDEFGHIJ\xE9KLMNOPQRSTUVWXYZ\n",
         "89ABCDEFGHIJéKLMNOPQRSTU"}, // a long word: 12 bytes before, 24 in all
    };
    for (const auto& c : cases) {
        std::string advice = ktool::Cp1252Advice(c.bytes);
        if (c.word.empty()) {
            EXPECT_EQ(advice, "") << testing::PrintToString(c.bytes);
        } else {
            EXPECT_NE(advice.find("(\"" + c.word + "\" on line 1)"), std::string::npos)
                << testing::PrintToString(c.bytes) << ": " << advice;
        }
    }
}
