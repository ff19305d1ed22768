// Faults around test files: a file that changes length while it is read, a folder named like
// a test, names that differ only in case, and more files than one page of the dialog.
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "errors/errors.h"
#include "fault_helpers.h"
#include "quiz/quiz.h"
#include "shell/shell.h"

namespace {
std::string Questions(int from, int to) {
    std::string bytes;
    for (int i = from; i <= to; i++) {
        std::string choices[4] = {"a", "b", "c", "d"};
        bytes += EntryBytes("Question " + std::to_string(i), choices, "1");
    }
    return bytes;
}

// The file the hook rewrites, its new bytes, and the read call (counted from 1) it runs at.
std::filesystem::path ChangedFile;
std::string ChangedTo;
int ReadsBeforeChange;
void ChangeFileAtRead(HostCall call) {
    if (call != HostCall::Read || --ReadsBeforeChange != 0) return;
    std::ofstream(ChangedFile, std::ios::binary | std::ios::trunc) << ChangedTo;
}

using TestFileFaults = ProgramFaults;

std::string QuestionText(int k) {
    const auto& q = Tests.Entries[k].Question;
    return std::string(reinterpret_cast<const char*>(q.ch), size_t(q.Length()));
}
} // namespace

TEST_F(TestFileFaults, FileChangingLengthWhileItIsRead) {
    const std::string three = Questions(1, 3);
    struct Case {
        const char* what;
        std::string to; // the file's bytes from the second read on
        std::vector<std::string> messages;
        bool loaded;
        int count;
    } cases[] = {
        {"cut inside the second record", three.substr(0, 181 + 90), {"Read error"}, false, 0},
        {"cut after the first record", three.substr(0, 181), {"Read error"}, false, 0},
        {"grown by two records", Questions(1, 5), {}, true, 5},
        {"grown past fifty records", Questions(1, 51), {"Read error"}, false, 0},
    };
    for (const Case& c : cases) {
        TearDown();
        SetUp();
        WriteFile("VOCAB.TST", three);
        ChangedFile = root / "VOCAB.TST";
        ChangedTo = c.to;
        ReadsBeforeChange = 2;
        SetHostCallHook(ChangeFileAtRead);
        FileAssign(Tests.TestFile, "VOCAB.TST");
        EXPECT_EQ(Shown([] { LoadTest(); }), c.messages) << c.what;
        SetHostCallHook(nullptr);
        EXPECT_EQ(Tests.FileChosen, c.loaded) << c.what;
        EXPECT_FALSE(Tests.TestFile.open) << c.what;
        if (c.loaded) {
            EXPECT_EQ(Tests.EntryCount, c.count) << c.what;
            EXPECT_EQ(QuestionText(c.count), "Question " + std::to_string(c.count)) << c.what;
        }
    }
}

// The length of an open test file failing to be read: the loop reads no record, and the close
// reports that failure's own code, not a read error.
TEST_F(TestFileFaults, ALengthThatCannotBeReadIsReportedAsItsOwnFailure) {
    WriteFile("VOCAB.TST", Questions(1, 2));
    // Armed at the file's open: its first two looks at the file are the open's own.
    SetHostCallHook([](HostCall call) {
        if (call == HostCall::Open) FailHostCall(HostFn::Fstat, EOVERFLOW, 3);
    });
    FileAssign(Tests.TestFile, "VOCAB.TST");
    EXPECT_EQ(Shown([] { LoadTest(); }), std::vector<std::string>{"File access denied"});
    SetHostCallHook(nullptr);
    EXPECT_FALSE(Tests.FileChosen);
    EXPECT_FALSE(Tests.TestFile.open);
}

TEST_F(TestFileFaults, FolderNamedLikeATestIsNeitherListedNorLoaded) {
    std::filesystem::create_directory(root / "FOLDER.TST");
    WriteFile("REAL.TST", Questions(1, 1));
    Shell.TestLoaded = false;
    Script({'f', 'o', 'l', 'd', 'e', 'r', 13, 27, 27});
    Exec([] { OpenCommand(); });
    EXPECT_EQ(shown, (std::vector<std::string>{"File name as typed in not found on disk",
                                               "Use Open /Open again; type name in correctly"}));
    EXPECT_FALSE(Shell.TestLoaded);
    EXPECT_TRUE(std::filesystem::is_directory(root / "FOLDER.TST"));
}

// The grid of each page, read while the dialog waits for a key.
static std::vector<std::vector<std::string>> Pages;
static void ReadGrid(size_t) {
    std::vector<std::string> names;
    for (int row = 13; row <= 22; row++) {
        std::istringstream cells(TextAt(5, row, 68));
        for (std::string name; cells >> name;) names.push_back(name);
    }
    Pages.push_back(names);
}

TEST_F(TestFileFaults, NamesDifferingOnlyInCaseAreOneTestTheFirstInByteOrder) {
    WriteFile("vocab.tst", Questions(7, 7));
    WriteFile("VOCAB.TST", Questions(1, 2));
    WriteFile("Mixed.Tst", Questions(3, 5));
    struct Case {
        std::vector<uint16_t> keys;
        int count;
        const char* first;
    } cases[] = {{{'v', 'o', 'c', 'a', 'b', 13}, 2, "Question 1"},
                 {{'m', 'i', 'x', 'e', 'd', 13}, 3, "Question 3"}};
    for (const Case& c : cases) {
        Shell.TestLoaded = false;
        Script(c.keys);
        Exec([] { OpenCommand(); });
        EXPECT_EQ(shown, std::vector<std::string>{});
        EXPECT_TRUE(Shell.TestLoaded);
        EXPECT_EQ(Tests.EntryCount, c.count);
        EXPECT_EQ(QuestionText(1), c.first);
    }
    Pages.clear();
    pc.onKey = ReadGrid;
    Script({27});
    Exec([] { OpenDialog(); });
    ASSERT_EQ(Pages.size(), 1u);
    EXPECT_EQ(Pages[0], (std::vector<std::string>{"MIXED.TST", "VOCAB.TST"}));
}

TEST_F(TestFileFaults, MoreFilesThanOnePageComeInNameOrderPageByPage) {
    std::vector<std::string> all;
    for (int i = 120; i >= 1; i--) { // created backwards: the order is the drive's own
        char name[16];
        std::snprintf(name, sizeof name, "t%03d.Tst", i);
        WriteFile(name, "");
        std::snprintf(name, sizeof name, "T%03d.TST", i);
        all.insert(all.begin(), name);
    }
    WriteFile("LONGNAME1.TST", "");
    WriteFile("a b.tst", "");
    std::filesystem::create_directory(root / "T000.TST");
    Pages.clear();
    pc.onKey = ReadGrid;
    Script({' ', ' ', 27});
    Exec([] { OpenDialog(); });
    ASSERT_EQ(Pages.size(), 3u);
    EXPECT_EQ(Pages[0], std::vector<std::string>(all.begin(), all.begin() + 50));
    EXPECT_EQ(Pages[1], std::vector<std::string>(all.begin() + 50, all.begin() + 100));
    EXPECT_EQ(Pages[2], std::vector<std::string>(all.begin() + 100, all.end()));
}
