// keldrix-tool and the files it is given: missing folders, names in any letter case, files
// that are no test or no log, UTF-16 sources, FIFOs, inputs too large, and control bytes.
#include <fcntl.h>
#include <malloc.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "tool_helpers.h"

namespace {
class ToolFiles : public ToolDir {};

std::string Utf16(const std::string& ascii, bool bigEndian) {
    std::string s;
    for (char c : ascii) {
        s.push_back(bigEndian ? '\0' : c);
        s.push_back(bigEndian ? c : '\0');
    }
    return s;
}

// Runs the tool in a child process that must end within seconds, its messages on the
// child's standard error: a call that would hang or abort fails the test instead.
void ToolInChild(const std::vector<std::string>& args) {
    alarm(10);
    ToolRun r = Tool(args);
    std::fputs(r.err.c_str(), stderr);
    std::fflush(stderr);
    std::_Exit(r.status);
}

size_t LineCount(const std::string& s) {
    return size_t(std::count(s.begin(), s.end(), '\n'));
}
} // namespace

TEST_F(ToolFiles, InitMakesTheFolderAndMakeSaysWhichFolderIsMissing) {
    ToolRun init = Tool({"init", Path("class/year2")});
    EXPECT_EQ(init.status, 0) << init.err;
    EXPECT_TRUE(std::filesystem::is_regular_file(dir / "class/year2/PLOXE.SCR"));
    EXPECT_NE(init.err.find("created the folder " + Path("class/year2")), std::string::npos)
        << init.err;

    Write("words.csv", CsvQuestions(2));
    ToolRun make = Make("words.csv", "room5/WORDS.TST");
    EXPECT_EQ(make.status, 1);
    EXPECT_EQ(make.err, "keldrix-tool: no folder " + Path("room5") +
                            " for the test file; make it first ('mkdir -p " + Path("room5") +
                            "', or 'keldrix-tool init " + Path("room5") +
                            "', which gives it a score log too)\n");
    EXPECT_FALSE(std::filesystem::exists(dir / "room5"));

    // A file where the folder should be is no folder to make.
    Write("plain", "x");
    ToolRun onFile = Tool({"init", Path("plain")});
    EXPECT_EQ(onFile.status, 1);
    EXPECT_EQ(onFile.err.rfind("keldrix-tool: cannot make the folder " + Path("plain") + ": ", 0),
              0u)
        << onFile.err;
    EXPECT_NE(onFile.err, "keldrix-tool: cannot make the folder " + Path("plain") + ": \n");
}

// The tool's calls, run one after another in one process, each leave no descriptor open: a
// test read whole, one reached through a link, a folder by a test's name, a class folder's logs,
// a kept version looked for in its folder.
TEST_F(ToolFiles, NoCallLeavesADescriptorOpen) {
    auto open = [] {
        return std::distance(std::filesystem::directory_iterator("/proc/self/fd"), {});
    };
    Write("words.csv", CsvQuestions(2));
    ASSERT_EQ(Make("words.csv", "WORDS.TST").status, 0);
    std::filesystem::create_symlink("WORDS.TST", dir / "LINK.TST");
    std::filesystem::create_symlink("../secret", dir / "OUT.TST");
    std::filesystem::create_directory(dir / "SUB.TST");
    ASSERT_EQ(Tool({"init", dir.string()}).status, 0);
    std::filesystem::create_directory(dir / "VERSIONS");
    const std::vector<std::string> calls[] = {
        {"show", Path("WORDS.TST"), "--version", "12345678"},
        {"show", Path("WORDS.TST")},
        {"show", Path("LINK.TST")},
        {"show", Path("OUT.TST")},
        {"show", Path("SUB.TST")},
        {"scores", dir.string()},
        {"check", Path("WORDS.TST")},
    };
    for (const auto& args : calls) {
        auto before = open();
        Tool(args);
        EXPECT_EQ(open(), before) << args[0] << " " << args[1];
    }
}

TEST_F(ToolFiles, ScoresNamesTheFolderAskedFor) {
    ToolRun typo = Tool({"scores", Path("clas")});
    EXPECT_EQ(typo.status, 1);
    EXPECT_EQ(typo.err, "keldrix-tool: no folder or score log " + Path("clas") +
                            "; 'keldrix-tool init " + Path("clas") +
                            "' makes the folder with an empty score log\n");
    ToolRun log = Tool({"scores", Path("OTHER.SCR")});
    EXPECT_EQ(log.err, "keldrix-tool: no score log " + Path("OTHER.SCR") + "; 'keldrix-tool init " +
                           dir.string() + "' creates an empty one\n");
}

