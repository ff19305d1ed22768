// The Open dialog: the file grid page by page, the pattern fix-ups and the name field.
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "errors/errors.h"
#include "harness.h"
#include "platform/machine.h"
#include "quiz/quiz.h"
#include "screen/screen.h"
#include "shell/shell.h"

namespace {
class Dialog_ : public Headless {
  protected:
    void SetUp() override {
        Headless::SetUp();
        StartUpQuietly();
    }
    void MakeFiles(int n) {
        for (int i = 1; i <= n; i++) {
            char name[16];
            std::snprintf(name, sizeof name, "T%02d.TST", i);
            WriteFile(name, "");
        }
    }
    RunResult ShowDialog(std::vector<uint16_t> keys) {
        Script(std::move(keys));
        return Exec([] { OpenDialog(); });
    }
};
} // namespace

TEST_F(Dialog_, SevenFilesInTheGrid) {
    MakeFiles(7);
    WriteFile("NOTES.TXT", "");
    ShowDialog({});
    EXPECT_EQ(CharAt(3, 10), 201);
    EXPECT_EQ(CharAt(74, 10), 187);
    EXPECT_EQ(CharAt(3, 24), 200);
    EXPECT_EQ(CharAt(74, 24), 188);
    EXPECT_EQ(TextAt(5, 11, 25), "Vocabulary files on disk:");
    EXPECT_EQ(AttrsAt(5, 11, 25), Repeated(25, Scheme.EmphAttr));
    const int cols[] = {5, 19, 33, 47, 61};
    for (int i = 0; i < 5; i++) {
        char want[16];
        std::snprintf(want, sizeof want, "T%02d.TST     ", i + 1);
        EXPECT_EQ(TextAt(cols[i], 13, 12), want);
        EXPECT_EQ(AttrAt(cols[i], 13), Scheme.NormalAttr >> 8);
    }
    EXPECT_EQ(TextAt(5, 14, 12), "T06.TST     ");
    EXPECT_EQ(TextAt(19, 14, 12), "T07.TST     ");
    EXPECT_EQ(TextAt(33, 14, 12), std::string(12, ' '));
    EXPECT_EQ(TextAt(6, 23, 31), "Name of file to open or create:");
    EXPECT_EQ(AttrsAt(38, 23, 8), Repeated(8, Scheme.EmphAttr));
}

TEST_F(Dialog_, FiftyFilesPauseThenBlankList) {
    // The key that ends the pause is used up there, an arrow as much as a letter.
    for (uint16_t pauseKey : {uint16_t('x'), Key::Right, Key::Left}) {
        SetUp();
        MakeFiles(50);
        static std::string pauseRow, lastRow;
        static std::vector<uint8_t> pauseAttrs;
        pc.onKey = [](size_t i) {
            if (i == 0) {
                pauseRow = TextAt(5, 23, 25);
                pauseAttrs = AttrsAt(5, 23, 25);
                lastRow = TextAt(5, 22, 68);
            }
        };
        ShowDialog({pauseKey});
        EXPECT_EQ(pauseRow, "Press any key to continue") << pauseKey;
        EXPECT_EQ(pauseAttrs, Repeated(25, Scheme.EmphAttr)) << pauseKey;
        EXPECT_EQ(lastRow.substr(0, 12), "T46.TST     ") << pauseKey;
        EXPECT_EQ(lastRow.substr(56, 12), "T50.TST     ") << pauseKey;
        for (int row = 12; row <= 22; row++) {
            EXPECT_EQ(TextAt(5, row, 68), std::string(68, ' ')) << row;
            EXPECT_EQ(AttrsAt(5, row, 68), Repeated(68, Scheme.NormalAttr)) << row;
        }
        EXPECT_EQ(TextAt(6, 23, 31), "Name of file to open or create:") << pauseKey;
        EXPECT_EQ(TextAt(38, 23, 8), std::string(8, ' ')) << pauseKey; // nothing typed
    }
}

TEST_F(Dialog_, FiftyOneFilesShowTheLastAloneOnPageTwo) {
    MakeFiles(51);
    ShowDialog({'x'});
    EXPECT_EQ(TextAt(5, 13, 12), "T51.TST     ");
    EXPECT_EQ(TextAt(19, 13, 12), std::string(12, ' '));
}

TEST_F(Dialog_, NoEntriesStillLeadsToThePrompt) {
    ShowDialog({});
    EXPECT_EQ(TextAt(8, 16, 10), "No entries");
    EXPECT_EQ(AttrAt(8, 16), Scheme.EmphAttr >> 8);
    EXPECT_EQ(TextAt(6, 23, 31), "Name of file to open or create:");
    EXPECT_EQ(AttrsAt(6, 23, 31), Repeated(31, Scheme.NormalAttr));
}

TEST_F(Dialog_, PatternFixUps) {
    struct {
        const char* before;
        const char* after;
    } cases[] = {
        {"C:\\TESTS\\", "C:\\TESTS\\*.*"},
        {"", "*.*"},
        {"A:", "A:*.*"},
        {"C:\\*.TST", "C:\\*.TST"},
        {"C:\\A234567890\\B234567890\\C2345678.TST", "C:\\A234567890\\B234567890\\C2345"},
    };
    for (auto& c : cases) {
        SetUp();
        Shell.SearchSpec.Set(c.before);
        ShowDialog({});
        EXPECT_TRUE(Shell.SearchSpec.Equals(c.after)) << c.before;
    }
}

