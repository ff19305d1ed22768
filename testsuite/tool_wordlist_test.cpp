// Tests made from word lists: the wrong choices and their spread, the right choice's
// position, the same test from the same list and seed, and every refusal with its row.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <set>

#include "answers.h"
#include "testfile.h"
#include "tool_helpers.h"
#include "typography.h"
#include "wordlist.h"

namespace {

using ktool::MakeWordTest;
using ktool::WordListOptions;
using ktool::WordTest;

// 30 pairs of words and meanings of mixed lengths and kinds: nouns, verbs with "to",
// phrases.
std::string ThirtyPairs() {
    // The words are all different and so are the meanings, so the list gives 30 right choices in
    // either direction. The order of the rows matters too: a test below expects the first question
    // to be about "le chat".
    const char* const pairs[30][2] = {
        {"le chat", "the cat"},
        {"le chien", "the dog"},
        {"la maison", "the house"},
        {"courir", "to run"},
        {"manger", "to eat"},
        {"boire", "to drink"},
        {"dormir", "to sleep"},
        {"rouge", "red"},
        {"bleu", "blue"},
        {"vert", "green"},
        {"la bibliothèque", "the library"},
        {"l'ordinateur", "the computer"},
        {"parler", "to speak"},
        {"écrire", "to write"},
        {"lire", "to read"},
        {"grand", "tall"},
        {"petit", "small"},
        {"heureux", "happy"},
        {"triste", "sad"},
        {"la fenêtre", "the window"},
        {"la porte", "the door"},
        {"le jardin", "the garden"},
        {"chanter", "to sing"},
        {"danser", "to dance"},
        {"vite", "quickly"},
        {"lentement", "slowly"},
        {"aujourd'hui", "today"},
        {"demain", "tomorrow"},
        {"hier", "yesterday"},
        {"le petit déjeuner", "breakfast"},
    };
    // None of the pairs holds a comma or a quote, so joining them plainly gives valid CSV. With
    // the heading row the list has 31 rows for 30 questions; callers check that the heading is
    // skipped.
    std::string csv = "French,English\n";
    for (const auto& p : pairs) csv += std::string(p[0]) + "," + p[1] + "\n";
    return csv;
}

// Turns drafts into the bytes of a test file, so that two tests can be compared whole, by content
// or by CRC. ASSERT macros need a function returning void, so a problem is reported here with
// EXPECT and the calling test goes on.
std::string Bytes(const WordTest& t) {
    std::vector<std::string> problems;
    std::vector<TestEntry> entries = ktool::BuildEntries(t.drafts, problems);
    // The message after << is evaluated only when the expectation fails, that is, when problems
    // has a first element to show. The same pattern further down relies on this.
    EXPECT_TRUE(problems.empty()) << problems[0];
    return ktool::TestFileBytes(entries);
}

// Lower case, runs of spaces as one, none at the ends.
std::string Folded(const std::string& s) {
    // One pass is enough: a space is dropped when nothing has been kept yet or the last character
    // kept is a space. " VERY  LARGE " becomes "very large " in the loop, with at most one space
    // left at the end for the last step to remove.
    std::string r;
    for (char c : s) {
        if (c == ' ' && (r.empty() || r.back() == ' ')) continue;
        // tolower is defined only for unsigned char values and EOF; without the cast, a byte above
        // 127 could reach it as a negative number where char is signed.
        r.push_back(char(std::tolower(uint8_t(c))));
    }
    if (!r.empty() && r.back() == ' ') r.pop_back();
    return r;
}

// A word list's test as a file: sound, 30 questions, the right choice 6 to 9 times at each
// place, no choice twice in a question, and every one of the 30 right choices a wrong one
// elsewhere exactly 3 times (90 wrong choices shared by 30 meanings).
void ExpectBalanced(const std::string& bytes) {
    // Works from the bytes rather than the drafts, so the same check serves a test built in memory
    // and a file written by the program. The ASSERT on the size leaves only this function; the
    // caller carries on after it.
    ktool::TestFileCheck check = ktool::CheckTestFile(bytes);
    EXPECT_TRUE(check.problems.empty());
    ASSERT_EQ(check.entries.size(), 30u);

    // Positions run from 1 to 4, as the answer is stored in the file as a digit character. The
    // choices are indexed from 0, hence the j + 1 in the comparison below.
    std::map<int, int> atPosition;
    std::map<std::string, int> asWrong;
    std::set<std::string> rights;
    for (const auto& e : check.entries) {
        int answer = e.Answer.ch[0] - '0';
        atPosition[answer]++;
        std::set<std::string> seen;
        for (int j = 0; j < 4; j++) {
            std::string c = ktool::FieldText(e.Choices[j]);
            // insert gives second as false when the text is already in the set. The text is folded
            // first, so two choices that differ only in letter case or spacing count as a repeat.
            EXPECT_TRUE(seen.insert(Folded(c)).second) << "repeated choice " << c;
            if (j + 1 == answer)
                rights.insert(c);
            else
                asWrong[c]++;
        }
    }
    // 30 questions over 4 places average 7.5, so 6 to 9 allows a little unevenness. A place never
    // used is created by the map with a count of 0 and fails the lower bound.
    for (int p = 1; p <= 4; p++) {
        EXPECT_GE(atPosition[p], 6) << "position " << p;
        EXPECT_LE(atPosition[p], 9) << "position " << p;
    }
    // A set keeps a repeated text once, so a size of 30 also shows that no two questions have the
    // same right choice.
    EXPECT_EQ(rights.size(), 30u);
    // Reading asWrong[r] adds r with a count of 0 if it was never a wrong choice. After this loop
    // the map therefore holds every right choice, and the size comparison that follows can differ
    // only through a wrong choice that is nobody's right one. Keep the two in this order.
    for (const auto& r : rights) EXPECT_EQ(asWrong[r], 3) << r;
    EXPECT_EQ(asWrong.size(), rights.size()) << "a wrong choice that is no right one";
}

} // namespace