TEST_F(ToolFiles, ScoresRefusesWhatIsNoScoreLog) {
    Write("words.csv", CsvQuestions(3));
    ASSERT_EQ(Make("words.csv", "WORDS.TST").status, 0);
    std::string short40 = Read("WORDS.TST");
    short40[0] = char(40); // a question of 40 characters: the first byte of a score record
    Write("SHORT.TST", short40);
    Write("notes.txt", std::string(62, 'x'));
    std::string binary(124, '\x01');
    Write("DATA.BIN", binary);
    struct {
        const char* file;
        std::string looks;
    } cases[] = {
        {"WORDS.TST", "it looks like a test file of 3 questions"},
        {"SHORT.TST", "it looks like a test file of 3 questions"},
        {"words.csv", "it looks like text (a CSV or Aiken source?)"},
        {"notes.txt", "it looks like text (a CSV or Aiken source?)"},
        {"DATA.BIN", "its first record has not the shape of a score record"},
    };
    for (const auto& c : cases) {
        ToolRun r = Tool({"scores", Path(c.file)});
        EXPECT_EQ(r.status, 1) << c.file;
        EXPECT_EQ(r.out, "") << c.file;
        EXPECT_EQ(r.err.rfind("keldrix-tool: " + Path(c.file) + " is no score log: " + c.looks, 0),
                  0u)
            << r.err;
    }
}

TEST_F(ToolFiles, EveryCommandFindsANameAsTheProgramDoes) {
    Write("words.csv", CsvQuestions(2));
    ASSERT_EQ(Make("words.csv", "WORDS.TST").status, 0);
    EXPECT_EQ(Tool({"show", Path("words.tst")}).status, 0);
    EXPECT_EQ(Tool({"check", Path("Words.Tst")}).out, Path("Words.Tst") + ": ok, 2 questions\n");
    EXPECT_EQ(Tool({"init", dir.string()}).status, 0);
    EXPECT_EQ(Tool({"scores", Path("ploxe.scr")}).status, 0);

    // Of two host files under one name the program opens the first in name order.
    Write("words.tst", "not this one");
    ToolRun twin = Tool({"show", Path("words.tst"), "--csv"});
    EXPECT_EQ(twin.status, 0) << twin.err;
    EXPECT_NE(twin.out.find("Question 2"), std::string::npos);
}

TEST_F(ToolFiles, Utf16WithAByteOrderMarkReadsLikeUtf8) {
    std::string csv = "question,1,2,3,4,answer\n" + CsvQuestions(3);
    Write("utf8.csv", csv);
    ASSERT_EQ(Make("utf8.csv", "UTF8.TST").status, 0);
    struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"little-endian", "\xFF\xFE" + Utf16(csv, false)},
        {"big-endian", std::string("\xFE\xFF") + Utf16(csv, true)},
        {"a last byte of no unit", "\xFF\xFE" + Utf16(csv, false) + "x"},
    };
    for (const auto& c : cases) {
        Write("utf16.csv", c.bytes);
        ToolRun r = Make("utf16.csv", "UTF16.TST", {"--force"});
        EXPECT_EQ(r.status, 0) << c.what << r.err;
        EXPECT_EQ(Read("UTF16.TST"), Read("UTF8.TST")) << c.what;
    }
    // A character whose code unit has a high byte, in either order.
    Write("sigma.csv", "\xCE\xA3,b,c,d,e,1\n");
    ASSERT_EQ(Make("sigma.csv", "SIGMA.TST").status, 0);
    for (bool big : {false, true}) {
        Write("sigma16.csv", std::string(big ? "\xFE\xFF\x03\xA3" : "\xFF\xFE\xA3\x03", 4) +
                                 Utf16(",b,c,d,e,1\n", big));
        ToolRun r = Make("sigma16.csv", "SIGMA16.TST", {"--force"});
        EXPECT_EQ(r.status, 0) << big << r.err;
        EXPECT_EQ(Read("SIGMA16.TST"), Read("SIGMA.TST")) << big;
    }
    // An accented letter and a character beyond the first 64K, as surrogates.
    Write("accent.csv",
          std::string("\xFF\xFE\xE9\x00,\x00\x3D\xD8\x00\xDE", 10) + Utf16(",b,c,d,1\n", false));
    ToolRun accent = Make("accent.csv", "ACCENT.TST");
    EXPECT_EQ(accent.status, 1);
    EXPECT_NE(accent.err.find("\"\xF0\x9F\x98\x80\" (U+1F600) has no code page 437 form"),
              std::string::npos)
        << accent.err;

    // The ends of the surrogate ranges, and surrogates that make no pair.
    struct {
        std::string units; // little-endian, after the mark
        const char* named;
    } pairs[] = {
        {std::string("\x00\xD8\x00\xDC", 4), "(U+10000)"},
        {std::string("\xFF\xDB\xFF\xDF", 4), "(U+10FFFF)"},
        {std::string("\xFF\xDB", 2) + Utf16("x", false), "(U+FFFD)"},
        {std::string("\x00\xD8", 2) + Utf16("x", false), "(U+FFFD)"},
        {std::string("\x00\xDC", 2), "(U+FFFD)"},
        {std::string("\xFF\xDF", 2), "(U+FFFD)"},
    };
    for (const auto& p : pairs) {
        Write("pair.csv", "\xFF\xFE" + p.units + Utf16(",b,c,d,e,1\n", false));
        ToolRun r = Make("pair.csv", "PAIR.TST");
        EXPECT_EQ(r.status, 1) << p.named;
        EXPECT_NE(r.err.find(std::string(p.named) + " has no code page 437 form"),
                  std::string::npos)
            << r.err;
    }

    Write("nobom.csv", Utf16(csv, false));
    ToolRun nobom = Make("nobom.csv", "NOBOM.TST");
    EXPECT_EQ(nobom.status, 1);
    EXPECT_EQ(LineCount(nobom.err), 1u) << nobom.err;
    EXPECT_NE(nobom.err.find("UTF-16 without a byte order mark"), std::string::npos) << nobom.err;
    Write("nobom.csv", Utf16("ab", false)); // the fewest bytes that tell
    EXPECT_NE(Make("nobom.csv", "NOBOM.TST").err.find("UTF-16 without a byte order mark"),
              std::string::npos);
}

