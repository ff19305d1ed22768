// The program as a person sees it: started in an 80x25 pseudo-terminal, driven with the
// bytes a terminal sends, its screen read back through a real terminal emulator. These
// tests take real time (the program's own waits), so there are few of them.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>
#include <vterm.h>

#include "session.h"

namespace {

// The colours a person should see, as palette numbers in the terminal's (ANSI) order. Kept
// apart from the program's own mapping, so a wrong mapping shows here.
enum Colour {
    Black = 0,
    Red = 1,
    Green = 2,
    Brown = 3,
    Blue = 4,
    Magenta = 5,
    Cyan = 6,
    LightGrey = 7,
    DarkGrey = 8,
    LightRed = 9,
    LightGreen = 10,
    Yellow = 11,
    LightBlue = 12,
    LightMagenta = 13,
    LightCyan = 14,
    White = 15,
};

constexpr int KeyWaitMs = 5000;

// The characters of a UTF-8 text, one per cell.
std::vector<std::string> Cells(const std::string& text) {
    std::vector<std::string> out;
    for (size_t i = 0; i < text.size();) {
        auto c = static_cast<unsigned char>(text[i]);
        size_t n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        out.push_back(text.substr(i, n));
        i += n;
    }
    return out;
}

// Text at (row, col), each cell in fg on bg.
void ExpectText(const TerminalSession& s, int row, int col, const std::string& text, int fg,
                int bg) {
    std::vector<std::string> cells = Cells(text);
    std::string shown, wrongColours;
    for (size_t i = 0; i < cells.size(); i++) {
        ScreenCell c = s.Cell(row, col + int(i));
        shown += c.text;
        if (c.fgIndex != fg || c.bgIndex != bg)
            wrongColours += " col " + std::to_string(col + int(i)) + ": " +
                            std::to_string(c.fgIndex) + " on " + std::to_string(c.bgIndex);
    }
    EXPECT_EQ(shown, text) << "row " << row << " col " << col << s.Screen();
    EXPECT_EQ(wrongColours, "") << "row " << row << ", wanted " << fg << " on " << bg;
}

// Sends keys, then reads the screen until done holds.
bool Press(TerminalSession& s, const std::string& keys, const std::function<bool()>& done) {
    s.Send(keys);
    return s.WaitUntil(done, KeyWaitMs);
}

bool AtMenu(TerminalSession& s) {
    return s.WaitUntil(
        [&] {
            return s.RowHas(3, "Open  Test  Exit") &&
                   s.RowHas(1, "Morvane Editor -- no errors detected.");
        },
        KeyWaitMs);
}

// The date as the program shows it on row 25: "December 22, 2026".
std::string Today() {
    static const char* const Months[] = {"January",   "February", "March",    "April",
                                         "May",       "June",     "July",     "August",
                                         "September", "October",  "November", "December"};
    std::time_t now = std::time(nullptr);
    std::tm t{};
    localtime_r(&now, &t);
    return std::string(Months[t.tm_mon]) + " " + std::to_string(t.tm_mday) + ", " +
           std::to_string(t.tm_year + 1900);
}

// Every way out: settings as before, main screen back, cursor shown in the user's style.
void ExpectGivenBack(const TerminalSession& s) {
    EXPECT_TRUE(SameSettings(s.Settings(), s.initial)) << "terminal settings as before";
    EXPECT_FALSE(s.altScreen) << "main screen back";
    EXPECT_TRUE(s.cursorVisible) << "cursor shown";
    size_t left = s.output.rfind("\x1b[?1049l");
    ASSERT_NE(left, std::string::npos);
    size_t style = s.output.rfind("\x1b[0 q");
    EXPECT_TRUE(style != std::string::npos && style > s.output.rfind("\x1b[?25l"))
        << "the user's cursor style after the last frame";
    EXPECT_FALSE(s.ScreenHas("Open")) << "the page went with the alternate screen";
}

// Sends keys that end the program; it must end with code and give the terminal back.
void ExpectEnd(TerminalSession& s, const std::string& keys, int code) {
    s.Send(keys);
    int status = s.WaitExit(KeyWaitMs);
    ASSERT_TRUE(WIFEXITED(status)) << DescribeStatus(status);
    EXPECT_EQ(WEXITSTATUS(status), code);
    ExpectGivenBack(s);
}

struct Program : ::testing::Test {
    std::string dir;