TEST(WordList, ThirtyPairsMakeABalancedTest) {
    // Reversing swaps the sides: the meaning is asked and the words become the choices. The
    // balance has to hold both ways.
    for (bool reverse : {false, true}) {
        WordListOptions o;
        o.reverse = reverse;
        WordTest t = MakeWordTest(ThirtyPairs(), o);
        ASSERT_TRUE(t.problems.empty()) << t.problems[0];
        EXPECT_TRUE(t.headerSkipped);
        ASSERT_EQ(t.drafts.size(), 30u);
        ExpectBalanced(Bytes(t));
        // The drafts keep the list's order, so the first one comes from the first row after the
        // headings; only the choices are shuffled within a question.
        EXPECT_EQ(t.drafts[0].fields[0].text,
                  reverse ? "Which word means \"the cat\"?" : "What does \"le chat\" mean?");

        // No order for a student to learn: the right choice's place follows no cycle, and the
        // wrong choices do not stand in the list's order.
        std::map<std::string, size_t> rowOf;
        // In a draft, fields[0] is the question and fields[1] to fields[4] are the choices, with
        // answer as the index of the right one. The map leads from a right choice's text back to
        // its row, which works because no text repeats in this list.
        for (size_t q = 0; q < t.drafts.size(); q++)
            rowOf[t.drafts[q].fields[t.drafts[q].answer].text] = q;
        int cycle = 0, inListOrder = 0;
        for (size_t q = 0; q < t.drafts.size(); q++) {
            const auto& d = t.drafts[q];
            // Counts the questions whose answer follows the pattern 1, 2, 3, 4, 1, ... Chance
            // alone would give about 30 / 4, or 7 to 8 matches, so the limit of 15 catches a cycle
            // without failing on ordinary luck.
            cycle += d.answer == int(q % 4) + 1;
            // Collects the rows that the three wrong choices come from, in the order shown. Three
            // different rows are in rising order by chance once in 6, about 5 times in 30, well
            // under the limit of 15. The at() call throws if a wrong choice is not another
            // question's right one.
            std::vector<size_t> rows;
            for (int j = 1; j <= 4; j++)
                if (j != d.answer) rows.push_back(rowOf.at(d.fields[j].text));
            inListOrder += std::is_sorted(rows.begin(), rows.end());
        }
        EXPECT_LE(cycle, 15) << "reverse " << reverse;
        EXPECT_LE(inListOrder, 15) << "reverse " << reverse;
    }
}

TEST(WordList, TheSameListAndSeedGiveTheSameTestAnotherSeedAnother) {
    WordListOptions o;
    std::string first = Bytes(MakeWordTest(ThirtyPairs(), o));
    EXPECT_EQ(Bytes(MakeWordTest(ThirtyPairs(), o)), first);
    o.seed = 2;
    std::string second = Bytes(MakeWordTest(ThirtyPairs(), o));
    EXPECT_NE(second, first);
    // Made again after a test with the first seed and one with the second, this shows that the
    // result depends on the list and options alone, not on how many tests were made before in the
    // same process.
    EXPECT_EQ(Bytes(MakeWordTest(ThirtyPairs(), o)), second);
}

// The numbers of the generator are fixed: a test made today is made the same on any machine.
TEST(WordList, TheGeneratorsNumbersAreFixed) {
    // Both numbers come from one generator, so the order of the calls is part of what is fixed:
    // the 9 is what Below(10) gives after one call of Next, not from a fresh generator.
    ktool::SeededRandom r(1);
    EXPECT_EQ(r.Next(), 0x910A2DEC89025CC1ull);
    EXPECT_EQ(r.Below(10), 9u);
}

