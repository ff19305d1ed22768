// GIFT: multiple-choice questions read with their comments, titles and escapes, every other
// kind of question refused with its line, and tests written as GIFT read back the same.
#include <gtest/gtest.h>

#include "gift.h"
#include "testfile.h"
#include "tool_helpers.h"

namespace {

// Runs GIFT text through the reader and checks what comes out: the drafts, the problem messages,
// or the finished bytes of a test file. A source's drafts, problems and question count go on to
// BuildEntries, which adds its own problems behind the reader's. Made takes a source through that
// step to bytes, so that a CSV source and a GIFT source can be compared whole, and fails the
// running test if a problem turns up on the way. The last tests take the same path through the
// tool's make and show commands, with files in a temporary folder.
std::string Made(const ktool::Source& src) {
    std::vector<std::string> problems = src.problems;
    std::vector<TestEntry> entries = ktool::BuildEntries(src.drafts, problems, src.questions);
    EXPECT_TRUE(problems.empty()) << problems[0];
    return ktool::TestFileBytes(entries);
}

} // namespace

TEST(Gift, MultipleChoiceWithCommentsTitlesAndEscapes) {
    std::string gift = "// exported from a course\n"
                       "$CATEGORY: $course$/Vocabulary\n"
                       "\n"
                       "::Q1:: What is \\{ \\} 2\\=2? {=yes ~no ~maybe ~a\\~b}\n"
                       "\n"
                       "::Q2::[plain]Which one\n"
                       "// a comment inside\n"
                       "is red\\: the colour? {\n"
                       "  ~blue\n"
                       "  ~green\n"
                       "  =red \\# 1\n"
                       "  ~back\\\\slash\n"
                       "}\n"
                       "\n"
                       "[html]No markup at all {~1 ~%0%2 ~3 =%100%4}\n"
                       "\n"
                       "::::An empty title {~% 5% off ~b =c ~d}\n";
    ktool::Source src = ktool::ReadGiftSource(gift);
    ASSERT_TRUE(src.problems.empty()) << src.problems[0];
    // Four questions give four drafts; the comment and the $CATEGORY line give none.
    ASSERT_EQ(src.drafts.size(), 4u);
    // In a draft, fields[0] is the question and fields[1] to fields[4] are the choices in source
    // order; answer is the number of the right choice, counted from 1. Here = stands before the
    // first choice, so the answer is 1, and the escaped ~ in the last choice does not start a
    // fifth.
    const auto& a = src.drafts[0];
    EXPECT_EQ(a.place, "line 4");
    EXPECT_EQ(a.fields[0].text, "What is { } 2=2?");
    EXPECT_EQ(a.fields[4].text, "a~b");
    EXPECT_EQ(a.answer, 1);
    // The question runs over three lines: the comment between them is dropped and the rest is
    // joined with one space. Each choice keeps the place of its own line, not that of the
    // question.
    const auto& b = src.drafts[1];
    EXPECT_EQ(b.fields[0].text, "Which one is red: the colour?");
    EXPECT_EQ(b.fields[3].text, "red # 1");
    EXPECT_EQ(b.fields[3].place, "line 11");
    EXPECT_EQ(b.fields[4].text, "back\\slash");
    EXPECT_EQ(b.answer, 3);
    // Weights that say no more than the marks do are accepted and taken off the text: %0% on a
    // wrong choice, %100% on the right one. "% 5% off" has a space after its first percent sign,
    // so it is no weight and stays whole.
    EXPECT_EQ(src.drafts[2].answer, 4);
    EXPECT_EQ(src.drafts[2].fields[2].text, "2");
    EXPECT_EQ(src.drafts[2].fields[4].text, "4");
    EXPECT_EQ(src.drafts[3].fields[0].text, "An empty title");
    EXPECT_EQ(src.drafts[3].fields[1].text, "% 5% off");
    // The answers right after their {, as a file written by hand has them.
    EXPECT_EQ(ktool::GuessFormat("Q {=a ~b ~c ~d}\n"), ktool::SourceFormat::Gift);
}