TEST_F(ToolFiles, AnythingButARegularFileIsRefusedAndNothingHangs) {
    ASSERT_EQ(mkfifo(Path("PLOXE.SCR").c_str(), 0600), 0);
    ASSERT_EQ(mkfifo(Path("FIFO.TST").c_str(), 0600), 0);
    ASSERT_EQ(mkfifo(Path("fifo.csv").c_str(), 0600), 0);
    const std::string notRegular = "is not a regular file";
    EXPECT_EXIT(ToolInChild({"scores", dir.string()}), testing::ExitedWithCode(1), notRegular);
    EXPECT_EXIT(ToolInChild({"show", Path("FIFO.TST")}), testing::ExitedWithCode(1), notRegular);
    EXPECT_EXIT(ToolInChild({"check", Path("FIFO.TST")}), testing::ExitedWithCode(1), "");
    EXPECT_EXIT(ToolInChild({"make", Path("fifo.csv"), "-o", Path("F.TST")}),
                testing::ExitedWithCode(1), notRegular);
    EXPECT_EXIT(ToolInChild({"init", dir.string()}), testing::ExitedWithCode(1), "already exists");
    EXPECT_EXIT(ToolInChild({"make", "/dev/zero", "-o", Path("Z.TST")}), testing::ExitedWithCode(1),
                "cannot read /dev/zero: it is not a regular file");
    std::filesystem::create_directory(dir / "SUB.TST");
    ToolRun folder = Tool({"show", Path("SUB.TST")});
    EXPECT_EQ(folder.status, 1);
    EXPECT_NE(folder.err.find("cannot read " + Path("SUB.TST") + ": it is a folder"),
              std::string::npos)
        << folder.err;
}