// Two kinds of eight meanings each, every other pair alike but in one thing: each
// question's wrong choices are all of its right one's kind.
TEST(WordList, WrongChoicesAreOfTheRightOnesKind) {
    // Within a case the two groups share no text, so looking a choice up in the first group is
    // enough to tell its kind. Eight meanings leave seven others of the same kind, more than the
    // three a question needs.
    struct {
        const char* what;
        const char* one[8];
        const char* other[8];
    } cases[] = {
        {"verbs and nouns",
         {"to run", "to eat", "to sing", "to read", "to walk", "to swim", "to cook", "to play"},
         {"apple", "table", "river", "cloud", "horse", "bread", "chair", "stone"}},
        {"verbs and nouns with their article",
         {"to run", "to eat", "to sing", "to read", "to walk", "to swim", "to cook", "to play"},
         {"the cat", "the dog", "the sun", "the cup", "the pen", "the hat", "the box", "the map"}},
        {"short and long",
         {"cat", "dog", "sun", "cup", "pen", "hat", "box", "map"},
         {"strawberry", "television", "friendship", "playground", "lighthouse", "background",
          "everything", "basketball"}},
        {"two words and one",
         {"hot dog", "red car", "old man", "new job", "top hat", "sea lion", "bus stop", "tea cup"},
         {"blanket", "kitchen", "pancake", "weather", "library", "elephant", "mountain",
          "umbrella"}},
        {"capitals and none",
         {"London", "Berlin", "Madrid", "Vienna", "Prague", "Warsaw", "Dublin", "Lisbon"},
         {"butter", "garden", "window", "pencil", "rabbit", "carpet", "bottle", "winter"}},
        {"a digit, 0 too, and none",
         {"A0", "B0", "C0", "D0", "E0", "F0", "G0", "H0"},
         {"AB", "BC", "CD", "DE", "EF", "FG", "GH", "HI"}},
    };
    for (const auto& c : cases) {
        std::string csv;
        std::set<std::string> one;
        // The rows alternate between the groups: a0, b0, a1, b1 and so on. Each row's neighbours
        // are thus of the other kind, and choices taken simply from nearby rows would fail. The
        // words only need to be different from each other, as a repeated word is refused.
        for (int k = 0; k < 8; k++) {
            std::string n = std::to_string(k);
            csv.append("a").append(n).append(",").append(c.one[k]).append("\n");
            csv.append("b").append(n).append(",").append(c.other[k]).append("\n");
            one.insert(c.one[k]);
        }
        // Several seeds, because one seed could give choices of the right kind by luck.
        for (uint64_t seed : {1u, 7u, 99u}) {
            WordListOptions o;
            o.seed = seed;
            WordTest t = MakeWordTest(csv, o);
            ASSERT_TRUE(t.problems.empty()) << c.what;
            ASSERT_EQ(t.drafts.size(), 16u) << c.what;
            for (const auto& d : t.drafts) {
                // The kind is taken from the right choice, and the loop then compares all four
                // choices with it; the right one passes trivially.
                bool kind = one.count(d.fields[d.answer].text) > 0;
                for (int j = 1; j <= 4; j++)
                    EXPECT_EQ(one.count(d.fields[j].text) > 0, kind)
                        << c.what << ", " << d.fields[0].text << ": " << d.fields[j].text
                        << ", seed " << seed;
            }
        }
    }
}

TEST(WordList, ARightChoiceNeverComesBackInOtherLetterCaseOrSpacing) {
    // Two words of one meaning, written differently: neither is the other's wrong choice.
    std::string csv = "big,Very large\ngreat,very  large \nhuge, VERY LARGE\nsmall,little\n"
                      "tiny,minute\nold,aged\nnew,recent\n";
    // The seven rows hold five different meanings once case and spacing are set aside: very large,
    // little, minute, aged and recent. Each question has four others to draw three from, so there
    // is no shortage that would explain a repeat.
    WordTest t = MakeWordTest(csv, {});
    ASSERT_TRUE(t.problems.empty());
    for (const auto& d : t.drafts) {
        std::string right = Folded(d.fields[d.answer].text);
        for (int j = 1; j <= 4; j++)
            if (j != d.answer) {
                EXPECT_NE(Folded(d.fields[j].text), right) << d.fields[0].text;
            }
    }
    // Spaces inside count as one, but they count: "to go away" and "to go a way" are two.
    WordTest spaced = MakeWordTest("a,to go away\nb,to go a way\nc,y\nd,z\n", {});
    // Four meanings are the fewest that make a test. If the two spellings were taken as one
    // meaning, only three would be left and the list would be refused, so the absence of problems
    // is the proof.
    EXPECT_TRUE(spaced.problems.empty()) << spaced.problems[0];
    EXPECT_EQ(spaced.drafts.size(), 4u);

    // One meaning shared by most rows: the shares leave questions short, and the closest
    // of the other meanings make up their three.
    WordTest most = MakeWordTest("a,x\nb,x\nc,x\nd,x\ne,x\nf,y\ng,z\nh,w\n", {});
    ASSERT_TRUE(most.problems.empty()) << most.problems[0];
    // The eight rows have just four meanings: x five times, and y, z and w once. Each question
    // must therefore show exactly these four, whichever of them is right.
    ASSERT_EQ(most.drafts.size(), 8u);
    for (const auto& d : most.drafts) {
        std::set<std::string> choices;
        for (int j = 1; j <= 4; j++) choices.insert(d.fields[j].text);
        // The set comes from four choices, so equality with four different texts also rules out a
        // choice shown twice.
        EXPECT_EQ(choices, (std::set<std::string>{"x", "y", "z", "w"})) << d.fields[0].text;
    }
    // Three ways of writing x are one meaning: too few to choose from.
    WordTest few = MakeWordTest("a,x\nb,X\nc, x \nd,y\ne,z\n", {});
    // The list has five rows, enough for the count of pairs, so the refusal has to come from the
    // count of different meanings: x, y and z. It must also be the only problem reported.
    ASSERT_EQ(few.problems.size(), 1u);
    EXPECT_EQ(few.problems[0],
              "only 3 different meanings; each question needs three wrong choices beside the "
              "right one");
}

