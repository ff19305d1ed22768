// The test run: the student's name, every question in a shuffled order, the running score,
// the rating, and the result for the score log.
#include <cstdio>

#include "errors/errors.h"
#include "quiz/quiz.h"
#include "screen/screen.h"
#include "shell/shell.h"

// Takes one student through the loaded test, from the name to the stored result. RunTest shuffles
// Quiz.AskOrder, asks for the name, then for each entry draws it, waits for a key, shows the
// verdict and redraws the running score; at the end it shows a rating and AppendScore stores
// Log.ScoreRec. Both boxes save what they cover in the one store behind OpenBox, so the name box
// is closed before the test window opens. Esc at a question ends the run with no result stored.
QuizData Quiz;

constexpr uint16_t QuestionAttr = 0x0B00, VerdictAttr = 0x7400, RatingAttr = 0x3E00;

struct RatingBand {
    int lowest;
    const char* phrase;
};
// RatingFor takes the first band whose lowest is reached, so the bands must run from high to low
// and the last must start at 0: 85 fails 95 and 90 and stops at 80.
static const RatingBand Ratings[] = {
    {95, " SUPER WORD SCHOLAR."}, {90, " WORD SCHOLAR."},      {80, " GOOD WORD SCHOLAR."},
    {70, " SO-SO WORD SCHOLAR."}, {60, " POOR WORD SCHOLAR."}, {0, " SHAMEFUL WORD WIMP!"},
};

// The seed is the time of day in hundredths of a second: 00:01:02.03 gives 6203. AskOrder then
// starts as 1 to EntryCount and is changed by swaps alone, so each entry stays in it exactly once.
void ShuffleOrder() {
    DosTime t = DosGetTime();
    SeedRandom(uint32_t(((t.hour * 60 + t.minute) * 60 + t.second) * 100 + t.hundredths));
    for (int16_t i = 1; i <= Tests.EntryCount; i++) Quiz.AskOrder[i] = i;
    for (int n = Tests.EntryCount; n >= 2; n--) {
        int r = RandomBelow(uint16_t(n)) + 1;
        int16_t swap = Quiz.AskOrder[n];
        Quiz.AskOrder[n] = Quiz.AskOrder[r];
        Quiz.AskOrder[r] = swap;
    }
}

// 6667 hundredths print as 66.67 behind one blank, and 10000 as 100.00; % 1000 holds the whole
// part to three digits, so the text stays at 6 characters.
CountedStr<6> PercentText(int right, int asked) {
    long hundredths = PercentHundredths(right, asked);
    char text[16];
    std::snprintf(text, sizeof text, "%3ld.%02ld", hundredths / 100 % 1000, hundredths % 100);
    CountedStr<6> r{};
    r.Set(text);
    return r;
}

// The fixed width lets a new count cover the old one on the screen; from 10000 on only the last
// four digits are kept.
static CountedStr<4> Count4(int n) {
    char text[8];
    std::snprintf(text, sizeof text, "%4d", n % 10000);
    CountedStr<4> r{};
    r.Set(text);
    return r;
}

void AskName() {
    OpenBox(10, 8, 60, 7);
    Video.CellAttr = Scheme.NormalAttr;
    GotoCell(12, 9);
    PutText("Press ENTER or RETURN when finished.");
    GotoCell(12, 11);
    PutText("Type in your full name:");
    Video.CellAttr = Scheme.EmphAttr;
    Editor.InputChars = CharSet{};
    Editor.InputChars.AddRange(32, 122);
    // The check comes before the padding, since a name padded to 40 characters could no longer be
    // empty. Esc makes EditLine return EscText(), which asks again just as an empty name does.
    do {
        Quiz.StudentName.Set(EditLine(12, 12, 40, CountedStr<76>{}, false));
    } while (Quiz.StudentName.Length() == 0 || Quiz.StudentName.Equals(EscText()));
    Quiz.StudentName.Set(PadRight(Quiz.StudentName, 40));
    CloseBox(10, 8, 60, 7);
    ShowClock();
}

static void ShowScore(int right, int asked, const CountedStr<6>& percent) {
    Video.CellAttr = Scheme.EmphAttr;
    GotoCell(4, 7);
    PutText(Count4(right));
    GotoCell(23, 7);
    PutText(Count4(asked));
    GotoCell(60, 7);
    PutText(percent);
}

