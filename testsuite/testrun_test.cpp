// The test run: the window, answers, the running score, the rating and the stored result.
#include <map>
#include <set>

#include "errors/errors.h"
#include "harness.h"
#include "quiz/quiz.h"
#include "screen/screen.h"
#include "shell/shell.h"

namespace {
class TestRun : public Headless {
  protected:
    void SetUp() override {
        Headless::SetUp();
        StartUpQuietly();
        WriteFile(ScoreLogName, "");
    }
    // A loaded test of n questions whose answer is always "1".
    void LoadQuestions(int n, const char* answer = "1") {
        for (int i = 1; i <= n; i++) {
            Tests.Entries[i] = TestEntry{};
            Tests.Entries[i].Question.Set(("Question " + std::to_string(i)).c_str());
            for (int j = 0; j < 4; j++)
                Tests.Entries[i].Choices[j].Set(("Choice " + std::to_string(j + 1)).c_str());
            Tests.Entries[i].Answer.Set(answer);
        }
        Tests.EntryCount = int16_t(n);
        Shell.TestLoaded = true;
        Dialog.TestName.Set("VOCAB");
    }
    // The student's name and Enter, then right answers "1" and wrong answers "2".
    static std::vector<uint16_t> Answers(int right, int of, const char* name = "Anna Lee") {
        std::vector<uint16_t> keys = TypeText(name) + std::vector<uint16_t>{13};
        for (int i = 0; i < of; i++) keys.push_back(i < right ? '1' : '2');
        return keys;
    }
    RunResult RunIt(std::vector<uint16_t> keys) {
        Script(std::move(keys));
        return Exec([] { RunTest(); });
    }
};
} // namespace

TEST_F(TestRun, PercentTexts) {
    struct {
        int right, asked;
        const char* text;
    } cases[] = {{0, 1, "  0.00"},   {1, 32, "  3.13"}, {2, 3, " 66.67"}, {1, 3, " 33.33"},
                 {3, 4, " 75.00"},   {5, 5, "100.00"},  {1, 8, " 12.50"}, {1, 16, "  6.25"},
                 {1, 200, "  0.50"}, {0, 0, "  0.00"}};
    for (auto c : cases)
        EXPECT_TRUE(PercentText(c.right, c.asked).Equals(c.text)) << c.right << "/" << c.asked;
}