TEST(WordList, EachRefusalIsSaidWithItsRow) {
    // 58 is two over the limit for a word, 26 one over the limit for a choice. The word's limit
    // follows from the wording: a question holds 74 characters, and "What does "%s" mean?" takes
    // 18 of them without %s, leaving 56.
    std::string longWord(58, 'w'), longMeaning(26, 'm');
    std::string fifty;
    // Runs to 51, one pair more than a test can hold, so that only the last row is refused.
    for (int k = 1; k <= 51; k++) {
        std::string n = std::to_string(k);
        fifty.append("w").append(n).append(",m").append(n).append("\n");
    }
    // The wording's length is subtracted in the same way for a question of one's own: 69 letters
    // leave 74 - 69 = 5 characters, so "abcdef" with 6 is too long. The character position counts
    // characters, not bytes: in "dog ✓" the mark is the fifth.
    struct {
        const char* what;
        std::string csv;
        bool reverse;
        std::string ask;
        std::vector<std::string> problems;
    } cases[] = {
        {"three pairs",
         "a,1\nb,2\nc,3\n",
         false,
         "",
         {"3 word pairs; a test from a word list needs at least 4: a right choice and three "
          "wrong ones for each question"}},
        {"a word twice, in other case",
         "chat,cat\nchien,dog\nChat ,kitty\nporte,door\n",
         false,
         "",
         {"row 3 (word): \"Chat\" is on row 1 as well; each is asked once"}},
        {"a meaning twice is asked twice when reversed",
         "chat,cat\nchien,dog\nminou,cat\nporte,door\n",
         true,
         "",
         {"row 3 (meaning): \"cat\" is on row 1 as well; each is asked once"}},
        {"a word too long beside the question, a meaning too long for a choice",
         "Word,Meaning\n" + longWord + ",x\nb," + longMeaning + "\nc,3\nd,4\ne,5\n",
         false,
         "",
         {"row 2, column 1 (word): 58 characters; beside the question \"What does \"%s\" "
          "mean?\" it may have at most 56",
          "row 3, column 2 (meaning): 26 characters; a choice holds at most 25"}},
        {"the wording's own length counts",
         "abcdef,1\nb,2\nc,3\nd,4\n",
         false,
         std::string(69, 'q') + "%s",
         {"row 1, column 1 (word): 6 characters; beside the question \"" + std::string(69, 'q') +
          "%s\" it may have at most 5"}},
        {"three columns, one column, an empty meaning",
         "a,1,x\nb\nc,\nd,4\ne,5\nf,6\ng,7\n",
         false,
         "",
         {"row 1: 3 columns; a word list has two: the word and its meaning",
          "row 2: 1 column; a word list has two: the word and its meaning",
          "row 3, column 2 (meaning): empty; each row needs a word and a meaning"}},
        {"a quote never closed",
         "chat,cat\nchien,\"dog\nporte,door\nmur,wall\n",
         false,
         "",
         {"row 2, column 2: the quote that opens this field on line 2 is never closed"}},
        {"51 pairs",
         fifty,
         false,
         "",
         {"row 51: pair 51 of 51; a test holds at most 50 questions"}},
        {"a character without a plain form",
         "chat,cat\nchien,dog ✓\nporte,door\nmur,wall\n",
         false,
         "",
         {"row 2, column 2 (meaning), character 5: \"✓\" (U+2713) has no code page 437 form; "
          "replace it"}},
    };
    for (const auto& c : cases) {
        WordListOptions o;
        o.reverse = c.reverse;
        o.ask = c.ask;
        WordTest t = MakeWordTest(c.csv, o);
        // The whole list is compared, with its order. A second message set off by the first, such
        // as one on too few pairs after a row is refused, would fail the case.
        EXPECT_EQ(t.problems, c.problems) << c.what;
        // One bad row is enough to give no drafts at all, so a caller cannot get a shorter test
        // than the list describes.
        EXPECT_TRUE(t.drafts.empty()) << c.what;
    }
}