    void SetUp() override {
        dir = MakeTempFolder(KELDRIX_DEMO, {});
        ASSERT_FALSE(dir.empty());
        WriteTestFile(dir + "/TWO.TST", 2);
        std::ofstream(dir + "/PLOXE.SCR");
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    void Start(TerminalSession& s, std::vector<std::string> env = {}, long fileSizeLimit = -1) {
        ASSERT_TRUE(s.Start(KELDRIX_PROGRAM,
                            TerminalSession::Options{env, dir, 80, 25, {}, fileSizeLimit}));
    }
    size_t LogSize() { return std::filesystem::file_size(dir + "/PLOXE.SCR"); }

    // From the menu, Open TWO and take it with Anna's name, up to the rating on screen.
    void TakeTest(TerminalSession& s) {
        ASSERT_TRUE(Press(s, "\r\r", [&] { return s.ScreenHas("TWO.TST"); })) << s.Screen();
        ASSERT_TRUE(Press(s, "two\r", [&] { return !s.ScreenHas("TWO.TST"); }));
        ASSERT_TRUE(Press(s, "t\r", [&] { return s.ScreenHas("Type in your full name:"); }));
        ASSERT_TRUE(Press(s, "Anna\r", [&] { return s.RowHas(9, "Question"); })) << s.Screen();
        ASSERT_TRUE(Press(s, "1", [&] { return s.RowHas(7, "1  right out of    1"); }));
        ASSERT_TRUE(Press(s, "1", [&] { return s.RowHas(10, "This score qualifies you as a"); }))
            << s.Screen();
    }
};

TEST_F(Program, TitleThenMenuAtRestThenBreak) {
    TerminalSession s;
    Start(s);
    ASSERT_TRUE(s.WaitUntil([&] { return s.RowHas(4, "KELDRIX"); }, KeyWaitMs)) << s.Screen();
    auto shown = std::chrono::steady_clock::now();
    ExpectText(s, 3, 9, "╔═════", LightCyan, Black);
    ExpectText(s, 4, 9, "║", LightCyan, Black);
    ExpectText(s, 4, 12, "KELDRIX", White, Black);
    ExpectText(s, 10, 47, "╝", LightCyan, Black);

    ASSERT_TRUE(AtMenu(s)) << s.Screen();
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                  std::chrono::steady_clock::now() - shown)
                  .count();
    EXPECT_GE(ms, 1400) << "the title box stays 1.5 s";
    EXPECT_FALSE(s.ScreenHas("KELDRIX"));
    ExpectText(s, 1, 1, "Morvane Editor -- no errors detected.", White, Blue);
    ExpectText(s, 2, 1, "╔═══════════════════╗", LightGrey, Black);
    ExpectText(s, 3, 1, "║", LightGrey, Black);
    ExpectText(s, 3, 2, "  ", White, Red);
    ExpectText(s, 3, 4, "Open", LightGreen, Black);
    ExpectText(s, 3, 8, "  Test  Exit", White, Red);
    ExpectText(s, 4, 1, "╚═══════════════════╝", LightGrey, Black);
    ExpectText(s, 25, 37, Today(), White, Blue);
    std::string clock = s.Row(25).substr(13, 6);
    EXPECT_TRUE(clock.find(':') == 3 || clock.find(':') == 2) << clock;
    EXPECT_TRUE(clock.back() == 'A' || clock.back() == 'P') << clock;
    EXPECT_FALSE(s.cursorVisible) << "the menu hides the cursor";