TEST_F(TestRun, RatingTable) {
    struct {
        int right, of;
        const char* percent;
        const char* rating;
        bool warning;
    } cases[] = {
        {0, 1, "  0.00", " SHAMEFUL WORD WIMP!", true},
        {1, 32, "  3.13", " SHAMEFUL WORD WIMP!", true},
        {3, 5, " 60.00", " POOR WORD SCHOLAR.", true},
        {2, 3, " 66.67", " POOR WORD SCHOLAR.", true},
        {3, 4, " 75.00", " SO-SO WORD SCHOLAR.", true},
        {19, 25, " 76.00", " SO-SO WORD SCHOLAR.", false},
        {4, 5, " 80.00", " GOOD WORD SCHOLAR.", false},
        {9, 10, " 90.00", " WORD SCHOLAR.", false},
        {19, 20, " 95.00", " SUPER WORD SCHOLAR.", false},
        {5, 5, "100.00", " SUPER WORD SCHOLAR.", false},
        // Each band's top grade, with a fraction that would round up into the next band.
        {18, 19, " 94.74", " WORD SCHOLAR.", false},
        {43, 48, " 89.58", " GOOD WORD SCHOLAR.", false},
        {35, 44, " 79.55", " SO-SO WORD SCHOLAR.", false},
        {7, 10, " 70.00", " SO-SO WORD SCHOLAR.", true},
        {16, 23, " 69.57", " POOR WORD SCHOLAR.", true},
        {25, 42, " 59.52", " SHAMEFUL WORD WIMP!", true},
        {31, 41, " 75.61", " SO-SO WORD SCHOLAR.", true},
    };
    for (auto& c : cases) {
        SetUp();
        LoadQuestions(c.of);
        static std::string rating, percent, ratingAtWarning, cleared, lead;
        static std::vector<uint8_t> leadAttrs;
        static uint8_t ratingAttr;
        static bool warned;
        warned = false;
        ratingAtWarning.clear();
        pc.onKey = [](size_t) {
            if (Errors.LastError == 180) {
                warned = true;
                ratingAtWarning = TextAt(42, 10, 20);
            }
        };
        pc.onDelay = [](uint16_t ms) {
            if (ms != 2000) return;
            rating = TextAt(42, 10, 20);
            ratingAttr = AttrAt(42, 10);
            lead = TextAt(11, 10, 31);
            leadAttrs = AttrsAt(12, 10, 29);
            percent = TextAt(60, 7, 6);
            cleared.clear();
            for (int row : {8, 9, 11, 12, 13, 14, 15}) cleared += TextAt(2, row, 76);
        };
        std::vector<uint16_t> keys = Answers(c.right, c.of);
        if (c.warning) keys.push_back(27);
        auto before = PageCopy();
        RunResult r = RunIt(keys);
        EXPECT_EQ(PageCopy(), before) << "the window closed " << c.right << "/" << c.of;
        EXPECT_EQ(lead, " This score qualifies you as a ") << c.right << "/" << c.of;
        EXPECT_EQ(leadAttrs, Repeated(29, Scheme.NormalAttr)) << c.right << "/" << c.of;
        EXPECT_TRUE(r.returned) << c.right << "/" << c.of;
        std::string want = c.rating;
        want.resize(20, ' ');
        EXPECT_EQ(rating, want) << c.right << "/" << c.of;
        EXPECT_EQ(ratingAttr, 0x3E) << c.right << "/" << c.of;
        EXPECT_EQ(percent, c.percent) << c.right << "/" << c.of;
        EXPECT_EQ(warned, c.warning) << c.right << "/" << c.of;
        // The question and its choices are gone from under the rating.
        EXPECT_EQ(cleared, std::string(7 * 76, ' ')) << c.right << "/" << c.of;
        // After the last verdict: the warning (over the rating already drawn) with its
        // Buzz, 75 ms, Buzz and the message's beep; then the rating's 2000 ms.
        using E = SoundEvent;
        const std::vector<E> buzz = {
            {E::Tone, 440}, {E::Wait, 120}, {E::Tone, 350}, {E::Wait, 120}, {E::Off, 0}};
        std::vector<E> tail;
        if (c.warning) {
            EXPECT_EQ(ratingAtWarning, want) << c.right << "/" << c.of;
            tail = buzz;
            tail.push_back({E::Wait, 75});
            tail.insert(tail.end(), buzz.begin(), buzz.end());
            tail.insert(tail.end(), {{E::Tone, 440}, {E::Wait, 125}, {E::Off, 0}});
        }
        tail.push_back({E::Wait, 2000});
        auto lastVerdict = std::find(pc.sounds.rbegin(), pc.sounds.rend(), E{E::Wait, 500});
        ASSERT_NE(lastVerdict, pc.sounds.rend());
        EXPECT_EQ(std::vector<E>(lastVerdict.base(), pc.sounds.end()), tail)
            << c.right << "/" << c.of;
        std::string log = ReadFile(ScoreLogName);
        ASSERT_EQ(log.size(), 62u);
        EXPECT_EQ(log.substr(56, 6), c.percent);
    }
}