TEST(Gift, EveryOtherKindOfQuestionIsRefusedWithItsLine) {
    // The tail shared by the messages that refuse a kind of question; faults inside a
    // multiple-choice question have messages of their own without it.
    const std::string only = "; a test holds multiple-choice questions only, {=right ~wrong "
                             "~wrong ~wrong}";
    struct {
        std::string gift;
        std::string problem;
    } cases[] = {
        {"Q {=a ~b ~c ~d}\n\nThe sun is hot {T}", "line 3: a true/false question" + only},
        {"Q {FALSE}", "line 1: a true/false question" + only},
        {"Q {=two =2}", "line 1: a short-answer question (only = answers)" + only},
        {"Q {\n=a -> 1\n=b -> 2\n}", "line 1: a matching question (->)" + only},
        {"Q {#3.14:0.01}", "line 1: a numerical question ({#...})" + only},
        {"Write an essay {}", "line 1: an essay question ({} with nothing inside)" + only},
        {"Just a text to read", "line 1: a description (no answers { })" + only},
        {"Gandhi was born in {=1869 ~1870 ~1871 ~1872} in India",
         "line 1: text after the answers { } (a missing-word question)" + only},
        {"\n\nQ {=a ~b ~c}", "line 3: 3 choices, 1 of them right (=); a question has four, one "
                             "right"},
        {"Q {=a =b ~c ~d}", "line 1: 4 choices, 2 of them right (=); a question has four, one "
                            "right"},
        {"Q {\n=a\n~%50%b\n~c\n~d\n}", "line 3: a weight (%50%) on a choice; a test has one "
                                       "right choice and three wrong"},
        {"Q {=%-100%a ~b ~c ~d}", "line 1: a weight (%-100%) on a choice; a test has one right "
                                  "choice and three wrong"},
        {"Q {=a#well done ~b ~c ~d}", "line 1: feedback (#...); a test shows none, remove it"},
        {"Gandhi was born in {=1869 ~1870 ~1871 ~1872}.",
         "line 1: text after the answers { } (a missing-word question)" + only},
        {"\n::Only a title::", "line 2: a description (no answers { })" + only},
        {"Q {=a ~b ~c ~d", "line 1: the answers' { has no }"},
        {"::Title Q {=a ~b ~c ~d}", "line 1: the title ::...:: has no end"},
        {"[html]<p>Q</p> {=a ~b ~c ~d}",
         "line 1: [html] text with markup (<); a test holds plain text only"},
        {"Q {a =b ~c ~d}", "line 1: the answers start with text; each choice starts with = "
                           "(right) or ~ (wrong)"},
    };
    for (const auto& c : cases) {
        ktool::Source src = ktool::ReadGiftSource(c.gift);
        // Exactly one problem for each source: a refused question must not bring further messages,
        // and an accepted one before it must bring none. ASSERT also keeps problems[0] below from
        // being read when there is none.
        ASSERT_EQ(src.problems.size(), 1u) << c.gift;
        EXPECT_EQ(src.problems[0], c.problem) << c.gift;
    }
}

TEST(Gift, ATestWrittenAsGiftReadsBackTheSame) {
    // Every character GIFT marks up, a text that starts like a format tag, a weight-like
    // percent, every position of the right choice.
    std::string csv = "question,1,2,3,4,answer\n"
                      "\"Is {this} a=b, ~c or #d: \\\\?\",yes,no,:: title,~tilde,1\n"
                      "[html] a tag?,%50% off,50%,a//b,// c,2\n"
                      "Grüße,é,ß,½,¿,3\n"
                      "Plain,a,b,c,d,4\n"
                      "// not a comment,a,b,c,d,1\n"
                      "$CATEGORY: not one either,a,b,c,d,1\n"
                      "Arrows,a -> b,c,d,e,1\n"
                      "Percent,%% sure,b,c,d,1\n";
    // The CSV reader sets the reference, since these characters mean nothing to it outside its
    // quotes. Read as bare GIFT, the // row would be a comment and the $CATEGORY row would give no
    // question, so the round trip would lose them.
    ktool::Source csvSource = ktool::ReadCsvSource(csv, ',');
    std::string bytes = Made(csvSource);
    // The writer gets the entries as read back from the file's bytes, as when a stored test is
    // shown.
    std::vector<TestEntry> entries = ktool::CheckTestFile(bytes).entries;
    std::string gift = ktool::TestAsGift(entries);
    EXPECT_EQ(ktool::GuessFormat(gift), ktool::SourceFormat::Gift);
    EXPECT_EQ(Made(ktool::ReadGiftSource(gift)), bytes) << gift;
    // A percent that no weight is left as it stands.
    EXPECT_NE(gift.find("\n=%% sure\n"), std::string::npos) << gift;
}