    ExpectEnd(s, "\x03", 255); // Ctrl+C, the break key
}

TEST_F(Program, EveryDropDownWithEachArrowFormThenExit) {
    TerminalSession s;
    Start(s);
    ASSERT_TRUE(AtMenu(s)) << s.Screen();
    const std::string blank(80, ' ');
    const struct {
        const char* keys;
        const char* row4;
        const char* row5;
        int itemCol;
        const char* item;
    } steps[] = {
        {"\r", "╚═╦══════╦══════════╝", "  ║  Open║", 4, "  Open"},
        {"\x1b[C", "╚═══════╦══════╦════╝", "        ║  Test║", 10, "  Test"},      // xterm, VT220
        {"\x1bOC", "╚════════════╦══════╣", "             ║  Exit║", 15, "  Exit"}, // application
        {"\x1b[B", "╚════════════╦══════╣", "             ║  Exit║", 15, "  Exit"}, // one item
        {"\x1bOD", "╚═══════╦══════╦════╝", "        ║  Test║", 10, "  Test"},
        {"\x1b[1;2D", "╚═╦══════╦══════════╝", "  ║  Open║", 4, "  Open"}, // with Shift
    };
    for (const auto& step : steps) {
        ASSERT_TRUE(
            Press(s, step.keys, [&] { return s.RowHas(5, step.row5) && s.RowHas(4, step.row4); }))
            << step.keys + 1 << s.Screen();
        EXPECT_EQ(s.Row(5), step.row5 + blank.substr(Cells(step.row5).size())) << step.keys + 1;
        ExpectText(s, 5, step.itemCol, step.item, LightGreen, Black);
        ExpectText(s, 6, step.itemCol - 1, "╚══════╝", LightGrey, Black);
    }
    // Esc closes the drop-down: the bar as it was, the same title selected.
    ASSERT_TRUE(Press(s, "\x1b", [&] { return s.Row(5) == blank; })) << s.Screen();
    ExpectText(s, 4, 1, "╚═══════════════════╝", LightGrey, Black);
    ExpectText(s, 3, 4, "Open", LightGreen, Black);
    // Esc and a letter at once are Alt+T, a key with code 0 that the bar ignores: no Esc,
    // and no T opening the Test drop-down.
    s.Send("\x1bt");
    s.Settle(200, 1000);
    EXPECT_EQ(s.Row(5), blank) << s.Screen();
    ExpectText(s, 3, 4, "Open", LightGreen, Black);

    ASSERT_TRUE(Press(s, "e", [&] { return s.RowHas(5, "║  Exit║"); }));
    ExpectEnd(s, "\r", 0);
}

TEST_F(Program, WholeTestFromOpenToTheScoreRecord) {
    TerminalSession s;
    Start(s);
    ASSERT_TRUE(AtMenu(s)) << s.Screen();
    // A test that is not there: the message line, twice dismissed with Esc.
    ASSERT_TRUE(Press(s, "\r\r", [&] { return s.ScreenHas("Vocabulary files on disk:"); }));
    ASSERT_TRUE(s.RowHas(13, "TWO.TST")) << s.Screen();
    int bells = s.bells;
    ASSERT_TRUE(Press(s, "zz\r", [&] { return s.RowHas(1, "not found on disk"); }));
    EXPECT_TRUE(s.WaitUntil([&] { return s.bells == bells + 1; }, 1000)) << "one beep";
    ExpectText(s, 1, 1, "File name as typed in not found on disk - press ESC", White, Red);
    ASSERT_TRUE(Press(s, "\x1b", [&] { return s.RowHas(1, "Use Open"); })) << s.Screen();
    ASSERT_TRUE(Press(s, "\x1b", [&] { return s.RowHas(1, "Morvane Editor"); })) << s.Screen();

    // Open with a typing slip mended by Backspace as 127; the name with Backspace as 8.
    ASSERT_TRUE(Press(s, "o\r", [&] { return s.ScreenHas("Name of file to open or create:"); }));
    ASSERT_TRUE(Press(s, "twx\x7f", [&] { return s.RowHas(23, "create: TW "); })) << s.Screen();
    ASSERT_TRUE(Press(s, "o\r", [&] { return !s.ScreenHas("Vocabulary files"); }));
    ASSERT_TRUE(Press(s, "t\r", [&] { return s.ScreenHas("Type in your full name:"); }));
    ASSERT_TRUE(Press(s, "Ann\x08\x08nna", [&] { return s.RowHas(12, "Anna "); })) << s.Screen();
    ASSERT_TRUE(Press(s, "\r", [&] { return s.RowHas(9, "Question"); })) << s.Screen();
    ExpectText(s, 6, 4, "Anna, your score thus far is", White, Black);
    ExpectText(s, 9, 3, "Question", LightCyan, Black);
    ExpectText(s, 11, 11, "right ", LightCyan, Black); // either question first

    ASSERT_TRUE(Press(s, "1", [&] { return s.RowHas(17, "CORRECT!"); })) << s.Screen();
    ExpectText(s, 17, 25, "  CORRECT!  ", Red, LightGrey);
    ASSERT_TRUE(Press(s, "1", [&] { return s.RowHas(10, "This score qualifies you as a"); }))
        << s.Screen();
    EXPECT_TRUE(s.RowHas(7, "2  right out of    2")) << s.Screen();
    EXPECT_TRUE(s.RowHas(7, "% SCORE:  100.00"));
    ScreenCell rating = s.Cell(10, 43);
    EXPECT_EQ(rating.fgIndex, Yellow);
    EXPECT_EQ(rating.bgIndex, Cyan);

    // After the rating's 2 s the record is stored and the window closes.
    ASSERT_TRUE(s.WaitUntil([&] { return LogSize() == 62 && !s.ScreenHas("SCORE"); }, 5000));
    std::string rec = ReadFile(dir + "/PLOXE.SCR");
    EXPECT_EQ(rec.substr(0, 41), "\x28" + ("Anna" + std::string(36, ' '))) << "40 characters";
    EXPECT_EQ(rec.substr(41, 4), std::string("\x03"
                                             "TWO"));
    EXPECT_EQ(rec.substr(50, 5), std::string("\x04"
                                             "TST*"));
    EXPECT_EQ(rec.substr(55, 7), std::string("\x06"
                                             "100.00"));
    ExpectEnd(s, "\x03", 255);
}

// SIGTERM or SIGHUP half a second after the rating shows, before the result is stored: the
// result is stored first, whole, and then the program ends by the signal with the terminal
// given back. The same when the terminal itself goes away (the program then ends by the
// hang-up, or as a program whose terminal is gone).
TEST_F(Program, EndSignalsAtTheRatingStoreTheResultFirst) {
    for (int how : {SIGTERM, SIGHUP, 0}) {
        SCOPED_TRACE(how ? strsignal(how) : "terminal gone");
        std::ofstream(dir + "/PLOXE.SCR", std::ios::trunc);
        TerminalSession s;
        Start(s);
        ASSERT_TRUE(AtMenu(s)) << s.Screen();
        TakeTest(s);
        usleep(500000);
        if (how)
            s.Signal(how);
        else
            s.Hangup();
        int status = s.WaitExit(KeyWaitMs);
        ASSERT_NE(status, -1) << "ended at once";
        std::string rec = ReadFile(dir + "/PLOXE.SCR");
        ASSERT_EQ(rec.size(), 62u) << DescribeStatus(status);
        EXPECT_EQ(rec.substr(0, 5), "\x28"
                                    "Anna");
        EXPECT_EQ(rec.substr(55, 7), "\x06"
                                     "100.00");
        if (how) {
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == how) << DescribeStatus(status);
            ExpectGivenBack(s);
        } else {
            EXPECT_TRUE((WIFSIGNALED(status) && WTERMSIG(status) == SIGHUP) ||
                        (WIFEXITED(status) && WEXITSTATUS(status) == 1))
                << DescribeStatus(status);
        }
    }
}