TEST_F(TestRun, WindowBeforeTheFirstAnswer) {
    LoadQuestions(3);
    RunIt(Answers(0, 0, "Maximilian-Alexander-Johnson Smith"));
    EXPECT_EQ(TextAt(4, 6, 25), "Maximilian-Alexander-John");
    EXPECT_EQ(TextAt(29, 6, 24), ", your score thus far is");
    EXPECT_EQ(AttrsAt(4, 6, 49), Repeated(49, Scheme.NormalAttr));
    EXPECT_EQ(AttrsAt(4, 7, 4), Repeated(4, Scheme.EmphAttr));
    EXPECT_EQ(AttrsAt(10, 7, 12), Repeated(12, Scheme.NormalAttr));
    EXPECT_EQ(AttrsAt(23, 7, 4), Repeated(4, Scheme.EmphAttr));
    EXPECT_EQ(AttrsAt(50, 7, 8), Repeated(8, Scheme.NormalAttr));
    EXPECT_EQ(TextAt(4, 7, 4), "   0");
    EXPECT_EQ(TextAt(10, 7, 12), "right out of");
    EXPECT_EQ(TextAt(23, 7, 4), "   0");
    EXPECT_EQ(TextAt(50, 7, 8), "% SCORE:");
    EXPECT_EQ(TextAt(60, 7, 6), "  0.00");
    EXPECT_EQ(AttrsAt(60, 7, 6), Repeated(6, Scheme.EmphAttr));
    EXPECT_EQ(TextAt(3, 9, 10).substr(0, 9), "Question ");
    EXPECT_EQ(AttrAt(3, 9), 0x0B);
    for (int j = 1; j <= 4; j++) {
        EXPECT_EQ(TextAt(8, 10 + j, 3), std::to_string(j) + ". ");
        EXPECT_EQ(AttrsAt(8, 10 + j, 3), Repeated(3, Scheme.NormalAttr));
        EXPECT_EQ(TextAt(11, 10 + j, 8), "Choice " + std::to_string(j));
        EXPECT_EQ(AttrsAt(11, 10 + j, 8), Repeated(8, 0x0B00));
    }
    EXPECT_EQ(TextAt(8, 16, 18), "Correct answer is?");
    EXPECT_EQ(AttrsAt(8, 16, 18), Repeated(18, Scheme.NormalAttr));
}

TEST_F(TestRun, VerdictsAndRunningScore) {
    LoadQuestions(2);
    static std::string verdict;
    static uint8_t verdictAttr;
    pc.onDelay = [](uint16_t ms) {
        if (ms == 500) {
            verdict = TextAt(25, 17, 12);
            verdictAttr = AttrAt(25, 17);
        }
    };
    RunIt(Answers(1, 1));
    EXPECT_EQ(verdict, "  CORRECT!  ");
    EXPECT_EQ(verdictAttr, 0x74);
    EXPECT_EQ(TextAt(25, 17, 12), std::string(12, ' '));
    EXPECT_EQ(AttrsAt(25, 17, 12), Repeated(12, Scheme.NormalAttr));
    for (const SoundEvent& e : pc.sounds) EXPECT_NE(e.kind, SoundEvent::Tone); // no buzz
    EXPECT_EQ(TextAt(4, 7, 4), "   1");
    EXPECT_EQ(TextAt(23, 7, 4), "   1");
    EXPECT_EQ(TextAt(60, 7, 6), "100.00");
    SetUp();
    LoadQuestions(1);
    RunIt(Answers(0, 1));
    EXPECT_EQ(verdict, "   WRONG!   ");
    EXPECT_EQ(verdictAttr, 0x74);
    using E = SoundEvent;
    std::vector<E> buzz = {
        {E::Tone, 440}, {E::Wait, 120}, {E::Tone, 350}, {E::Wait, 120}, {E::Off, 0}};
    // Buzz, verdict, Buzz, 500 ms: the first sounds after the answer.
    auto s = pc.sounds;
    auto it = std::search(s.begin(), s.end(), buzz.begin(), buzz.end());
    ASSERT_NE(it, s.end());
    EXPECT_TRUE(std::equal(buzz.begin(), buzz.end(), it + 5));
    EXPECT_EQ(*(it + 10), (E{E::Wait, 500}));
}

TEST_F(TestRun, KeysThatAreNoAnswerChangeNothing) {
    LoadQuestions(1);
    RunIt(Answers(0, 0));
    auto page = PageCopy();
    SetUp();
    LoadQuestions(1);
    RunIt(Answers(0, 0) + std::vector<uint16_t>{13, 'a', '0', '5', Key::F1, Key::Up});
    EXPECT_EQ(PageCopy(), page);
}

TEST_F(TestRun, EscInTheNameBoxAndDuringAQuestion) {
    LoadQuestions(2);
    RunResult r = RunIt(std::vector<uint16_t>{'x', 27});
    EXPECT_TRUE(r.keysRanOut);
    EXPECT_EQ(TextAt(12, 11, 23), "Type in your full name:");
    EXPECT_EQ(TextAt(12, 12, 3), "   "); // offered again, empty
    SetUp();
    LoadQuestions(2);
    auto before = PageCopy();
    r = RunIt(Answers(1, 1) + std::vector<uint16_t>{27});
    EXPECT_TRUE(r.returned);
    EXPECT_EQ(PageCopy(), before);
    EXPECT_EQ(ReadFile(ScoreLogName), "");
}