// An installed tool takes the demo tests installed beside it, in ../share/keldrix/demo.
TEST_F(ToolFiles, InitDemoCopiesTheTestsInstalledBesideTheTool) {
    std::filesystem::create_directories(dir / "bin");
    std::filesystem::create_directories(dir / "share/keldrix/demo");
    std::filesystem::copy_file(KELDRIX_TOOL_PROGRAM, dir / "bin/keldrix-tool");
    Write("only.csv", CsvQuestions(4));
    ASSERT_EQ(Make("only.csv", "share/keldrix/demo/ONLY.TST").status, 0);
    int messages = open(Path("messages.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(messages, 0);
    EXPECT_EQ(ToolProgram(Path("bin/keldrix-tool"),
                          {"init", "--demo", "--no-answers", Path("room")}, messages, messages),
              0)
        << Read("messages.txt");
    close(messages);
    std::vector<std::string> room;
    for (const auto& e : std::filesystem::directory_iterator(dir / "room"))
        room.push_back(e.path().filename().string());
    std::sort(room.begin(), room.end());
    EXPECT_EQ(room, (std::vector<std::string>{"ONLY.TST", "PLOXE.SCR"}));
    EXPECT_EQ(Read("room/ONLY.TST"), Read("share/keldrix/demo/ONLY.TST"));
}

TEST_F(ToolFiles, AnInputLargerThanAnyTestIsRefusedUnread) {
    Write("huge.csv", std::string(2 << 20, 'x'));
    ToolRun r = Make("huge.csv", "HUGE.TST");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "keldrix-tool: cannot read " + Path("huge.csv") +
                         ": it is 2097152 bytes, more than the 1048576 (1 MiB) that any source "
                         "of a test of at most 50 questions needs; is it the right file?\n");
    Write("HUGE.TST", std::string(2 << 20, '\0'));
    EXPECT_NE(Tool({"show", Path("HUGE.TST")}).err.find("more than the 1048576 (1 MiB)"),
              std::string::npos);

    // Standard input has no size to look at first: it is read up to one byte past the limit.
    int saved = dup(STDIN_FILENO), in = open(Path("huge.csv").c_str(), O_RDONLY);
    ASSERT_GE(in, 0);
    dup2(in, STDIN_FILENO);
    close(in);
    ToolRun piped = Tool({"make", "-", "-o", Path("PIPED.TST")});
    dup2(saved, STDIN_FILENO);
    close(saved);
    EXPECT_EQ(piped.status, 1);
    EXPECT_NE(piped.err.find(": it is longer than the 1048576 (1 MiB) that any source"),
              std::string::npos)
        << piped.err;
    EXPECT_FALSE(std::filesystem::exists(dir / "PIPED.TST"));
}

// init --class: what it gives the folder and every log, a log there already too, said in its
// notes; a group by name as well as by number, and a group that does not exist refused.
TEST_F(ToolFiles, InitWithAClassGroupSetsAndSaysTheGroupOfTheFolderAndOfLogsThatExist) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root, to give files a group of its choice";
    const gid_t group = 4242; // no member needed: root may give any group
    std::filesystem::create_directory(dir / "class");
    Write("class/PLOXE.SCR", "");
    ASSERT_EQ(chmod(Path("class").c_str(), 0755), 0);
    ASSERT_EQ(chmod(Path("class/PLOXE.SCR").c_str(), 0600), 0);
    ToolRun r = Tool({"init", "--class=4242", Path("class")});
    EXPECT_EQ(r.status, 1) << "a log existed";
    const std::string words = "mode 0620 (rw--w----), group 4242: the class adds to it, only you "
                              "read it\n";
    EXPECT_EQ(r.err, "keldrix-tool: gave " + Path("class") +
                         " the group 4242, mode 2750: the class lists it and reads its tests, "
                         "others cannot enter it, and files made in it take the group\n"
                         "keldrix-tool: " +
                         Path("class/PLOXE.SCR") +
                         " already exists (0 results); its records left as they are; " + words +
                         "keldrix-tool: created " + Path("class/PLOXE.ANS") +
                         ", an empty answers log; the program adds a record to it for every run "
                         "that showed a question; " +
                         words);
    for (const char* log : {"class/PLOXE.SCR", "class/PLOXE.ANS"}) {
        struct stat st {};
        ASSERT_EQ(lstat(Path(log).c_str(), &st), 0);
        EXPECT_EQ(st.st_gid, group) << log;
        EXPECT_EQ(st.st_mode & 07777, 0620u) << log;
    }

    ToolRun named = Tool({"init", "--class=root", "--no-answers", Path("named")});
    EXPECT_EQ(named.status, 0) << named.err;
    EXPECT_NE(named.err.find(" the group root, mode 2"), std::string::npos) << named.err;
    ToolRun none = Tool({"init", "--class=nosuchgroupkx", Path("none")});
    EXPECT_EQ(none.status, 2);
    EXPECT_NE(none.err.find("no group nosuchgroupkx on this machine"), std::string::npos)
        << none.err;
    EXPECT_FALSE(std::filesystem::exists(dir / "none"));
}