// Under a file-size limit (ulimit -f) that cuts the record, with SIGXFSZ at its default as
// a shell leaves it: the write fails with its message instead of killing the program, the
// terminal is given back at the end, and the next good run writes over the partial record.
TEST_F(Program, FileSizeLimitShowsItsMessageAndTheNextRunMendsTheLog) {
    {
        TerminalSession s;
        Start(s, {}, 32);
        ASSERT_TRUE(AtMenu(s)) << s.Screen();
        TakeTest(s);
        ASSERT_TRUE(s.WaitUntil([&] { return s.RowHas(1, "Drive not ready - press ESC"); }, 5000))
            << DescribeStatus(s.WaitExit(0)) << s.Screen();
        EXPECT_EQ(LogSize(), 32u) << "the part that fitted";
        ASSERT_TRUE(Press(s, "\x1b", [&] { return s.RowHas(1, "Morvane Editor"); })) << s.Screen();
        ExpectEnd(s, "\x03", 255);
    }
    TerminalSession s;
    Start(s);
    ASSERT_TRUE(AtMenu(s)) << s.Screen();
    TakeTest(s);
    ASSERT_TRUE(s.WaitUntil([&] { return LogSize() == 62 && !s.ScreenHas("SCORE"); }, 5000))
        << LogSize();
    EXPECT_EQ(ReadFile(dir + "/PLOXE.SCR").substr(0, 5), "\x28"
                                                         "Anna");
    ExpectEnd(s, "\x03", 255);
}

TEST_F(Program, ResizeShowsTheNoticeThenTheExactPage) {
    TerminalSession s;
    Start(s);
    ASSERT_TRUE(AtMenu(s)) << s.Screen();
    std::vector<ScreenCell> before;
    for (int row = 1; row <= 25; row++)
        for (int col = 1; col <= 80; col++) before.push_back(s.Cell(row, col));

    s.Resize(60, 20);
    ASSERT_TRUE(s.WaitUntil([&] { return s.ScreenHas("80x25"); }, KeyWaitMs)) << s.Screen();
    EXPECT_FALSE(s.ScreenHas("Open")) << "only the notice";
    s.Send("\x1b[C"); // the program goes on, but writes nothing while the terminal is small
    EXPECT_EQ(s.Settle(300, 1000), 0u);

    s.Resize(80, 25);
    ASSERT_TRUE(s.WaitUntil([&] { return s.Cell(3, 10).fgIndex == LightGreen; }, KeyWaitMs))
        << "Test selected meanwhile" << s.Screen();
    ASSERT_TRUE(Press(s, "\x1b[D", [&] { return s.Cell(3, 4).fgIndex == LightGreen; }));
    s.Settle(100, 1000);
    for (int row = 1; row <= 25; row++) {
        for (int col = 1; col <= 80; col++) {
            const ScreenCell& a = before[size_t((row - 1) * 80 + col - 1)];
            ScreenCell b = s.Cell(row, col);
            ASSERT_TRUE(a.text == b.text && a.fgIndex == b.fgIndex && a.bgIndex == b.bgIndex)
                << "row " << row << " col " << col << s.Screen();
        }
    }
    ExpectEnd(s, "\x03", 255);
}