// The separator: named by a flash-card export's setting line (after a byte order mark too),
// or found from the first row; the setting lines are emptied, the rows keeping their numbers.
TEST(WordList, TheSeparatorIsTheOneNamedOrFound) {
    // The first meaning holds a comma, and must come through whole when tab is the separator. The
    // lines end in CR LF, so the expected texts also show that no carriage return stays on a
    // meaning.
    const std::string rows = "le chat\tthe cat, a pet\r\nle chien\tthe dog\r\nla porte\tthe "
                             "door\r\nle mur\tthe wall\r\n";
    // Each row holds one comma and one semicolon, so either would split it into two columns. Only
    // the setting line decides that the word is "chat, le" and not "chat".
    const std::string semicolons = "chat, le;cat\nchien, le;dog\nporte, la;door\nmur, le;wall\n";
    const std::string commas = "chat,cat\nchien,dog\nporte,door\nmur,wall\n";
    struct {
        const char* what;
        std::string csv;
        // The place counts the setting lines: after two of them the first pair is on row 3, the
        // number a person sees when opening the list.
        std::string place, word, meaning; // of the first question
    } cases[] = {
        {"tab named", "#separator:tab\r\n#html:false\r\n" + rows, "row 3", "le chat",
         "the cat, a pet"},
        {"tab named after a byte order mark", "\xEF\xBB\xBF#separator:Tab\r\n" + rows, "row 2",
         "le chat", "the cat, a pet"},
        {"semicolon named", "#separator:semicolon\n" + semicolons, "row 2", "chat, le", "cat"},
        {"comma named", "#separator:comma\n" + commas, "row 2", "chat", "cat"},
        {"another name: found from the first row", "#separator:pipe\n" + commas, "row 2", "chat",
         "cat"},
        {"semicolons found", "chat;cat\nchien;dog\nporte;door\nmur;wall\n", "row 1", "chat", "cat"},
        {"tabs found", "chat\tcat\nchien\tdog\nporte\tdoor\nmur\twall\n", "row 1", "chat", "cat"},
    };
    for (const auto& c : cases) {
        WordTest t = MakeWordTest(c.csv, {});
        ASSERT_TRUE(t.problems.empty()) << c.what << ": " << t.problems[0];
        ASSERT_EQ(t.drafts.size(), 4u) << c.what;
        const auto& d = t.drafts[0];
        EXPECT_EQ(d.place, c.place) << c.what;
        EXPECT_EQ(d.fields[0].text, "What does \"" + c.word + "\" mean?") << c.what;
        EXPECT_EQ(d.fields[d.answer].text, c.meaning) << c.what;
    }
    // A separator named is kept to: rows it does not split are refused.
    WordTest t = MakeWordTest("#separator:comma\nchat;cat\nchien;dog\nporte;door\nmur;wall\n", {});
    // Stops the test here if there are no problems, since the next line reads the first one.
    ASSERT_FALSE(t.problems.empty());
    // With the comma kept to, "chat;cat" is a single column. It is row 2 because the setting line
    // is row 1.
    EXPECT_EQ(t.problems[0], "row 2: 1 column; a word list has two: the word and its meaning");
}

// A first row of two headings is skipped, in any letter case, and a damaged byte in a list
// otherwise UTF-8 does not hide one; a pair of such words after it, or further down, is a pair.
TEST(WordList, OnlyTheFirstRowCanBeHeadings) {
    // The é in the last pair makes the list recognisably UTF-8, which the case with a Latin-1
    // heading needs: its lone byte E7 is then damage in a UTF-8 list.
    const std::string pairs = "chat,cat\nchien,dog\nporte,door\nécrire,to write\n";
    // The text "Fran\xE7" "ais" is in two pieces because a hex escape takes every hex digit after
    // it, and the a of "ais" is one. Joined, it would be a different and too large character code.
    struct {
        const char* what;
        std::string csv;
        bool skipped;
        size_t questions;
    } cases[] = {
        {"headings", "Word,Meaning\n" + pairs, true, 4},
        {"headings in capitals, spaced", " FRENCH ,  english \n" + pairs, true, 4},
        {"a Latin-1 heading among UTF-8 rows",
         "Fran\xE7"
         "ais,Anglais\n" +
             pairs,
         true, 4},
        {"headings, then a pair of heading words", "French,English\nmot,word\n" + pairs, true, 5},
        {"a pair of heading words further down", pairs + "mot,word\n", false, 5},
        {"no headings", pairs, false, 4},
    };
    for (const auto& c : cases) {
        WordTest t = MakeWordTest(c.csv, {});
        EXPECT_TRUE(t.problems.empty()) << c.what << ": " << t.problems[0];
        // The flag and the number of questions are checked together: with "mot,word" after the
        // headings, one row is skipped and 4 + 1 = 5 questions remain, so skipping both
        // heading-like rows would show.
        EXPECT_EQ(t.headerSkipped, c.skipped) << c.what;
        EXPECT_EQ(t.drafts.size(), c.questions) << c.what;
    }
}