TEST_F(TestRun, EmptyOrOddAnswersAlwaysCountAsWrong) {
    for (const char* answer : {"", "7", "a"}) {
        SetUp();
        LoadQuestions(1, answer);
        RunIt(Answers(0, 0) + std::vector<uint16_t>{'1', 27});
        EXPECT_EQ(ReadFile(ScoreLogName).substr(56), "  0.00") << answer;
    }
}

TEST_F(TestRun, WithoutATestOnlyTheMessageShows) {
    auto before = PageCopy();
    static std::string name;
    pc.onKey = [](size_t) { name = TextAt(12, 11, 23); };
    RunResult r = RunIt({27});
    EXPECT_TRUE(r.returned);
    EXPECT_EQ(Errors.LastError, 105);
    EXPECT_NE(name, "Type in your full name:");
    EXPECT_EQ(PageCopy(), before);
}

// A test with no questions rates and stores nothing.
TEST_F(TestRun, NoQuestionsStoreNothing) {
    LoadQuestions(0);
    RunResult r = RunIt(Answers(0, 0));
    EXPECT_TRUE(r.returned);
    EXPECT_EQ(ReadFile(ScoreLogName), "");
    EXPECT_NE(Errors.LastError, 180);
}

// Every run shuffles anew from the time of day it starts at: runs started at other moments
// of the day, each on a freshly started program, do not all ask in one order.
TEST_F(TestRun, EachRunIsShuffledFromTheTimeItStarts) {
    std::set<std::vector<int>> orders;
    for (int minute = 0; minute < 6; minute++) {
        PowerOnMachine();
        pc.SetClock(2026, 12, 22, 10, minute, 17);
        LoadQuestions(10);
        ShuffleOrder();
        orders.insert(std::vector<int>(Quiz.AskOrder + 1, Quiz.AskOrder + 11));
    }
    EXPECT_GT(orders.size(), 1u);
    // Two runs of one program at the same moment of another day ask in the same order: the
    // order comes from the time alone, not from what ran before.
    PowerOnMachine();
    pc.SetClock(2026, 12, 22, 10, 0, 17);
    LoadQuestions(10);
    ShuffleOrder();
    std::vector<int> first(Quiz.AskOrder + 1, Quiz.AskOrder + 11);
    ShuffleOrder();
    pc.SetClock(2026, 12, 23, 10, 0, 17);
    ShuffleOrder();
    EXPECT_EQ(std::vector<int>(Quiz.AskOrder + 1, Quiz.AskOrder + 11), first);
}

TEST_F(TestRun, ShuffleIsAlwaysAPermutationAndEvenlySpread) {
    LoadQuestions(4);
    std::map<std::vector<int>, int> seen;
    const int runs = 24000;
    for (int n = 0; n < runs; n++) {
        pc.elapsedMs += 10; // a new time of day seeds every shuffle
        ShuffleOrder();
        std::vector<int> order(Quiz.AskOrder + 1, Quiz.AskOrder + 5);
        std::vector<int> sorted = order;
        std::sort(sorted.begin(), sorted.end());
        ASSERT_EQ(sorted, (std::vector<int>{1, 2, 3, 4}));
        seen[order]++;
    }
    EXPECT_EQ(seen.size(), 24u);
    double chi = 0;
    for (auto& [order, count] : seen) chi += (count - 1000.0) * (count - 1000.0) / 1000.0;
    EXPECT_LT(chi, 60.0); // 23 degrees of freedom: far beyond the 0.1% point of 49.7
    LoadQuestions(50);
    ShuffleOrder();
    std::vector<int> big(Quiz.AskOrder + 1, Quiz.AskOrder + 51);
    std::sort(big.begin(), big.end());
    for (int i = 0; i < 50; i++) EXPECT_EQ(big[size_t(i)], i + 1);
}