TEST_F(Dialog_, AllFilesWithStarDotStar) {
    WriteFile("A.TST", "");
    WriteFile("NOTES.TXT", "");
    std::filesystem::create_directory(root / "SUB");
    Shell.SearchSpec.Set("C:\\");
    ShowDialog({});
    EXPECT_EQ(TextAt(5, 13, 12), "A.TST       ");
    EXPECT_EQ(TextAt(19, 13, 12), "NOTES.TXT   ");
    EXPECT_EQ(TextAt(33, 13, 12), std::string(12, ' '));
}

TEST_F(Dialog_, TypedNameBecomesCapitalsAndBindsTheFile) {
    Editor.InputChars.AddRange(32, 122); // as the name box of a test run leaves it
    static HeadlessBackend* backend;
    backend = &pc;
    pc.onKey = [](size_t i) {
        if (i == 0) backend->elapsedMs += 60 * 60 * 1000;
    };
    RunResult r = ShowDialog({'a', '1', 'b', 'c', '-', ' ', 13});
    EXPECT_TRUE(r.returned);
    EXPECT_TRUE(Tests.FileChosen);
    EXPECT_TRUE(Dialog.TestName.Equals("A1BC"));
    EXPECT_TRUE(Dialog.TestFileName.Equals("A1BC.TST"));
    EXPECT_EQ(TextAt(14, 25, 6), " 3:05P"); // the clock as the box closed
    EXPECT_STREQ(Tests.TestFile.name, "A1BC.TST");
    EXPECT_EQ(TextAt(3, 10, 10), std::string(10, ' ')); // the box has closed
}

TEST_F(Dialog_, EscOrAnEmptyNameLoadsNothing) {
    for (auto keys : {std::vector<uint16_t>{'a', 27}, std::vector<uint16_t>{13}}) {
        SetUp();
        Shell.TestLoaded = true;
        Tests.FileChosen = true; // as the last good Open left it
        Dialog.TestName.Set("OLD");
        Script(keys);
        RunResult r = Exec([] { OpenCommand(); });
        EXPECT_TRUE(r.returned);
        EXPECT_FALSE(Tests.FileChosen);
        EXPECT_TRUE(Shell.TestLoaded);
        EXPECT_EQ(TextAt(3, 10, 10), std::string(10, ' '));
    }
}

// A failed load after a name was typed leaves no test loaded, so no result is ever stored
// under the new name with the earlier test's questions.
TEST_F(Dialog_, FailedLoadLeavesNoTestLoaded) {
    Shell.TestLoaded = true;
    Script({'n', 'o', 'p', 'e', 13, 27, 27});
    RunResult r = Exec([] { OpenCommand(); });
    EXPECT_TRUE(r.returned);
    EXPECT_EQ(Errors.LastError, 174);
    EXPECT_FALSE(Shell.TestLoaded);
}

// Leaving a later Open with Esc or an empty name keeps the loaded test's name, so the stored
// record names the test whose questions were asked.
TEST_F(Dialog_, LeftOpenKeepsTheLoadedTestsNameForTheRecord) {
    std::string choices[4] = {"cat", "dog", "cow", "hen"};
    using Keys = std::vector<uint16_t>;
    for (const Keys& leave : {Keys{27}, Keys{13}, Keys{'x', 8, 13}, Keys{'n', 'e', 'w', 27}}) {
        SetUp();
        WriteFile("ANIMALS.TST", EntryBytes("Animal?", choices, "1"));
        WriteFile(ScoreLogName, "");
        Keys keys = Keys{'o', 13} + TypeText("animals") + Keys{13};
        keys = keys + Keys{'o', 13} + leave;
        keys = keys + Keys{'t', 13} + TypeText("Zoe") + Keys{13, '1', 27};
        keys = keys + Keys{Key::Left, 13, 13};
        Script(keys);
        EXPECT_EQ(RunProgram().exitCode, 0);
        std::string log = ReadFile(ScoreLogName);
        ASSERT_EQ(log.size(), 62u);
        EXPECT_EQ(log.substr(41, 8), std::string(1, char(7)) + "ANIMALS");
        EXPECT_TRUE(Dialog.TestFileName.Equals("ANIMALS.TST"));
    }
}

// A test file added while the list pauses neither shows nor shifts the list: page two holds
// the 51st name alone.
TEST_F(Dialog_, FileAddedDuringThePauseShiftsNothing) {
    MakeFiles(51);
    pc.onKey = [](size_t i) {
        if (i == 0) std::ofstream(std::filesystem::path(Pc.rootDir) / "T00.TST");
    };
    ShowDialog({'x'});
    EXPECT_EQ(TextAt(5, 13, 12), "T51.TST     ");
    EXPECT_EQ(TextAt(19, 13, 12), std::string(12, ' '));
}