// The longest word and meaning and the most pairs that fit make a test; one more is refused
// (EachRefusalIsSaidWithItsRow).
TEST(WordList, TheLongestSidesAndTheMostPairsThatFit) {
    std::string fifty;
    for (int k = 1; k <= 50; k++) {
        std::string n = std::to_string(k);
        fifty.append("w").append(n).append(",m").append(n).append("\n");
    }
    WordTest most = MakeWordTest(fifty, {});
    EXPECT_TRUE(most.problems.empty()) << most.problems[0];
    ASSERT_EQ(most.drafts.size(), 50u);
    // With no heading and no setting line, question and row numbers agree, and the last pair has
    // not been dropped.
    EXPECT_EQ(most.drafts[49].place, "row 50");

    // Exactly at both limits: 56 characters for the word beside the standard question, 25 for a
    // choice.
    std::string word(56, 'w'), meaning(25, 'm');
    WordTest longest = MakeWordTest(word + "," + meaning + "\nb,2\nc,3\nd,4\n", {});
    EXPECT_TRUE(longest.problems.empty()) << longest.problems[0];
    ASSERT_EQ(longest.drafts.size(), 4u);
    // The file is only its entries, one after another: four questions give four times the size of
    // an entry, with nothing before or after them.
    EXPECT_EQ(Bytes(longest).size(), 4 * sizeof(TestEntry));
}

// A blank line between rows and an empty third column left by a trailing comma still pass as two
// columns, and one row is enough. A first row with three filled columns, a single column or no
// rows at all do not. Comma, semicolon and tab are each recognised with the same 0 as second
// argument.
TEST(WordList, WhatLooksLikeAWordList) {
    struct {
        std::string csv;
        bool looks;
    } cases[] = {
        {"chat,cat\nchien,dog\n", true},
        {"chat;cat\n\nchien;dog\n", true},
        {"chat\tcat\n", true},
        {"chat,cat,\n", true},
        {"chat,cat,pet\nchien,dog\n", false},
        {"chat\n", false},
        {"", false},
        {"\n\n", false},
    };
    for (const auto& c : cases) EXPECT_EQ(ktool::LooksLikeWordList(c.csv, 0), c.looks) << c.csv;
}

// --strict keeps every character that has a code page 437 form, the question's too: a
// no-break space stays one.
TEST(WordList, StrictKeepsTheQuestionsOwnCharacters) {
    WordListOptions o;
    o.ask = "Que veut dire %s\u00A0?";
    for (bool strict : {false, true}) {
        // The same options are used twice with only strict changed, so the difference in the space
        // before the question mark can come from nothing else.
        o.strict = strict;
        WordTest t = MakeWordTest("chat,cat\nchien,dog\nporte,door\nmur,wall\n", o);
        ASSERT_EQ(t.drafts.size(), 4u);
        EXPECT_EQ(t.drafts[0].fields[0].text,
                  strict ? "Que veut dire chat\u00A0?" : "Que veut dire chat ?");
    }
}

// The same list and seed make the same test with every build of the tool, so a test made
// again from its list is the same version, and its runs are counted together: these are the
// CRC-32s of tests made today.
TEST(WordList, ATestMadeAgainFromItsListIsTheSameFile) {
    // Each of these lists tries another way of choosing wrong answers: short words with few
    // meanings of their kind here, in the next list four meanings for seven words, and in the one
    // after that "cat" for 7 of 12 words.
    std::string functionWords = "le,the\nun,a\nà,to\nde,of\net,and\nou,or\nchat,cat\n"
                                "chien,dog\nsi,if\nen,in\n";
    std::string synonyms = "big,large\ngreat,large\nhuge,large\nsmall,little\ntiny,little\n"
                           "old,aged\nnew,recent\n";
    std::string catsAndDogs = "chat,cat\nchien,the dog\ncourir,to run\nParis,Paris\n"
                              "dix km,10 km\nmatou,cat\nminou,cat\ngreffier,cat\nmistigri,cat\n"
                              "toutou,the dog\nchaton,cat\nfélin,cat\n";
    // Meanings of every kind, some of them given to several words.
    const char* const mixed[] = {
        "cat",     "the dog",       "to run",    "Paris",     "10 km",        "a house",
        "blue",    "strawberry",    "ice cream", "x",         "to be or not", "A0",
        "cat 12",  "the dog 13",    "to run 14", "Paris 15",  "10 km 16",     "a house 17",
        "blue 18", "strawberry 19", "x",         "to run 14", "to run",       "a house",
        "x",       "a house 17",    "cat",       "blue 18",   "the dog"};
    // The words run from w0 to w28 and differ even where the meanings repeat, because a word
    // listed twice would be refused.
    std::string mixedCsv;
    for (size_t k = 0; k < std::size(mixed); k++)
        mixedCsv.append("w").append(std::to_string(k)).append(",").append(mixed[k]).append("\n");
    // The CRCs cover the whole file, so a change in how choices are picked, in the order of random
    // draws or in the layout of an entry shows up here. Such a change means that lists already
    // used would no longer give the same test.
    struct {
        const char* what;
        std::string csv;
        bool reverse;
        uint64_t seed;
        uint32_t crc;
    } cases[] = {
        {"thirty pairs", ThirtyPairs(), false, 1, 0xE1D7ABB3},
        {"thirty pairs reversed", ThirtyPairs(), true, 3, 0x1FEC150B},
        {"function words", functionWords, false, 1, 0xA096DA28},
        {"synonyms", synonyms, false, 1, 0x09416976},
        {"synonyms, another seed", synonyms, false, 3, 0xFCDCA573},
        {"mixed kinds, meanings repeated", mixedCsv, false, 0, 0xF26E0C8E},
        {"one meaning for most, another for two", catsAndDogs, false, 20, 0xE716A3C5},
        {"one meaning for most", "a,x\nb,x\nc,x\nd,x\ne,x\nf,y\ng,z\nh,w\n", false, 1, 0xB6B29205},
    };
    for (const auto& c : cases) {
        WordListOptions o;
        o.reverse = c.reverse;
        o.seed = c.seed;
        WordTest t = MakeWordTest(c.csv, o);
        ASSERT_TRUE(t.problems.empty()) << c.what << ": " << t.problems[0];
        char crc[16];
        // Both sides are written as eight hex digits, leading zero kept, so a failure shows the
        // CRC in the same form as the table.
        std::snprintf(crc, sizeof crc, "%08X", ktool::VersionOf(Bytes(t)).crc);
        char want[16];
        std::snprintf(want, sizeof want, "%08X", c.crc);
        EXPECT_EQ(std::string(crc), std::string(want)) << c.what;
    }
}