// The questions of a source are all counted, those refused too: the message on the first one
// a test cannot hold says of how many.
TEST(Gift, TheRefusedQuestionsAreCountedWithTheRest) {
    std::string gift;
    for (int i = 0; i < 51; i++) gift += "Q {=a ~b ~c ~d}\n\n";
    gift += "The sun is hot {T}\n";
    ktool::Source src = ktool::ReadGiftSource(gift);
    std::vector<std::string> problems = src.problems;
    ktool::BuildEntries(src.drafts, problems, src.questions);
    // The reader's refusal of the true/false question comes first, then the message of
    // BuildEntries about the limit.
    ASSERT_EQ(problems.size(), 2u);
    EXPECT_EQ(problems[1], "line 101: question 51 of 52; a test holds at most 50 questions");
}

namespace {
// A fixture of its own, because GoogleTest does not let TEST and TEST_F share one suite name.
class MakeGift : public ToolDir {};
} // namespace

TEST_F(MakeGift, ShowGiftThenMakeGivesTheSameBytes) {
    Write("t.csv", "question,1,2,3,4,answer\n"
                   "\"What is {2=2}: yes, ~no or #?\",yes,no,:: title,~x,1\n"
                   "[html] Grüße?,%50% off,é,½,¿,2\n"
                   "Plain,a,b,c,d,4\n");
    ASSERT_EQ(Make("t.csv", "T.TST").status, 0);
    ToolRun gift = Tool({"show", Path("T.TST"), "--gift"});
    ASSERT_EQ(gift.status, 0) << gift.err;
    // Only the first question is compared, up to the first } that ends a line; the escaped } in
    // its text is followed by a backslash and does not match.
    EXPECT_EQ(gift.out.substr(0, gift.out.find("}\n") + 2),
              "What is \\{2\\=2\\}\\: yes, \\~no or \\#? {\n=yes\n~no\n~\\:\\: title\n~\\~x\n}\n");
    Write("t.gift", gift.out);
    ToolRun back = Make("t.gift", "BACK.TST");
    ASSERT_EQ(back.status, 0) << back.err;
    EXPECT_EQ(Read("BACK.TST"), Read("T.TST"));
    // Named otherwise, the text is still found to be GIFT.
    Write("t.txt", gift.out);
    ASSERT_EQ(Make("t.txt", "TXT.TST").status, 0);
    EXPECT_EQ(Read("TXT.TST"), Read("T.TST"));
}

TEST_F(MakeGift, AQuestionOfAnotherTypeIsRefusedWithItsLine) {
    Write("quiz.gift", "// unit 1\n"
                       "::a:: Q1 {=a ~b ~c ~d}\n"
                       "\n"
                       "::b:: The sun is a star. {TRUE}\n");
    ToolRun r = Make("quiz.gift", "QUIZ.TST");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, Path("quiz.gift") +
                         ": line 4: a true/false question; a test holds multiple-choice "
                         "questions only, {=right ~wrong ~wrong ~wrong}\n" +
                         "keldrix-tool: 1 problem in " + Path("quiz.gift") + "; " +
                         Path("QUIZ.TST") + " not written\n");
    // Neither the test file nor a temporary one is left in the folder.
    EXPECT_EQ(Names(), std::vector<std::string>{"quiz.gift"});
}