TEST_F(Program, MonochromeAsciiAndTrueColour) {
    // No colours: monochrome attributes only, whatever the terminal's palette.
    for (const char* env : {"NO_COLOR=1", "TERM=dumb"}) {
        TerminalSession s;
        Start(s, {env});
        ASSERT_TRUE(AtMenu(s)) << env << s.Screen();
        for (int row = 1; row <= 25; row++) {
            for (int col = 1; col <= 80; col++) {
                ScreenCell c = s.Cell(row, col);
                ASSERT_TRUE(c.fgDefault && c.bgDefault) << env << " row " << row << " col " << col;
            }
        }
        EXPECT_TRUE(s.Cell(3, 4).reverse) << env << ": the selected title in reverse";
        EXPECT_TRUE(s.Cell(3, 10).bold && !s.Cell(3, 10).reverse) << env;
        EXPECT_FALSE(s.Cell(2, 1).bold || s.Cell(2, 1).reverse) << env;
        EXPECT_EQ(s.Cell(2, 1).text, "╔") << env;
        ExpectEnd(s, "\x03", 255);
    }
    {
        // A locale that is not UTF-8: plain ASCII boxes, no byte above 127.
        TerminalSession s;
        Start(s, {"LANG=C"});
        ASSERT_TRUE(AtMenu(s)) << s.Screen();
        EXPECT_EQ(s.Row(2).substr(0, 21), "+-------------------+");
        EXPECT_EQ(s.Row(3).substr(0, 21), "|  Open  Test  Exit |");
        ExpectText(s, 3, 4, "Open", LightGreen, Black);
        for (char c : s.output) ASSERT_LT(static_cast<unsigned char>(c), 0x80);
        ExpectEnd(s, "\x03", 255);
    }
    {
        // A terminal that announces 24-bit colour: the CGA palette's exact values.
        TerminalSession s;
        Start(s, {"COLORTERM=truecolor"});
        ASSERT_TRUE(AtMenu(s)) << s.Screen();
        EXPECT_EQ(s.Cell(1, 1).fg, 0xFFFFFFu);
        EXPECT_EQ(s.Cell(1, 1).bg, 0x0000AAu);
        EXPECT_EQ(s.Cell(3, 10).bg, 0xAA0000u);
        EXPECT_EQ(s.Cell(3, 4).fg, 0x55FF55u);
        EXPECT_EQ(s.Cell(2, 1).fg, 0xAAAAAAu);
        ExpectEnd(s, "\x03", 255);
    }
}

// A class folder with an answers log: the test taken with scripted answers, then the
// teacher's tool counts exactly those answers, question by question.
TEST_F(Program, AnswersTakenAreCountedByTheTool) {
    WriteTestFile(dir + "/THREE.TST", 3); // choice 1 is right every time
    std::ofstream(dir + "/PLOXE.ANS");
    TerminalSession s;
    Start(s);
    ASSERT_TRUE(AtMenu(s)) << s.Screen();
    ASSERT_TRUE(Press(s, "\r\r", [&] { return s.ScreenHas("THREE.TST"); })) << s.Screen();
    ASSERT_TRUE(Press(s, "three\r", [&] { return !s.ScreenHas("THREE.TST"); }));
    ASSERT_TRUE(Press(s, "t\r", [&] { return s.ScreenHas("Type in your full name:"); }));
    ASSERT_TRUE(Press(s, "Anna\r", [&] { return s.RowHas(9, "Question"); })) << s.Screen();
    // Right at the first question asked, choice 3 at the second, choice 2 at the third.
    const char* keys[] = {"1", "3", "2"};
    int asked[3] = {0, 0, 0};
    for (int i = 0; i < 3; i++) {
        ASSERT_TRUE(s.WaitUntil(
            [&] {
                for (int q = 1; q <= 3; q++) {
                    bool seen = false;
                    for (int j = 0; j < i; j++) seen = seen || asked[j] == q;
                    if (!seen && s.ScreenHas("Question " + std::to_string(q) + ": which"))
                        asked[i] = q;
                }
                return asked[i] != 0;
            },
            KeyWaitMs))
            << s.Screen();
        ASSERT_TRUE(Press(s, keys[i], [&] {
            return s.ScreenHas("out of    " + std::to_string(i + 1));
        })) << s.Screen();
    }
    // A score of 75 or less is warned of on the top line: Esc, and the result is stored.
    ASSERT_TRUE(s.WaitUntil([&] { return s.RowHas(1, "ESC"); }, 5000)) << s.Screen();
    s.Send("\x1b");
    ASSERT_TRUE(s.WaitUntil([&] { return LogSize() == 62 && !s.ScreenHas("SCORE"); }, 5000))
        << s.Screen();
    ExpectEnd(s, "\x03", 255);

    std::string csv = dir + "/questions.csv";
    std::string command =
        std::string(KELDRIX_TOOL) + " questions '" + dir + "' --csv > '" + csv + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    std::istringstream lines(ReadFile(csv));
    std::vector<std::string> rows;
    for (std::string line; std::getline(lines, line);) {
        // The first eight columns: the median after them is the program's timing.
        size_t cut = 0;
        for (int i = 0; i < 8 && cut != std::string::npos; i++) cut = line.find(',', cut + (i > 0));
        rows.push_back(line.substr(0, cut));
    }
    auto row = [&](int q, const char* tail) {
        return "THREE," + std::to_string(q) + ",Question " + std::to_string(q) +
               ": which is right?," + tail;
    };
    // Hardest first: the two wrong ones by question number, then the right one.
    std::vector<std::string> wrong = {row(asked[1], "1,0,0.0,wrong two,1"),
                                      row(asked[2], "1,0,0.0,wrong one,1")};
    if (asked[2] < asked[1]) std::swap(wrong[0], wrong[1]);
    EXPECT_EQ(rows, (std::vector<std::string>{
                        "test,question,text,asked,right,percent_right,top_wrong_choice,"
                        "top_wrong_count",
                        wrong[0], wrong[1], row(asked[0], "1,1,100.0,,0")}));

    // The result carries its run's date, found through the answers record.
    std::time_t now = std::time(nullptr);
    char today[16];
    std::strftime(today, sizeof today, "%Y-%m-%d", std::localtime(&now));
    command = std::string(KELDRIX_TOOL) + " scores '" + dir + "' --csv > '" + csv + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    EXPECT_EQ(ReadFile(csv).substr(0, 63),
              "record,student,test,percent,date\n1,Anna,THREE,33.33," + std::string(today) + " ");
}