TEST(WordList, TheQuestionsWording) {
    struct {
        std::string ask;
        std::string problem;
    } cases[] = {
        {"Translate: %s", ""},
        {"Translate", "the question needs %s once, where the word goes: \"What does %s mean?\""},
        {"%s or %s?", "the question needs %s once, where the word goes: \"What does %s mean?\""},
        {"Qu’est-ce que « %s » ?", ""},
        {"Was heißt %s ✓", "the question \"Was heißt %s ✓\", character 14: \"✓\" (U+2713) has no "
                           "code page 437 form; replace it"},
        {std::string(73, 'q') + "%s", ""},
        {std::string(74, 'q') + "%s", "the question \"" + std::string(74, 'q') +
                                          "%s\" is 74 characters without %s; a question holds "
                                          "74, the word among them"},
    };
    // An empty string means that the wording can be used. %s must stand in it once and is not
    // counted in the length: 73 letters leave room for a word of one character, 74 leave none. The
    // position in a message does count it as typed, which makes the ✓ character 14.
    for (const auto& c : cases) EXPECT_EQ(ktool::AskProblem(c.ask, false), c.problem) << c.ask;
    // The curly apostrophe has no code page 437 form. Without strict it is replaced by a plain
    // one, so the same wording passes above and is refused here.
    EXPECT_NE(ktool::AskProblem("Qu’est-ce que %s ?", true), "");

    WordListOptions o;
    o.ask = "Qu’est-ce que « %s » ?";
    WordTest t = MakeWordTest("chat,cat\nchien,dog\nporte,door\nmur,wall\n", o);
    ASSERT_EQ(t.drafts.size(), 4u);
    // The apostrophe has become plain while « and » stay, as code page 437 has both. The second
    // draft is used, so the word put in must come from its own row.
    EXPECT_EQ(t.drafts[1].fields[0].text, "Qu'est-ce que « chien » ?");
}

namespace {
// Adds nothing to ToolDir but a suite name of its own: googletest does not allow TEST and TEST_F
// in one suite, and WordList already uses TEST.
class MakeWordList : public ToolDir {};
} // namespace

TEST_F(MakeWordList, ThirtyPairsInOneCommandTheSameFileFromTheSameSeed) {
    Write("words.csv", ThirtyPairs());
    ToolRun r = Make("words.csv", "W.TST", {"--word-list"});
    ASSERT_EQ(r.status, 0) << r.err;
    // Compared whole, so a successful run must say this and nothing more on its error output,
    // where the note about the skipped heading goes too.
    EXPECT_EQ(r.err,
              "keldrix-tool: wrote " + Path("W.TST") + ": 30 questions (the header row skipped)\n");
    // The file is read back and put through the same check as the tests built in memory, so the
    // writing by the program is covered as well.
    ExpectBalanced(Read("W.TST"));
    ToolRun check = Tool({"check", Path("W.TST")});
    EXPECT_EQ(check.status, 0);
    EXPECT_EQ(check.out, Path("W.TST") + ": ok, 30 questions\n");

    ASSERT_EQ(Make("words.csv", "AGAIN.TST", {"--word-list"}).status, 0);
    EXPECT_EQ(Read("AGAIN.TST"), Read("W.TST"));
    ASSERT_EQ(Make("words.csv", "SEED7.TST", {"--word-list", "--seed", "7"}).status, 0);
    // The second spelling of the option, with an equals sign, has to give the same file as the one
    // with a separate value.
    ASSERT_EQ(Make("words.csv", "SEED7B.TST", {"--word-list", "--seed=7"}).status, 0);
    EXPECT_NE(Read("SEED7.TST"), Read("W.TST"));
    EXPECT_EQ(Read("SEED7B.TST"), Read("SEED7.TST"));
}

