// Typographic characters made plain with their counts, faults still placed in the source,
// and the 8-bit encodings of older spreadsheets.
#include <gtest/gtest.h>

#include "encoding.h"
#include "testfile.h"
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
    ktool::SourceField f{"a…b—✓\xFF", "row 1, column 2", "choice 1", -1};
    std::vector<std::string> problems;
    size_t faults = 0;
    ktool::TypographyCounts counts;
    std::string cp = ktool::FieldToCp437(f, &counts, problems, faults);
    EXPECT_EQ(cp, "a...b-");
    EXPECT_EQ(faults, 2u);
    EXPECT_EQ(problems, (std::vector<std::string>{
                            "row 1, column 2 (choice 1), character 5: \"✓\" (U+2713) has no code "
                            "page 437 form; replace it",
                            "row 1, column 2 (choice 1), character 6: byte FFh is not UTF-8; "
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