// A score record as the program writes it, for a log that is there before the runs.
std::string ScoreRecordOf(const std::string& name, const std::string& test,
                          const std::string& percent) {
    std::string r = "\x28" + name + std::string(40 - name.size(), ' ');
    r += char(test.size()) + test + std::string(8 - test.size(), '\0');
    return r + "\x04TST*" + "\x06" + percent;
}

// Every way a run ends, one run each in one folder: the score log refused at the append (a
// file-size limit, as a full disk), Ctrl+C at a question and at the poor-score warning, SIGHUP
// and SIGTERM during a question, kill -9 after three answers, and a run taken to the end. Each
// leaves one answers record saying how it ended, which the tool shows; the score log is what the
// program stores: the partial record that fitted, then mended by the one result.
TEST_F(Program, EveryEndingOfARunIsInTheAnswersLog) {
    WriteTestFile(dir + "/FOUR.TST", 4); // choice 1 is right every time
    std::ofstream(dir + "/PLOXE.ANS");
    std::string before;
    for (int i = 0; i < 9; i++) before += ScoreRecordOf("Old", "FOUR", " 50.00");
    std::ofstream(dir + "/PLOXE.SCR", std::ios::binary) << before;
    auto begin = [&](TerminalSession& s, const std::string& name, long limit = -1) {
        Start(s, {}, limit);
        ASSERT_TRUE(AtMenu(s)) << s.Screen();
        ASSERT_TRUE(Press(s, "\r\r", [&] { return s.ScreenHas("FOUR.TST"); })) << s.Screen();
        ASSERT_TRUE(Press(s, "four\r", [&] { return !s.ScreenHas("FOUR.TST"); }));
        ASSERT_TRUE(Press(s, "t\r", [&] { return s.ScreenHas("Type in your full name:"); }));
        ASSERT_TRUE(Press(s, name + "\r", [&] { return s.RowHas(9, "Question"); })) << s.Screen();
    };
    auto answer = [&](TerminalSession& s, const char* key, int n) {
        ASSERT_TRUE(Press(s, key, [&] { return s.RowHas(7, "out of    " + std::to_string(n)); }))
            << s.Screen();
    };
    auto ended = [&](TerminalSession& s, int sig, int code) {
        int status = s.WaitExit(KeyWaitMs);
        if (sig)
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << DescribeStatus(status);
        else
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == code) << DescribeStatus(status);
    };
    {
        SCOPED_TRACE("the score log refused: a file-size limit as a full disk");
        TerminalSession s;
        begin(s, "Fay", long(before.size()) + 2);
        for (int n = 1; n <= 4; n++) answer(s, "1", n);
        ASSERT_TRUE(s.WaitUntil([&] { return s.RowHas(1, "Drive not ready - press ESC"); }, 5000))
            << s.Screen();
        EXPECT_EQ(ReadFile(dir + "/PLOXE.SCR"),
                  before + ScoreRecordOf("Fay", "FOUR", "100.00").substr(0, 2))
            << "the part that fitted";
        ASSERT_TRUE(Press(s, "\x1b", [&] { return s.RowHas(1, "Morvane Editor"); }));
        s.Send("\x03");
        ended(s, 0, 255);
    }
    {
        SCOPED_TRACE("Ctrl+C at a question");
        TerminalSession s;
        begin(s, "Gus");
        answer(s, "1", 1);
        s.Send("\x03");
        ended(s, 0, 255);
    }
    {
        SCOPED_TRACE("Ctrl+C at the poor-score warning");
        TerminalSession s;
        begin(s, "Hal");
        for (int n = 1; n <= 4; n++) answer(s, "2", n);
        ASSERT_TRUE(s.WaitUntil([&] { return s.RowHas(1, "ESC"); }, 5000)) << s.Screen();
        s.Send("\x03");
        ended(s, 0, 255);
    }
    for (int sig : {SIGHUP, SIGTERM}) {
        SCOPED_TRACE(strsignal(sig));
        TerminalSession s;
        begin(s, sig == SIGHUP ? "Ida" : "Jon");
        answer(s, "1", 1);
        s.Signal(sig);
        ended(s, sig, 0);
    }
    {
        SCOPED_TRACE("kill -9 after three answers");
        TerminalSession s;
        begin(s, "Kim");
        for (int n = 1; n <= 3; n++) answer(s, "1", n);
        s.Signal(SIGKILL);
        ended(s, SIGKILL, 0);
    }
    {
        SCOPED_TRACE("taken to the end");
        TerminalSession s;
        begin(s, "Lou");
        for (int n = 1; n <= 4; n++) answer(s, "1", n);
        ASSERT_TRUE(s.WaitUntil([&] { return !s.ScreenHas("SCORE"); }, 5000)) << s.Screen();
        s.Send("\x03");
        ended(s, 0, 255);
    }
    EXPECT_EQ(ReadFile(dir + "/PLOXE.SCR"), before + ScoreRecordOf("Lou", "FOUR", "100.00"))
        << "the partial record written over by the next result";
    EXPECT_EQ(ReadFile(dir + "/PLOXE.ANS").size(), 7u * 512);

    std::string out = dir + "/out.txt";
    std::string command = std::string(KELDRIX_TOOL) + " scores '" + dir + "' > '" + out + "'";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    std::string scores = ReadFile(out);
    command = std::string(KELDRIX_TOOL) + " report '" + dir + "' -o '" + out + "'";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    std::string page = ReadFile(out);
    EXPECT_NE(scores.find("6 runs left early (2 by Ctrl+C, 2 by a signal,"), std::string::npos)
        << scores;
    for (const char* line :
         {"Fay  FOUR  result not stored: drive not ready", "Gus  FOUR  Ctrl+C at question 2 of 4",
          "Hal  FOUR  Ctrl+C at the rating: 0.00, not stored",
          "Ida  FOUR  SIGHUP at question 2 of 4", "Jon  FOUR  SIGTERM at question 2 of 4",
          "Kim  FOUR  started "}) {
        EXPECT_NE(scores.find(line), std::string::npos) << line << "\n" << scores;
        std::string ending = std::string(line).substr(11);
        EXPECT_NE(page.find("\">" + ending), std::string::npos) << ending;
    }
    EXPECT_NE(scores.find(", never finished"), std::string::npos);
    EXPECT_NE(scores.find("Lou                                    FOUR"), std::string::npos)
        << scores;
}