TEST_F(MakeWordList, TwoColumnsWithoutTheOptionAreNamedAsAWordList) {
    Write("words.csv", "chat,cat\nchien,dog\nporte,door\nmur,wall\n");
    ToolRun r = Make("words.csv", "W.TST");
    // Status 1 is for input that cannot be used; wrong options give 2, as the next test shows. The
    // hint is searched for rather than compared whole, so other messages may stand beside it.
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("keldrix-tool: " + Path("words.csv") +
                         " has two columns a row: if it is a list of words and their meanings, "
                         "add --word-list\n"),
              std::string::npos)
        << r.err;
}

TEST_F(MakeWordList, WrongCalls) {
    Write("words.csv", "chat,cat\nchien,dog\nporte,door\nmur,wall\n");
    // A seed of -1 must be taken as the value of --seed and refused, not read as another option.
    // The one of twenty nines is above the largest 64-bit number, about 1.8 times 10 to the 19th,
    // and must be refused rather than wrapped or cut.
    struct {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {{"--reverse"}, "--reverse is for --word-list"},
        {{"--ask", "%s?"}, "--ask is for --word-list"},
        {{"--word-list", "--seed", "-1"}, "--seed takes a whole number, 0 or more"},
        {{"--word-list", "--seed", "1a"}, "--seed takes a whole number, 0 or more"},
        {{"--word-list", "--seed", "99999999999999999999"},
         "--seed takes a whole number, 0 or more"},
        {{"--word-list", "--ask", "Translate"},
         "--ask: the question needs %s once, where the word goes: \"What does %s mean?\""},
        {{"--word-list", "--csv"}, "--csv and --word-list exclude each other"},
        {{"--gift", "--aiken"}, "--aiken and --gift exclude each other"},
        {{"--encoding", "utf-7"}, "--encoding takes cp1252 (Windows-1252) or latin1 (ISO-8859-1)"},
    };
    for (const auto& c : cases) {
        ToolRun r = Make("words.csv", "W.TST", c.args);
        EXPECT_EQ(r.status, 2) << c.message;
        // Only the first line of the error output is compared. If there is no line break, find
        // gives npos and substr takes the whole text.
        EXPECT_EQ(r.err.substr(0, r.err.find('\n')), "keldrix-tool make: " + c.message);
    }
    // The list is the only file in the folder, so none of the refused calls left a W.TST behind,
    // not even an empty one.
    EXPECT_EQ(Names(), std::vector<std::string>{"words.csv"});
}

// The word-list options as make passes them on: each changes the test written.
TEST_F(MakeWordList, OptionsReachTheTestWritten) {
    // Each row can be split at the comma or at the semicolon, so the word "chat, le" comes out
    // whole only if --separator reached the reading of the list.
    Write("words.csv",
          "chat, le;the cat\nchien, le;the dog\nporte, la;the door\nmur, le;the wall\n");
    ASSERT_EQ(Make("words.csv", "PLAIN.TST", {"--word-list", "--separator=;"}).status, 0);
    ToolRun shown = Tool({"show", Path("PLAIN.TST")});
    EXPECT_NE(shown.out.find("\"chat, le\""), std::string::npos) << shown.out;
    ASSERT_EQ(
        Make("words.csv", "REVERSE.TST", {"--word-list", "--separator=;", "--reverse"}).status, 0);
    shown = Tool({"show", Path("REVERSE.TST")});
    // The quotes belong to the wording of the question, so "the cat" within them shows that the
    // meaning is now what is asked.
    EXPECT_NE(shown.out.find("\"the cat\""), std::string::npos) << shown.out;
    EXPECT_NE(Read("REVERSE.TST"), Read("PLAIN.TST"));
    // Zero could easily be mistaken for a seed not given or not valid; the call has to succeed
    // with it.
    ASSERT_EQ(
        Make("words.csv", "SEED0.TST", {"--word-list", "--separator=;", "--seed", "0"}).status, 0)
        << "0 is a seed too";
    ASSERT_EQ(
        Make("words.csv", "ASK.TST", {"--word-list", "--separator=;", "--ask", "Say %s!"}).status,
        0);
    shown = Tool({"show", Path("ASK.TST")});
    EXPECT_NE(shown.out.find("Say chat, le!"), std::string::npos) << shown.out;

    // A row the list cannot take fails the command, named with its row; nothing is written.
    Write("bad.csv", "chat;cat\nchien;\nporte;door\nmur;wall\nlit;bed\n");
    // Row 2 has no meaning, while the other four rows are good and enough for a test. The failure
    // can therefore come only from that row, not from too few pairs.
    ToolRun r = Make("bad.csv", "BAD.TST", {"--word-list"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("row 2"), std::string::npos) << r.err;
    EXPECT_FALSE(std::filesystem::exists(Path("BAD.TST")));
}

// The characters made plain in a word list are counted, for the note make gives on them.
TEST(WordList, TheCharactersMadePlainAreCounted) {
    // The ellipsis after "door" is the one character in the list that needs a plain form. The list
    // is still accepted, and the one replacement gives exactly one note.
    WordTest t = MakeWordTest("chat,cat\nchien,dog\nporte,door…\nmur,wall\n", {});
    ASSERT_TRUE(t.problems.empty()) << t.problems[0];
    EXPECT_EQ(ktool::TypographyNotes(t.plain).size(), 1u);
}