TEST_F(ToolFiles, ManyProblemsShowAScreenfulThenHowManyMore) {
    std::string csv;
    for (int k = 0; k < 200; k++) csv += CsvRow("Q", "a", "b", "c", "d", "9");
    csv += "q," + std::string(100000, '\xFF') + ",b,c,d,1\n";
    Write("bad.csv", csv);
    ToolRun r = Make("bad.csv", "BAD.TST");
    EXPECT_EQ(r.status, 1);
    EXPECT_LE(LineCount(r.err), 24u) << r.err;
    EXPECT_NE(r.err.find(Path("bad.csv") + ": ... and "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(" more problems\n"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(" problems in " + Path("bad.csv")), std::string::npos) << r.err;
}

// A sanitizer reserves more address space than the limit leaves; g++ says so with
// __SANITIZE_ADDRESS__, clang through __has_feature.
#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define KELDRIX_UNDER_SANITIZER 1
#endif
#endif
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__) &&                             \
    !defined(KELDRIX_UNDER_SANITIZER)
namespace {
// Grows the stack by a quarter of a MiB ahead, so that a limit on address space set after it
// meets an allocation, never the stack.
[[gnu::noinline]] void TouchStack() {
    volatile char block[256 * 1024];
    for (size_t i = 0; i < sizeof block; i += 4096) block[i] = 0;
}

// Threads of other tests in this process (the folder search's lookers) would each be given
// an arena of their own, whose reserved space serves allocations with no new address space,
// whatever the limit: every thread shares the one arena instead, from the process's start.
[[maybe_unused]] const int OneArena = mallopt(M_ARENA_MAX, 1);
} // namespace

TEST_F(ToolFiles, RunningOutOfMemoryIsAMessageAndStatusOne) {
    Write("big.csv", CsvQuestions(20000).substr(0, 1000000));
    auto limited = [&] {
        // What earlier tests in this process freed would hold the CSV's megabyte without new
        // address space. Large blocks are mapped at a fixed threshold; blocks below it take up
        // the freed space (kept, as the child ends), until one needs space of its own. The
        // stack has grown ahead, and the limit leaves one MiB more: too few for the CSV and its
        // copy as it grows.
        mallopt(M_MMAP_THRESHOLD, 128 * 1024);
        auto pagesNow = [] {
            std::ifstream statm("/proc/self/statm");
            size_t pages = 0;
            statm >> pages;
            return pages;
        };
        for (size_t pages = pagesNow(), n = 0; pagesNow() == pages && n < 1000000; n++)
            if (!std::malloc(64 * 1024)) break;
        TouchStack();
        rlimit lim{};
        lim.rlim_cur = lim.rlim_max = pagesNow() * size_t(sysconf(_SC_PAGESIZE)) + (1u << 20);
        setrlimit(RLIMIT_AS, &lim);
        ToolInChild({"make", Path("big.csv"), "-o", Path("BIG.TST")});
    };
    EXPECT_EXIT(limited(), testing::ExitedWithCode(1), "keldrix-tool: out of memory");
}
#endif

TEST_F(ToolFiles, ControlBytesFromAFileNeverReachTheTerminalRaw) {
    const std::string esc = "\x1b]0;owned\x07\xc2\x9b"
                            "2J";
    Write("esc.csv", CsvRow("Q0", "a", "b", "c", "d", "1") + CsvRow("Q", "a", "b", "c", "d", esc) +
                         "x\x9b"
                         "2J,a\n");
    Write("esc.txt", "Q\nA. a\nB. b\nC. c\nD. d\nANSWER: " + esc + "\n");
    Write("GOOD.csv", CsvQuestions(1));
    ASSERT_EQ(Make("GOOD.csv", "GOOD.TST").status, 0);
    std::filesystem::copy_file(dir / "GOOD.TST", dir / ("A" + esc + ".TST"));
    Write("L" + esc + ".SCR", "");
    struct {
        std::vector<std::string> args;
        std::string shown;
    } cases[] = {
        {{"make", Path("esc.csv"), "-o", Path("E.TST")}, "\"\\x1b]0;owned\\x07\\xc2\\x9b2J\""},
        {{"make", Path("esc.csv"), "-o", Path("E.TST")}, "row 3: 2 columns"},
        {{"make", Path("esc.txt"), "-o", Path("E.TST")}, "ANSWER: \\x1b]0;owned\\x07\\xc2\\x9b2J;"},
        {{"make", Path("esc.csv"), "-o", Path("E\x1b.TST")}, "holds \"\\x1b\""},
        {{"check", Path("A" + esc + ".TST")}, "A\\x1b]0;owned\\x07\\xc2\\x9b2J.TST"},
        {{"scores", Path("L" + esc + ".SCR")}, "L\\x1b]0;owned\\x07\\xc2\\x9b2J.SCR: 0 results"},
        {{"scores", Path("L" + esc + ".SCR"), "--json"}, "L\\u001b]0;owned\\u0007\\u009b2J.SCR"},
    };
    for (const auto& c : cases) {
        ToolRun r = Tool(c.args);
        std::string all = r.out + r.err;
        EXPECT_NE(all.find(c.shown), std::string::npos) << all;
        for (char ch : all) EXPECT_TRUE(ch == '\n' || uint8_t(ch) >= 0x20) << all;
        EXPECT_EQ(all.find('\x7f'), std::string::npos);
        EXPECT_EQ(all.find('\x9b'), std::string::npos) << all;
    }
}

// The class folder's files are read as the program reads them: a link counts only while it
// leads to a regular file inside the folder, by a relative or an absolute path; one that
// leads out (a student's link to the teacher's own files, say) is refused by every command
// that would read it, and report writes no page.
TEST_F(ToolFiles, ALinkOutOfTheClassFolderIsReadByNoCommand) {
    std::filesystem::create_directory(dir / "class");
    std::filesystem::create_directory(dir / "class/sub");
    Write("secret.txt", std::string(620, 's'));
    Write("words.csv", CsvQuestions(2));
    ASSERT_EQ(Make("words.csv", "WORDS.TST").status, 0);
    ASSERT_EQ(Tool({"init", Path("class")}).status, 0);
    Write("class/sub/REAL.SCR", "");
    std::filesystem::create_directory(dir / "classic");
    Write("classic/PLOXE.SCR", "");
    struct {
        const char* what;
        std::string target;
        bool inside;
    } cases[] = {
        {"a relative link out", "../secret.txt", false},
        {"an absolute link out", Path("secret.txt"), false},
        {"out and back in", "../class/sub/REAL.SCR", true},
        {"an absolute link in", Path("class/sub/REAL.SCR"), true},
        {"a link to a folder inside", "sub", false},
        {"a dangling link", "sub/NONE.SCR", false},
        {"a link into a folder whose name begins the same", "../classic/PLOXE.SCR", false},
    };
    const std::string refused = "it is a link that leads out of its folder";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(dir / "class/PLOXE.SCR");
        std::filesystem::create_symlink(c.target, dir / "class/PLOXE.SCR");
        ToolRun scores = Tool({"scores", Path("class")});
        ToolRun report = Tool({"report", Path("class"), "-o", Path("page.html")});
        EXPECT_EQ(scores.status, c.inside ? 0 : 1) << scores.err;
        EXPECT_EQ(report.status, c.inside ? 0 : 1) << report.err;
        EXPECT_EQ(std::filesystem::exists(dir / "page.html"), c.inside);
        if (!c.inside) {
            EXPECT_NE(scores.err.find(refused), std::string::npos) << scores.err;
            EXPECT_NE(report.err.find(refused), std::string::npos) << report.err;
        }
        EXPECT_EQ(scores.out.find("sss"), std::string::npos);
        std::filesystem::remove(dir / "page.html");
    }
    // The answers log and the tests likewise.
    std::filesystem::remove(dir / "class/PLOXE.ANS");
    std::filesystem::create_symlink("../secret.txt", dir / "class/PLOXE.ANS");
    ToolRun questions = Tool({"questions", Path("class")});
    EXPECT_EQ(questions.status, 1);
    EXPECT_NE(questions.err.find(refused), std::string::npos) << questions.err;
    std::filesystem::create_symlink("../WORDS.TST", dir / "class/WORDS.TST");
    EXPECT_NE(Tool({"show", Path("class/WORDS.TST")}).err.find(refused), std::string::npos);
    std::filesystem::create_symlink("WORDS.TST", dir / "LINK.TST");
    EXPECT_EQ(Tool({"show", Path("LINK.TST")}).status, 0) << "a link inside its folder";

    // init gives the class's group and modes to the logs themselves, never to what a link
    // in a log's place names.
    std::filesystem::remove(dir / "class/PLOXE.SCR");
    std::filesystem::create_symlink("../secret.txt", dir / "class/PLOXE.SCR");
    auto before = std::filesystem::status(dir / "secret.txt").permissions();
    ToolRun init = Tool({"init", "--class=" + std::to_string(getgid()), Path("class")});
    EXPECT_EQ(init.status, 1) << init.err;
    EXPECT_EQ(std::filesystem::status(dir / "secret.txt").permissions(), before);
}