// The bytes a terminal sends for keypad keys while its keypad is in application mode (set
// by ESC =, as `printf '\033='` or another program leaves it), from libvterm's own keyboard.
std::string ApplicationKeypad(VTermKey key) {
    VTerm* vt = vterm_new(25, 80);
    vterm_state_reset(vterm_obtain_state(vt), 1);
    vterm_input_write(vt, "\x1b=", 2);
    vterm_keyboard_key(vt, key, VTERM_MOD_NONE);
    char bytes[64];
    size_t n = vterm_output_read(vt, bytes, sizeof bytes);
    vterm_free(vt);
    return std::string(bytes, n);
}

// A test taken once on the main keys and once on the keypad in application mode, every
// keypad key typed into a field: the same screens come up and the score records are equal.
TEST_F(Program, KeypadInApplicationModeTakesATestAsTheMainKeysDo) {
    ASSERT_EQ(ApplicationKeypad(VTERM_KEY_KP_1), "\x1bOq") << "the emulator's keypad mode";
    WriteTestFile(dir + "/K24.TST", 4); // choice 1 is right every time
    const struct {
        char main;
        VTermKey keypad;
    } keypadKeys[] = {
        {'0', VTERM_KEY_KP_0},      {'1', VTERM_KEY_KP_1},     {'2', VTERM_KEY_KP_2},
        {'3', VTERM_KEY_KP_3},      {'4', VTERM_KEY_KP_4},     {'5', VTERM_KEY_KP_5},
        {'6', VTERM_KEY_KP_6},      {'7', VTERM_KEY_KP_7},     {'8', VTERM_KEY_KP_8},
        {'9', VTERM_KEY_KP_9},      {'*', VTERM_KEY_KP_MULT},  {'+', VTERM_KEY_KP_PLUS},
        {',', VTERM_KEY_KP_COMMA},  {'-', VTERM_KEY_KP_MINUS}, {'.', VTERM_KEY_KP_PERIOD},
        {'/', VTERM_KEY_KP_DIVIDE}, {'=', VTERM_KEY_KP_EQUAL}, {'\r', VTERM_KEY_KP_ENTER},
    };
    std::string records[2];
    for (bool keypad : {false, true}) {
        auto key = [&](char main) {
            for (const auto& k : keypadKeys)
                if (k.main == main)
                    return keypad ? ApplicationKeypad(k.keypad) : std::string(1, main);
            return std::string(1, main);
        };
        const std::string how = keypad ? "keypad" : "main keys";
        std::string enter = key('\r');
        std::ofstream(dir + "/PLOXE.SCR", std::ios::trunc);
        TerminalSession s;
        Start(s);
        ASSERT_TRUE(AtMenu(s)) << s.Screen();
        ASSERT_TRUE(Press(s, enter + enter, [&] { return s.ScreenHas("K24.TST"); })) << how;
        ASSERT_TRUE(
            Press(s, "k" + key('2') + key('4'), [&] { return s.RowHas(23, "create: K24 "); }))
            << how << s.Screen();
        ASSERT_TRUE(Press(s, enter, [&] { return !s.ScreenHas("Vocabulary files"); })) << how;
        ASSERT_TRUE(Press(s, "t" + enter, [&] { return s.ScreenHas("Type in your full name:"); }))
            << how;
        std::string name = "Anna ", typed = name;
        for (const auto& k : keypadKeys) {
            if (k.main == '\r') continue;
            name += k.main;
            typed += key(k.main);
        }
        ASSERT_TRUE(Press(s, typed, [&] { return s.RowHas(12, name + " "); })) << how << s.Screen();
        ASSERT_TRUE(Press(s, enter, [&] { return s.RowHas(9, "Question"); })) << how << s.Screen();
        // Three right and one wrong: 75 percent, which is warned of.
        const char answers[] = {'1', '2', '1', '1'};
        for (int i = 0; i < 4; i++) {
            ASSERT_TRUE(Press(s, key(answers[i]),
                              [&] { return s.ScreenHas("out of    " + std::to_string(i + 1)); }))
                << how << s.Screen();
        }
        EXPECT_TRUE(s.RowHas(7, "3  right out of    4")) << how << s.Screen();
        ASSERT_TRUE(s.WaitUntil([&] { return s.RowHas(1, "ESC"); }, 5000)) << how << s.Screen();
        s.Send("\x1b");
        ASSERT_TRUE(s.WaitUntil([&] { return LogSize() == 62 && !s.ScreenHas("SCORE"); }, 5000))
            << how << s.Screen();
        records[keypad] = ReadFile(dir + "/PLOXE.SCR");
        ExpectEnd(s, "\x03", 255);
    }
    EXPECT_EQ(records[1], records[0]);
    EXPECT_EQ(records[1].substr(0, 28), "\x28"
                                        "Anna 0123456789*+,-./=     ");
    EXPECT_EQ(records[1].substr(41, 4), "\x03"
                                        "K24");
    EXPECT_EQ(records[1].substr(55, 7), "\x06"
                                        " 75.00");
}