// One whole test from the menu: Open, a name, every answer, the rating, and the record.
TEST_F(TestRun, WholeTestFromTheMenu) {
    std::string bytes;
    for (int i = 1; i <= 4; i++) {
        std::string choices[4] = {"cat", "dog", "cow", "hen"};
        bytes += EntryBytes("Animal " + std::to_string(i) + "?", choices, std::to_string(i));
    }
    WriteFile("ANIMALS.TST", bytes);
    WriteFile(ScoreLogName, std::string(62, 'p'));
    // Answer "1" to every question: exactly one of the four is right.
    std::vector<uint16_t> keys = {'o', 13};
    keys = keys + TypeText("animals") + std::vector<uint16_t>{13};
    keys = keys + std::vector<uint16_t>{'t', 13} + TypeText("Zoe Kim") + std::vector<uint16_t>{13};
    keys = keys + std::vector<uint16_t>{'1', '1', '1', '1', 27};
    keys = keys + std::vector<uint16_t>{Key::Left, 13, 13};
    Script(keys);
    RunResult r = RunProgram();
    EXPECT_EQ(r.exitCode, 0);
    std::string want = std::string(1, char(40)) + "Zoe Kim" + std::string(33, ' ') + char(7) +
                       "ANIMALS" + '\0' + char(4) + "TST*" + char(6) + " 25.00";
    ASSERT_EQ(want.size(), 62u);
    EXPECT_EQ(ReadFile(ScoreLogName), std::string(62, 'p') + want);
}

static HeadlessBackend* pc_;

// The name box: its frame and texts, the field at (12, 12), and the characters it takes:
// codes 32 to 122, not the control codes below nor "{", "|", "}" and "~".
TEST_F(TestRun, NameBoxLayoutAndAcceptedCharacters) {
    LoadQuestions(1);
    static std::vector<uint8_t> box;
    pc.onKey = [](size_t i) {
        if (i != 9) return; // the Enter that ends the name
        box = PageCopy();
        pc_->elapsedMs += 60 * 60 * 1000;
    };
    pc_ = &pc;
    RunIt({' ', 'A', '!', 'z', '{', '|', '}', '~', 31, 13, '1'});
    EXPECT_EQ(TextAt(14, 25, 6), " 3:05P"); // the clock as the box closed
    std::copy(box.begin(), box.end(), Pc.page);
    EXPECT_EQ(CharAt(10, 8), 201);
    EXPECT_EQ(CharAt(69, 8), 187);
    EXPECT_EQ(CharAt(10, 14), 200);
    EXPECT_EQ(CharAt(69, 14), 188);
    EXPECT_EQ(TextAt(12, 9, 36), "Press ENTER or RETURN when finished.");
    EXPECT_EQ(AttrsAt(12, 9, 36), Repeated(36, Scheme.NormalAttr));
    EXPECT_EQ(TextAt(12, 11, 23), "Type in your full name:");
    EXPECT_EQ(AttrsAt(12, 11, 23), Repeated(23, Scheme.NormalAttr));
    EXPECT_EQ(TextAt(11, 12, 42), std::string("  A!z").append(37, ' '));
    EXPECT_EQ(AttrsAt(12, 12, 40), Repeated(40, Scheme.EmphAttr));
    EXPECT_EQ(AttrAt(11, 12), Scheme.NormalAttr >> 8);
    EXPECT_EQ(AttrAt(52, 12), Scheme.NormalAttr >> 8);
    EXPECT_EQ(ReadFile(ScoreLogName).substr(0, 41),
              char(40) + std::string(" A!z") + std::string(36, ' '));
}

// The record of a real run is the whole of the result in memory: a shorter test name after
// a longer one in the same program run keeps the longer one's last characters behind it.
TEST_F(TestRun, ShorterTestNameKeepsTheEarlierNamesTailInTheRecord) {
    LoadQuestions(1);
    Dialog.TestName.Set("LONGNAME");
    RunIt(Answers(1, 1));
    Dialog.TestName.Set("VOCAB");
    RunIt(Answers(1, 1, "Bo"));
    std::string log = ReadFile(ScoreLogName);
    ASSERT_EQ(log.size(), 124u);
    EXPECT_EQ(log.substr(41, 9), char(8) + std::string("LONGNAME"));
    EXPECT_EQ(log.substr(62, 41), char(40) + std::string("Bo") + std::string(38, ' '));
    EXPECT_EQ(log.substr(62 + 41, 9), char(5) + std::string("VOCABAME"));
    EXPECT_EQ(log.substr(62 + 50, 12), char(4) + std::string("TST*") + char(6) + "100.00");
}