static void DrawWindow(const CountedStr<40>& firstName, const CountedStr<6>& percent) {
    OpenBox(1, 5, 78, 15);
    Video.CellAttr = Scheme.NormalAttr;
    GotoCell(4, 6);
    PutText(firstName);
    GotoCell(int16_t(4 + firstName.Length()), 6);
    PutText(", your score thus far is");
    ShowScore(0, 0, percent);
    Video.CellAttr = Scheme.NormalAttr;
    GotoCell(10, 7);
    PutText("right out of");
    GotoCell(50, 7);
    PutText("% SCORE:");
    for (int16_t j = 1; j <= 4; j++) {
        char label[3] = {char('0' + j), '.', 0};
        GotoCell(8, int16_t(10 + j));
        PutText(label);
    }
    GotoCell(8, 16);
    PutText("Correct answer is?");
}

static void ShowEntry(const TestEntry& entry) {
    Video.CellAttr = QuestionAttr;
    GotoCell(3, 9);
    PutText(entry.Question);
    for (int16_t j = 1; j <= 4; j++) {
        Video.CellAttr = QuestionAttr;
        GotoCell(11, int16_t(10 + j));
        PutText(entry.Choices[j - 1]);
    }
    Video.CellAttr = Scheme.NormalAttr;
}

// Reads keys until one of "1" to "4"; 0 for Esc.
static uint8_t ReadAnswer() {
    for (;;) {
        uint8_t key = BiosReadKey();
        if (key == 27) return 0;
        if (key >= '1' && key <= '4') return key;
    }
}

static void ShowVerdict(bool correct) {
    GotoCell(25, 17);
    if (correct) {
        Video.CellAttr = VerdictAttr;
        PutText("  CORRECT!  ");
    } else {
        Buzz();
        Video.CellAttr = VerdictAttr;
        PutText("   WRONG!   ");
        Buzz();
    }
    // The verdict stands for half a second, then blanks of the same width wipe it.
    DelayMs(500);
    GotoCell(25, 17);
    Video.CellAttr = Scheme.NormalAttr;
    PutText("            ");
}

static const char* RatingFor(int grade) {
    for (const RatingBand& band : Ratings)
        if (grade >= band.lowest) return band.phrase;
    return Ratings[5].phrase; // a grade is never below 0
}

static void ShowRating(int grade) {
    ClearRows(8, 15);
    GotoCell(12, 10);
    Video.CellAttr = Scheme.NormalAttr;
    PutText("This score qualifies you as a");
    GotoCell(42, 10);
    Video.CellAttr = RatingAttr;
    PutText(RatingFor(grade));
}

// The result as it is to be stored. Filled as soon as the run is rated, so that a signal that
// ends the program before the store can still have it stored.
static void FillScoreRec(const CountedStr<6>& percent) {
    Log.ScoreRec.StudentName.Set(Quiz.StudentName);
    Log.ScoreRec.TestName.Set(Dialog.TestName);
    Log.ScoreRec.Kind.Set("TST*");
    Log.ScoreRec.Percent.Set(percent);
}

void RunTest() {
    ShuffleOrder();
    if (!Shell.TestLoaded) {
        ReportError(105);
        return;
    }
    AskName();
    CountedStr<40> firstName = FirstWord(Quiz.StudentName);
    int right = 0, asked = 0;
    // Nothing has been asked yet, so the size of the test is passed where later calls pass asked.
    CountedStr<6> percent = PercentText(0, Tests.EntryCount);
    DrawWindow(firstName, percent);
    BeginAnswers();
    for (int i = 1; i <= Tests.EntryCount; i++) {
        const TestEntry& entry = Tests.Entries[Quiz.AskOrder[i]];
        asked++;
        ShowEntry(entry);
        NoteQuestionShown(Quiz.AskOrder[i]);
        uint8_t key = ReadAnswer();
        // An Answer that is not exactly one character long matches no key, so such an entry counts
        // as wrong.
        bool correct = key != 0 && entry.Answer.Length() == 1 && entry.Answer.ch[0] == key;
        NoteAnswer(key, correct);
        if (key == 0) {
            CloseBox(1, 5, 78, 15);
            FinishAbandonedAnswers();
            return;
        }
        if (correct) right++;
        ShowVerdict(correct);
        percent = PercentText(right, asked);
        ShowScore(right, asked, percent);
        Video.CellAttr = Scheme.NormalAttr;
    }
    // A test without questions has nothing to rate or store: the window shows its zero
    // counts for a moment and closes.
    if (asked > 0) {
        // The division cuts the fraction off, while percent is rounded: 2 of 3 gives grade 66
        // beside 66.67. 3 of 4 gives 75, which still sounds the buzzer below.
        int grade = 100 * right / asked;
        FillScoreRec(percent);
        NoteRated(grade);
        ShowRating(grade);
        if (grade <= 75) {
            Buzz();
            DelayMs(75);
            Buzz();
            ReportError(180);
        }
    }
    DelayMs(2000);
    if (asked > 0) AppendScore();
    CloseBox(1, 5, 78, 15);
}