// Outside a terminal: --version alone prints the version; anything else says that a terminal
// is needed, on standard error, and ends with status 1.
TEST(ProgramOutsideATerminal, VersionOrWhatItNeeds) {
    std::filesystem::path out =
        std::filesystem::temp_directory_path() / ("keldrix-e2e-out-" + std::to_string(getpid()));
    std::filesystem::path err = out.string() + "-err";
    auto read = [](const std::filesystem::path& p) {
        std::ifstream in(p);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    };
    struct {
        const char* args;
        int status;
        const char* out;
        const char* err;
    } cases[] = {
        {"", 1, "", "keldrix: standard input and output must be a terminal\n"},
        {"--version", 0, "keldrix (KELDRIX) ", ""},
    };
    for (const auto& c : cases) {
        std::string cmd = std::string("'") + KELDRIX_PROGRAM + "' " + c.args + " </dev/null >'" +
                          out.string() + "' 2>'" + err.string() + "'";
        int status = std::system(cmd.c_str());
        ASSERT_TRUE(WIFEXITED(status)) << status;
        EXPECT_EQ(WEXITSTATUS(status), c.status) << c.args;
        EXPECT_EQ(read(out).substr(0, std::strlen(c.out)), c.out) << c.args;
        EXPECT_EQ(read(err), c.err) << c.args;
    }
    std::filesystem::remove(out);
    std::filesystem::remove(err);
}

} // namespace
