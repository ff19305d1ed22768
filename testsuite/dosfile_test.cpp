// DOS names, directory search and record files on drive C:, with real files.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <iterator>
#include <map>
#include <numeric>
#include <vector>

#include "dosfile_helpers.h"
#include "formats/dosname.h"
#include "platform/hostfs.h"

// ---- Names --------------------------------------------------------------------------------

TEST(DosName, ProgramNamesParseOrFailAsDosDoes) {
    struct Case {
        const char* in;
        uint8_t code;
        const char* name;
    } cases[] = {
        {"abc.tst", 0, "ABC.TST"},
        {"C:\\abc.tst", 0, "ABC.TST"},
        {"c:Abc", 0, "ABC"},
        {"\\A.B", 0, "A.B"},
        {"ABC.", 0, "ABC"},
        {"ABCDEFGH.TST", 0, "ABCDEFGH.TST"},
        {"{~}!-_@.$#&", 0, "{~}!-_@.$#&"},
        {"ABCDEFGHI.TST", 2, ""},
        {"A.TSTX", 2, ""},
        {"*.TST", 2, ""},
        {"A?.TST", 2, ""},
        {"A B.TST", 2, ""},
        {".TST", 2, ""},
        {"A.B.C", 2, ""},
        {"A+B.TST", 2, ""},
        {"\xe9.TST", 2, ""},
        {"", 3, ""},
        {".", 3, ""},
        {"..", 3, ""},
        {"..\\X.TST", 3, ""},
        {"C:\\SUB\\X.TST", 3, ""},
        {"SUB/X.TST", 3, ""},
        {"A:X.TST", 3, ""},
        {"D:\\X.TST", 3, ""},
        {"C:\\", 3, ""},
        {"C:\\\\X.TST", 3, ""},
        {"C:", 3, ""},
    };
    for (const Case& c : cases) {
        char name[DosNameSize] = "";
        EXPECT_EQ(ParseDosName(c.in, name), c.code) << c.in;
        if (c.code == 0) {
            EXPECT_STREQ(name, c.name) << c.in;
        }
    }
}

TEST(DosName, HostFilesOnTheDriveAreValidNamesInAnyCase) {
    struct Case {
        const char* host;
        const char* dos; // nullptr: not on the drive
    } cases[] = {
        {"Abc.Tst", "ABC.TST"}, {"readme", "README"}, {"abc.", nullptr},
        {".hidden", nullptr},   {"a b.tst", nullptr}, {"abc.tst~", nullptr},
        {"ABCDEFGHI", nullptr}, {"a*b.tst", nullptr}, {"r\xc3\xa9.tst", nullptr},
        {"..", nullptr},        {"a.b.c", nullptr},
    };
    for (const Case& c : cases) {
        char name[DosNameSize] = "";
        EXPECT_EQ(HostNameToDos(c.host, name), c.dos != nullptr) << c.host;
        if (c.dos) {
            EXPECT_STREQ(name, c.dos) << c.host;
        }
    }
}

// The listing's own way through a host name gives the name HostNameToDos gives, and refuses
// what it refuses, for every name of up to four bytes from a set of the bytes where they could
// part, and for names of every length of base and extension up to and past their bounds.
TEST(DosName, TheListingReadsEveryHostNameAsHostNameToDosDoes) {
    const std::string bytes("aZ0.!~{ *?/\\:|+\"\x01\x7f\x80\xe9\xff", 21);
    std::vector<std::string> hosts{""};
    for (size_t from = 0; hosts.back().size() < 4; from++)
        for (char b : bytes) hosts.push_back(hosts[from] + b);
    for (size_t base = 0; base <= 10; base++)
        for (size_t ext = 0; ext <= 12 - base; ext++)
            for (const char* dot : {"", ".", ".."}) {
                hosts.push_back(std::string(base, 'b') + dot + std::string(ext, 'e'));
                hosts.push_back(std::string(base, 'b') + dot + std::string(ext, 'E') + "\xe9");
            }
    for (const std::string& host : hosts) {
        char dos[DosNameSize] = "", tmpl[DosTemplateSize];
        DriveEntry entry, zeros{};
        std::memset(&entry, 0xAA, sizeof entry);
        bool valid = HostNameToDos(host.c_str(), dos);
        ASSERT_EQ(HostNameToDrive(host.c_str(), entry, tmpl), valid) << host;
        if (!valid) continue;
        std::memcpy(zeros.name, dos, std::strlen(dos));
        std::memcpy(zeros.host, host.data(), host.size());
        ASSERT_EQ(std::memcmp(&entry, &zeros, sizeof entry), 0) << host << " zero-filled";
        char parsed[DosTemplateSize];
        ASSERT_EQ(ParseDosPattern(dos, parsed), 0) << host;
        ASSERT_EQ(std::string(tmpl, DosTemplateSize), std::string(parsed, DosTemplateSize)) << host;
    }
}

TEST(DosName, WildcardsMatchAsDosDoes) {
    struct Case {
        const char* pattern;
        const char* name;
        bool match;
    } cases[] = {
        {"*.TST", "ABC.TST", true},
        {"*.TST", "ABC.TSX", false},
        {"*.tst", "ABC.TST", true},
        {"A*B.TST", "AXX.TST", true},
        {"A*B.TST", "BXB.TST", false},
        {"A?.TST", "A.TST", true},
        {"A?.TST", "AB.TST", true},
        {"A?.TST", "ABC.TST", false},
        {"?B.TST", "B.TST", false},
        {"*", "README", true},
        {"*", "A.TST", false},
        {"*.", "README", true},
        {"*.*", "README", true},
        {"*.*", "A.B", true},
        {"*.T?", "A.T", true},
        {"*.T?", "A.TST", false},
        {"*.T*", "A.TST", true},
        {"????????.???", "ABCDEFGH.TST", true},
        {"ABC.TST", "ABC.TST", true},
        {"ABC.TST", "ABCD.TST", false},
        {"C:\\A*.*", "AB.C", true},
        {"\\?.TST", "A.TST", true},
        {"ABCDEFGH*.TST", "ABCDEFGH.TST", true},
    };
    for (const Case& c : cases) {
        char tmpl[DosTemplateSize];
        ASSERT_EQ(ParseDosPattern(c.pattern, tmpl), 0) << c.pattern;
        EXPECT_EQ(MatchesTemplate(tmpl, c.name), c.match) << c.pattern << " ~ " << c.name;
    }
    struct Bad {
        const char* pattern;
        uint8_t code;
    } bad[] = {{"C:\\SUB\\*.TST", 3}, {"A:*.*", 3}, {"..\\*.*", 3}, {"*.TSTX", 2}, {"A|*.TST", 2}};
    for (const Bad& b : bad) {
        char tmpl[DosTemplateSize];
        EXPECT_EQ(ParseDosPattern(b.pattern, tmpl), b.code) << b.pattern;
    }
}

// ---- Directory search ---------------------------------------------------------------------

class DriveSearch : public DriveTest {
  protected:
    uint8_t dta[43];

    void SetUp() override {
        DriveTest::SetUp();
        std::memset(dta, 0xAA, sizeof dta);
        DosSetDta(dta);
    }
    // Every name a search delivers, in order.
    std::vector<std::string> List(const char* pattern) {
        std::vector<std::string> names;
        for (uint8_t rc = DosFindFirst(pattern, 0); rc == 0; rc = DosFindNext())
            names.push_back(reinterpret_cast<const char*>(dta + 30));
        return names;
    }
};

TEST_F(DriveSearch, ListsOrdinaryValidFilesInNameOrder) {
    for (const char* name : {"b.tst", "Ccc.Tst", "A.TST", "zz.txt", "LONGNAME1.TST", ".x.tst",
                             "x y.tst", "a*.tst", "E.TS"})
        Put(name, "x");
    fs::create_directory(drive / "DIR.TST");
    fs::create_directory(drive / "SUB");
    Put("SUB/IN.TST", "x");
    fs::create_symlink(drive / "A.TST", drive / "LNK.TST");
    fs::create_symlink("/dev/null", drive / "DEV.TST");
    fs::create_symlink(drive / "SUB", drive / "DIRLNK.TST");
    mkfifo((drive / "PIPE.TST").c_str(), 0644);

    using V = std::vector<std::string>;
    EXPECT_EQ(List("C:\\*.TST"), (V{"A.TST", "B.TST", "CCC.TST", "LNK.TST"}));
    EXPECT_EQ(List("*.*"), (V{"A.TST", "B.TST", "CCC.TST", "E.TS", "LNK.TST", "ZZ.TXT"}));
    EXPECT_EQ(List("c:?.t*"), (V{"A.TST", "B.TST", "E.TS"}));
    EXPECT_EQ(DosFindFirst("Q*.*", 0), 18);
    EXPECT_EQ(DosFindFirst("C:\\SUB\\*.TST", 0), 3);
    EXPECT_EQ(DosFindFirst("*.TSTX", 0), 2);
    EXPECT_EQ(DosFindNext(), 18) << "a failed FindFirst leaves nothing to continue";
}

TEST_F(DriveSearch, SearchRecordCarriesTheStateAndTheFoundFile) {
    Put("A.TST", std::string(70000, 'x'));
    Put("B.TST", "");
    Put("C.DAT", "");
    chmod((drive / "B.TST").c_str(), 0444);
    std::tm when{};
    when.tm_year = 2024 - 1900, when.tm_mon = 2, when.tm_mday = 15;
    when.tm_hour = 13, when.tm_min = 45, when.tm_sec = 31, when.tm_isdst = -1;
    timespec times[2] = {{mktime(&when), 0}, {mktime(&when), 0}};
    utimensat(AT_FDCWD, (drive / "A.TST").c_str(), times, 0);

    ASSERT_EQ(DosFindFirst("*.TST", 0), 0);
    EXPECT_EQ(dta[21], 0x20);
    EXPECT_EQ(dta[22] | dta[23] << 8, 13 << 11 | 45 << 5 | 15);
    EXPECT_EQ(dta[24] | dta[25] << 8, 44 << 9 | 3 << 5 | 15);
    EXPECT_EQ(dta[26] | dta[27] << 8 | dta[28] << 16 | dta[29] << 24, 70000);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(dta + 30), 13),
              std::string("A.TST\0\0\0\0\0\0\0\0", 13));

    // A second search in another record runs alongside; each goes on from its own state. The
    // record is 43 bytes: the byte after it is never touched.
    uint8_t other[44];
    other[43] = 0x5A;
    uint8_t saved[43];
    std::memcpy(saved, dta, sizeof dta);
    DosSetDta(other);
    ASSERT_EQ(DosFindFirst("*.DAT", 0x16), 0);
    EXPECT_STREQ(reinterpret_cast<char*>(other + 30), "C.DAT");
    EXPECT_EQ(other[0], 3) << "drive C:";
    EXPECT_EQ(other[12], 0x16) << "the attribute mask searched with";
    EXPECT_EQ(other[43], 0x5A);
    DosSetDta(dta);
    ASSERT_EQ(DosFindNext(), 0);
    EXPECT_STREQ(reinterpret_cast<char*>(dta + 30), "B.TST");
    EXPECT_EQ(dta[21], 0x21) << "read-only";
    EXPECT_EQ(DosFindNext(), 18);
    DosSetDta(other);
    EXPECT_EQ(DosFindNext(), 18);

    // The state is the record's bytes: a copy taken after the first match goes on from there,
    // and a new FindFirst starts over.
    DosSetDta(saved);
    ASSERT_EQ(DosFindNext(), 0);
    EXPECT_STREQ(reinterpret_cast<char*>(saved + 30), "B.TST");
    DosSetDta(dta);
    ASSERT_EQ(DosFindFirst("*.TST", 0), 0);
    EXPECT_STREQ(reinterpret_cast<char*>(dta + 30), "A.TST");
}

// A file's time outside what DOS packs (1980 to 2107) is shown as the nearest end of that range.
TEST_F(DriveSearch, FoundTimesOutsideTheDosRangeAreClampedToItsEnds) {
    const struct {
        int year, mon, day, hour, min, sec;
        int dosTime, dosDate;
    } cases[] = {
        {1979, 12, 31, 23, 59, 58, 0, 0 << 9 | 1 << 5 | 1},
        {1980, 6, 1, 12, 30, 10, 12 << 11 | 30 << 5 | 5, 0 << 9 | 6 << 5 | 1},
        {2107, 6, 1, 8, 0, 0, 8 << 11, 127 << 9 | 6 << 5 | 1},
        {2108, 1, 1, 0, 0, 0, 23 << 11 | 59 << 5 | 29, 127 << 9 | 12 << 5 | 31},
    };
    auto stamp = [&](const char* name, const auto& c) {
        std::tm when{};
        when.tm_year = c.year - 1900, when.tm_mon = c.mon - 1, when.tm_mday = c.day;
        when.tm_hour = c.hour, when.tm_min = c.min, when.tm_sec = c.sec, when.tm_isdst = -1;
        timespec times[2] = {{mktime(&when), 0}, {mktime(&when), 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, (drive / name).c_str(), times, 0), 0);
    };
    Put("A.TST", "");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.year);
        stamp("A.TST", c);
        ASSERT_EQ(DosFindFirst("A.TST", 0), 0);
        EXPECT_EQ(dta[22] | dta[23] << 8, c.dosTime);
        EXPECT_EQ(dta[24] | dta[25] << 8, c.dosDate);
    }
    // In one search, files of the same time and of others in turn each show their own.
    const int turns[] = {1, 1, 2, 1, 0, 0, 3, 2};
    for (int i = 0; i < 8; i++) {
        std::string name = std::string(1, char('A' + i)) + ".DAT";
        Put(name, "");
        stamp(name.c_str(), cases[turns[i]]);
    }
    int i = 0;
    for (uint8_t rc = DosFindFirst("*.DAT", 0); rc == 0; rc = DosFindNext(), i++) {
        SCOPED_TRACE(reinterpret_cast<const char*>(dta + 30));
        ASSERT_LT(i, 8);
        EXPECT_EQ(dta[22] | dta[23] << 8, cases[turns[i]].dosTime);
        EXPECT_EQ(dta[24] | dta[25] << 8, cases[turns[i]].dosDate);
    }
    EXPECT_EQ(i, 8);
}

TEST_F(DriveSearch, NamesDifferingOnlyInCaseAreOneEntryTheFirstInByteOrder) {
    Put("abc.TST", "third");
    Put("Abc.tst", "second");
    Put("ABC.TST", "first");
    EXPECT_EQ(List("*.*"), std::vector<std::string>{"ABC.TST"});
    DosFile f{};
    ASSERT_EQ(OpenFile(f, "abc.tst", 5, FileMode::ReadOnly), 0);
    char rec[5];
    FileRead(f, rec);
    EXPECT_EQ(IoResult(), 0);
    EXPECT_EQ(std::string(rec, 5), "first");
    FileClose(f);
}

// Names alike in their first eight bytes list in byte order all the same, and of host names
// that differ only in case there, the first in byte order is the one listed.
TEST_F(DriveSearch, NamesAlikeInTheirFirstEightBytesListInByteOrder) {
    for (const char* name :
         {"ABCDEFGH.TSB", "ABCDEFGH.tsa", "ABCDEFGH", "ABCDEFGH.T", "ABCDEFG.TST"})
        Put(name, "xx");
    Put("ABCDEFGH.TsA", "1");
    std::vector<std::pair<std::string, int>> listed;
    for (uint8_t rc = DosFindFirst("*.*", 0); rc == 0; rc = DosFindNext())
        listed.emplace_back(reinterpret_cast<const char*>(dta + 30), dta[26]);
    EXPECT_EQ(listed, (std::vector<std::pair<std::string, int>>{{"ABCDEFG.TST", 2},
                                                                {"ABCDEFGH", 2},
                                                                {"ABCDEFGH.T", 2},
                                                                {"ABCDEFGH.TSA", 1},
                                                                {"ABCDEFGH.TSB", 2}}));
}

// Names that differ in any one of their bytes, by any of the characters a name may hold, or in
// their length, list in byte order; of host names alike but for case, the first in byte order.
TEST_F(DriveSearch, NamesListInByteOrderWhicheverByteTheyDifferIn) {
    const std::string chars = "!#$%&'()-0123456789@ABCDEFGHIJKLMNOPQRSTUVWXYZ^_`{}~";
    std::map<std::string, std::string> firstHost; // DOS name -> its first host name
    uint32_t seed = 12345;
    auto next = [&](size_t below) {
        seed = seed * 1103515245 + 12345;
        return size_t(seed >> 8) % below;
    };
    for (int i = 0; i < 400; i++) {
        std::string stem(1 + next(8), 'Q'), ext(next(4), 'E');
        for (char& c : stem) c = next(3) ? chars[next(chars.size())] : 'M';
        for (char& c : ext) c = next(2) ? chars[next(chars.size())] : 'E';
        std::string dos = ext.empty() ? stem : stem + "." + ext, host = dos;
        if (next(4) == 0)
            std::transform(host.begin(), host.end(), host.begin(),
                           [&](char c) { return next(2) ? char(std::tolower(c)) : c; });
        auto [at, added] = firstHost.emplace(dos, host);
        if (!added && host < at->second) at->second = host;
        Put(host, host);
    }
    std::vector<std::pair<std::string, std::string>> listed, expected;
    for (uint8_t rc = DosFindFirst("*.*", 0); rc == 0; rc = DosFindNext()) {
        listed.emplace_back(reinterpret_cast<const char*>(dta + 30), "");
        DosFile f{};
        ASSERT_EQ(OpenFile(f, listed.back().first.c_str(), 1, FileMode::ReadOnly), 0);
        for (uint32_t b = 0; b < uint32_t(dta[26]); b++) {
            char c;
            FileRead(f, &c);
            listed.back().second += c;
        }
        FileClose(f);
        ASSERT_EQ(IoResult(), 0);
    }
    for (const auto& [dos, host] : firstHost) expected.emplace_back(dos, host);
    EXPECT_EQ(listed, expected);

    // Pairs whose only difference is one bit of one byte, at each byte of a name (the ninth one
    // of a shorter name too), and pairs whose bytes past the eighth differ in turn: each pair
    // alone in its search, in byte order whichever order the folder holds them in.
    const std::vector<std::pair<const char*, const char*>> pairs = {
        {"@ZZZZZZZ.ZZZ", "AZZZZZZZ.ZZZ"}, {"Z0ZZZZZZ.ZZZ", "Z1ZZZZZZ.ZZZ"},
        {"ZZBZZZZZ.ZZZ", "ZZCZZZZZ.ZZZ"}, {"ZZZ^ZZZZ.ZZZ", "ZZZ_ZZZZ.ZZZ"},
        {"ZZZZ$ZZZ.ZZZ", "ZZZZ%ZZZ.ZZZ"}, {"ZZZZZ8ZZ.ZZZ", "ZZZZZ9ZZ.ZZZ"},
        {"ZZZZZZ(Z.ZZZ", "ZZZZZZ)Z.ZZZ"}, {"ZZZZZZZ&.ZZZ", "ZZZZZZZ'.ZZZ"},
        {"ZZZZZZZZ.DZZ", "ZZZZZZZZ.EZZ"}, {"ZZZZZZZZ.Z2Z", "ZZZZZZZZ.Z3Z"},
        {"ZZZZZZZZ.ZZF", "ZZZZZZZZ.ZZG"}, {"ZZZZZZZ.B", "ZZZZZZZ.C"},
        {"ZZZZZZZ.AB", "ZZZZZZZ.BA"},     {"ZZZZZZZZ.AB", "ZZZZZZZZ.BA"}};
    for (auto [first, second] : pairs) {
        Put(second, "");
        Put(first, "");
        std::string pattern = first;
        for (size_t i = 0; i < pattern.size(); i++)
            if (pattern[i] != second[i]) pattern[i] = '?';
        EXPECT_EQ(List(pattern.c_str()), (std::vector<std::string>{first, second})) << pattern;
        fs::remove(drive / first);
        fs::remove(drive / second);
    }
}

// A search steps through the folder as it was when the search began: a file added meanwhile is
// not shown and shifts nothing; one removed or turned into something else while the listing
// pauses is passed over, and one changed meanwhile is shown as it is now.
TEST_F(DriveSearch, ASearchListsTheFolderAsItWasWhenItBegan) {
    for (const char* name : {"A.TST", "C.TST", "E.TST", "G.TST", "I.TST", "K.TST", "M.TST"})
        Put(name, "x");
    std::ofstream(base / "outside") << "outside";
    ASSERT_EQ(DosFindFirst("*.TST", 0), 0);
    EXPECT_STREQ(reinterpret_cast<char*>(dta + 30), "A.TST");
    Put("B.TST", "x");
    fs::remove(drive / "E.TST");
    fs::remove(drive / "G.TST");
    fs::create_directory(drive / "G.TST");
    Put("I.TST", "longer");
    fs::remove(drive / "K.TST");
    fs::create_symlink("../outside", drive / "K.TST");
    fs::remove(drive / "M.TST");
    fs::create_symlink("I.TST", drive / "M.TST");
    AdvanceHostClock(1000000); // the listing pauses for a second
    std::vector<std::pair<std::string, int>> rest;
    while (DosFindNext() == 0) rest.emplace_back(reinterpret_cast<const char*>(dta + 30), dta[26]);
    EXPECT_EQ(rest,
              (std::vector<std::pair<std::string, int>>{{"C.TST", 1}, {"I.TST", 6}, {"M.TST", 6}}))
        << "as they are now";
    fs::remove(drive / "G.TST");
    EXPECT_EQ(List("*.TST"),
              (std::vector<std::string>{"A.TST", "B.TST", "C.TST", "I.TST", "M.TST"}))
        << "a new search sees the folder as it is now";

    // One whose last matches went meanwhile ends there, and stays ended when asked again.
    ASSERT_EQ(DosFindFirst("*.TST", 0), 0);
    ASSERT_EQ(DosFindNext(), 0);
    for (const char* name : {"C.TST", "I.TST", "M.TST"}) fs::remove(drive / name);
    AdvanceHostClock(1000000);
    EXPECT_EQ(DosFindNext(), 18);
    Put("D.TST", "x");
    EXPECT_EQ(DosFindNext(), 18);
}

// A look at a file that fails (other than for a file gone) passes the file over, as a file
// gone does; the search goes on with the next.
TEST_F(DriveSearch, AFailedLookPassesItsFileOver) {
    for (const char* name : {"A.TST", "B.TST", "C.TST", "D.TST"}) Put(name, "x");
    FailHostCall(HostFn::Fstatat, EIO, 3);
    EXPECT_EQ(List("*.TST"), (std::vector<std::string>{"A.TST", "B.TST", "D.TST"}));
    FailHostCall(HostFn::Fstatat, EACCES, 1, true);
    EXPECT_EQ(DosFindFirst("*.TST", 0), 18);
}

// A long search gives the same records, byte for byte, whichever way its looks are taken: by
// threads side by side, by the calling thread alone where no thread can be started, or a few
// at a time anew at each call, as after a pause. The odd entries sit among the names that the
// threads look at.
TEST_F(DriveSearch, ALongSearchGivesTheSameRecordsWhicheverWayItsLooksAreTaken) {
    constexpr int Files = 1300;
    PutEmpty("F%04d.TST", Files);
    Put("F0600A.TST", std::string(300, 'x'));
    Put("F0600B.TST", "ro");
    chmod((drive / "F0600B.TST").c_str(), 0444);
    fs::create_symlink("F0600A.TST", drive / "F0600C.TST");
    fs::create_symlink("../outside", drive / "F0600D.TST");
    std::ofstream(base / "outside") << "x";
    fs::create_directory(drive / "F0600E.TST");
    mkfifo((drive / "F0600F.TST").c_str(), 0644);
    fs::create_symlink("F0600E.TST", drive / "F0600G.TST");
    fs::create_symlink("GONE", drive / "F0600H.TST");
    ASSERT_EQ(truncate((drive / "F0601.TST").c_str(), off_t(5) << 30), 0); // sparse, 5 GiB
    Put("f0602.tst", "second in byte order");
    timespec old[2] = {{300000000, 0}, {300000000, 0}}; // 1979
    utimensat(AT_FDCWD, (drive / "F0603.TST").c_str(), old, 0);

    auto records = [&](bool pauses) {
        std::vector<std::string> all;
        for (uint8_t rc = DosFindFirst("*.TST", 0); rc == 0; rc = DosFindNext()) {
            all.emplace_back(reinterpret_cast<const char*>(dta), sizeof dta);
            all.back().replace(17, 4, 4, '#'); // the snapshot's number, new to each search
            if (pauses) AdvanceHostClock(10000);
        }
        return all;
    };
    auto count = [](HostFn fn, long result) {
        const std::vector<HostCallMade>& calls = HostCallsMade();
        return std::count_if(calls.begin(), calls.end(),
                             [&](auto& c) { return c.fn == fn && c.result == result; });
    };
    long before = ThreadsOfThisProcess();
    RecordHostCalls(true);
    std::vector<std::string> threads = records(false);
    RecordHostCalls(false);
    EXPECT_GE(count(HostFn::ThreadCreate, 0), 2) << "threads took part";
    EXPECT_EQ(count(HostFn::ThreadJoin, 0), count(HostFn::ThreadCreate, 0));
    EXPECT_EQ(ThreadsOfThisProcess(before), before) << "none left running";

    FailHostCall(HostFn::ThreadCreate, EAGAIN, 1, true);
    RecordHostCalls(true);
    std::vector<std::string> alone = records(false);
    RecordHostCalls(false);
    EXPECT_EQ(count(HostFn::ThreadCreate, 0), 0);
    InjectHostFault(HostCall::List, 0, 0); // no fault
    std::vector<std::string> paused = records(true);

    EXPECT_EQ(alone, threads);
    EXPECT_EQ(paused, threads);
    ASSERT_EQ(threads.size(), size_t(Files + 3));
    auto found = [&](const char* name) -> const uint8_t* {
        for (const std::string& r : threads)
            if (r.compare(30, std::strlen(name) + 1, name, std::strlen(name) + 1) == 0)
                return reinterpret_cast<const uint8_t*>(r.data());
        return nullptr;
    };
    auto size = [](const uint8_t* r) {
        return uint32_t(r[26] | r[27] << 8 | r[28] << 16) | uint32_t(r[29]) << 24;
    };
    for (const char* gone : {"F0600D.TST", "F0600E.TST", "F0600F.TST", "F0600G.TST", "F0600H.TST"})
        EXPECT_EQ(found(gone), nullptr) << gone;
    ASSERT_NE(found("F0600A.TST"), nullptr);
    ASSERT_NE(found("F0600B.TST"), nullptr);
    ASSERT_NE(found("F0600C.TST"), nullptr);
    EXPECT_EQ(size(found("F0600A.TST")), 300u);
    EXPECT_EQ(size(found("F0600C.TST")), 300u) << "the link shows the file it leads to";
    EXPECT_EQ(found("F0600B.TST")[21], 0x21);
    EXPECT_EQ(found("F0600C.TST")[21], 0x20);
    EXPECT_EQ(size(found("F0601.TST")), UINT32_MAX);
    EXPECT_EQ(size(found("F0602.TST")), 0u) << "F0602.TST, not f0602.tst";
    EXPECT_EQ(found("F0603.TST")[24] | found("F0603.TST")[25] << 8, 1 << 5 | 1);
}

// A long folder's read that fails part way, beside the thread that makes its entries or without
// it, gives the failure's code, leaves no thread running, and the next search lists it whole.
TEST_F(DriveSearch, ALongFolderWhoseReadFailsPartWayGivesItsCode) {
    PutEmpty("F%04d.TST", 3000);
    long before = ThreadsOfThisProcess();
    static int made, failAt, failErr;
    const struct {
        int nth; // the folder's read that fails
        int err;
        uint8_t code;
    } cases[] = {{2, EACCES, 5}, {3, EMFILE, 4}, {4, ENOENT, 3}};
    // The read's fault is set as the read is made, after the thread's fault took its start.
    SetHostFnHook(HostFn::Getdents, [] {
        if (++made == failAt) FailHostCall(HostFn::Getdents, failErr);
    });
    for (bool helped : {true, false}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << c.nth << (helped ? " helped" : " alone"));
            made = 0, failAt = c.nth, failErr = c.err;
            if (!helped) FailHostCall(HostFn::ThreadCreate, EAGAIN, 1, true);
            RecordHostCalls(true);
            EXPECT_EQ(DosFindFirst("*.TST", 0), c.code);
            RecordHostCalls(false);
            const std::vector<HostCallMade>& calls = HostCallsMade();
            auto reads = std::count_if(calls.begin(), calls.end(),
                                       [](auto& m) { return m.fn == HostFn::Getdents; });
            auto started = std::count_if(calls.begin(), calls.end(), [](auto& m) {
                return m.fn == HostFn::ThreadCreate && m.result == 0;
            });
            EXPECT_EQ(reads, c.nth);
            EXPECT_EQ(started, helped ? 1 : 0);
            EXPECT_EQ(ThreadsOfThisProcess(before), before);
            InjectHostFault(HostCall::List, 0, 0); // no fault
            failAt = 0;
            EXPECT_EQ(List("*.TST").size(), 3000u);
        }
    }
    SetHostFnHook(HostFn::Getdents, nullptr);
}

// A long folder's read goes on while the thread that makes its entries waits (here at its first
// look at a link, for a tenth of a second): the read waits in turn for the blocks not yet made,
// and never writes over one, so every name is listed.
TEST_F(DriveSearch, ALongFolderReadAheadOfItsEntriesListsEveryName) {
    std::vector<std::string> names;
    for (int i = 0; i < 6000; i++) {
        char name[16];
        std::snprintf(name, sizeof name, i % 50 ? "F%04d.TST" : "L%04d.TST", i);
        names.push_back(name);
        if (i % 50) {
            Put(name, "");
        } else {
            fs::create_symlink("F0001.TST", drive / name);
        }
    }
    std::sort(names.begin(), names.end());
    static std::atomic<bool> waited;
    waited = false;
    SetHostFnHook(HostFn::Fstat, [] {
        if (gettid() != getpid() && !waited.exchange(true)) usleep(100000);
    });
    std::vector<std::string> listed = List("*.TST");
    SetHostFnHook(HostFn::Fstat, nullptr);
    EXPECT_TRUE(waited) << "the entries were made beside the read";
    EXPECT_EQ(listed, names);
}

// More names than a 16-bit count reaches are all listed, each once, in name order; the looks
// at them are taken in runs of 8192 at most.
TEST_F(DriveSearch, MoreThan65535FilesAllList) {
    constexpr int Files = 65540;
    PutEmpty("F%05d.TST", Files);
    std::vector<long> looks = LooksPerCall([](size_t) { return 0; });
    EXPECT_EQ(looks.size(), size_t(Files + 1));
    EXPECT_EQ(std::accumulate(looks.begin(), looks.end(), 0L), Files) << "one look a name";
    Runs runs = RunsOf(looks);
    ASSERT_GE(runs.size(), 6u);
    EXPECT_EQ(runs[4], (std::pair<size_t, long>{9361, 8192}));
    EXPECT_EQ(*std::max_element(looks.begin(), looks.end()), 8192);
    int count = 0;
    bool ordered = true;
    std::string last;
    RecordHostCalls(true);
    for (uint8_t rc = DosFindFirst("*.TST", 0); rc == 0; rc = DosFindNext()) {
        std::string name = reinterpret_cast<const char*>(dta + 30);
        ordered = ordered && name > last;
        last = name;
        count++;
    }
    RecordHostCalls(false);
    EXPECT_EQ(count, Files);
    EXPECT_TRUE(ordered);
    EXPECT_EQ(last, "F65539.TST");
    // One thread beside the folder's read; two beside the caller for the run of 1024, three for
    // each of the eight after it.
    const std::vector<HostCallMade>& calls = HostCallsMade();
    EXPECT_EQ(std::count_if(calls.begin(), calls.end(),
                            [](auto& c) { return c.fn == HostFn::ThreadCreate && c.result == 0; }),
              1 + 2 + 8 * 3);
}

// A link's target as long as a link holds (4095 bytes) is read whole: the file it names is
// listed and opened.
TEST_F(DriveSearch, ALinkWithTheLongestTargetLeadsToItsFile) {
    Put("A.DAT", "a");
    std::string target;
    while (target.size() < 4095 - 5) target += "./";
    target += "A.DAT";
    ASSERT_EQ(target.size(), 4095u);
    fs::create_symlink(target, drive / "LONG.DAT");
    EXPECT_EQ(List("L*.*"), std::vector<std::string>{"LONG.DAT"});
    DosFile f{};
    EXPECT_EQ(OpenFile(f, "LONG.DAT", 1, FileMode::ReadOnly), 0);
    FileClose(f);
}

TEST_F(DriveSearch, MissingRootIsPathNotFound) {
    PowerOn(backend, (base / "gone").c_str());
    EXPECT_EQ(DosFindFirst("*.*", 0), 3);
    DosFile f{};
    EXPECT_EQ(OpenFile(f, "A.TST", 1, FileMode::ReadOnly), 3);
}

// ---- Record files -------------------------------------------------------------------------

using DosFiles = DriveTest;

TEST_F(DosFiles, RecordsRoundTripAndTheNameFindsAnyCase) {
    Put("Abc.Tst", "0123456789");
    DosFile f{};
    ASSERT_EQ(OpenFile(f, "abc.tst", 4, FileMode::ReadWrite), 0);
    EXPECT_STREQ(f.name, "ABC.TST");
    EXPECT_EQ(FileSizeBytes(f), 10u);
    FileSeek(f, 1);
    EXPECT_EQ(FilePosBytes(f), 4u);
    FileWrite(f, "WXYZ");
    FileSeek(f, 3);
    FileWrite(f, "abcd");
    EXPECT_EQ(FilePosBytes(f), 16u);
    FileSeek(f, 0);
    char rec[4];
    FileRead(f, rec);
    EXPECT_EQ(std::string(rec, 4), "0123");
    FileClose(f);
    EXPECT_EQ(IoResult(), 0);
    EXPECT_EQ(Get("Abc.Tst"), std::string("0123WXYZ89\0\0abcd", 16));
}

TEST_F(DosFiles, NamesOffTheDriveNeverReachTheHost) {
    std::ofstream(base / "OUT.TST") << "x";
    fs::create_directory(drive / "SUB");
    Put("SUB/IN.TST", "x");
    fs::create_directory(drive / "DIR.TST");
    Put("A*.TST", "x");
    struct Case {
        const char* name;
        uint16_t code;
    } cases[] = {
        {"..\\OUT.TST", 3}, {"\\..\\OUT.TST", 3}, {"C:..\\OUT.TST", 3}, {"../OUT.TST", 3},
        {"OUT.TST", 2},     {"SUB\\IN.TST", 3},   {"IN.TST", 2},        {"DIR.TST", 2},
        {"A*.TST", 2},      {"A?.TST", 2},        {"D:\\OUT.TST", 3},   {"SUB", 2},
    };
    for (const Case& c : cases) {
        for (FileMode mode : {FileMode::ReadOnly, FileMode::ReadWrite}) {
            DosFile f{};
            EXPECT_EQ(OpenFile(f, c.name, 1, mode), c.code) << c.name;
            EXPECT_FALSE(f.open) << c.name;
        }
    }
}

TEST_F(DosFiles, MisuseGivesNeverNamedNotOpenAndAccessDenied) {
    DosFile never{};
    FileReset(never, 1, FileMode::ReadOnly);
    EXPECT_EQ(IoResult(), 102);
    char one[1];
    FileRead(never, one);
    EXPECT_EQ(IoResult(), 102);
    FileClose(never);
    EXPECT_EQ(IoResult(), 102);

    Put("A.DAT", "abcd");
    DosFile f{};
    FileAssign(f, "A.DAT");
    char rec[2];
    FileRead(f, rec);
    EXPECT_EQ(IoResult(), 103);
    FileWrite(f, rec);
    EXPECT_EQ(IoResult(), 103);
    FileSeek(f, 0);
    EXPECT_EQ(IoResult(), 103);
    EXPECT_EQ(FileSizeBytes(f), 0u);
    EXPECT_EQ(IoResult(), 103);
    FileClose(f);
    EXPECT_EQ(IoResult(), 103);

    ASSERT_EQ(OpenFile(f, "A.DAT", 2, FileMode::ReadOnly), 0);
    FileWrite(f, "zz");
    EXPECT_EQ(IoResult(), 5) << "a file opened for reading refuses writes";
    FileClose(f);
    EXPECT_EQ(Get("A.DAT"), "abcd");

    ASSERT_EQ(OpenFile(f, "A.DAT", 2, FileMode::WriteOnly), 0);
    FileRead(f, rec);
    EXPECT_EQ(IoResult(), 5) << "a file opened for writing alone refuses reads";
    FileClose(f);
}

// A log that its writers may not read (mode 0200, as a class's students see it) takes an
// append by length and seek alone, under the lock, and its partial tail is written over.
TEST_F(DosFiles, AWriteOnlyOpenAppendsUnderTheLockWithoutReading) {
    Put("W.DAT", "abcdx");
    chmod((drive / "W.DAT").c_str(), 0200);
    DosFile f{};
    ASSERT_EQ(OpenFile(f, "W.DAT", 2, FileMode::WriteOnly), 0);
    FileSeek(f, FileSizeBytes(f) / 2);
    FileWrite(f, "yz");
    EXPECT_EQ(IoResult(), 0);
    SetLockWaitMs(20);
    EXPECT_EQ(InChild([] {
                  DosFile other{};
                  return int(OpenFile(other, "W.DAT", 2, FileMode::WriteOnly));
              }),
              5)
        << "a write-only open holds the lock";
    SetLockWaitMs(5000);
    FileClose(f);
    EXPECT_EQ(IoResult(), 0);
    EXPECT_EQ(Get("W.DAT"), "abcdyz");
}

TEST_F(DosFiles, FileWithoutWriteBitsIsReadOnlyEvenForRoot) {
    Put("A.DAT", "abcd");
    for (mode_t mode : std::initializer_list<mode_t>{0444, 0400, 0555}) {
        chmod((drive / "A.DAT").c_str(), mode);
        DosFile f{};
        EXPECT_EQ(OpenFile(f, "A.DAT", 2, FileMode::ReadWrite), 5) << std::oct << mode;
        EXPECT_EQ(OpenFile(f, "A.DAT", 2, FileMode::ReadOnly), 0) << std::oct << mode;
        FileClose(f);
    }
    chmod((drive / "A.DAT").c_str(), 0200);
    DosFile f{};
    EXPECT_EQ(OpenFile(f, "A.DAT", 2, FileMode::ReadWrite), 0) << "one write bit is enough";
    FileClose(f);
}

// A FIFO put in the file's place between the listing and the open is not opened as the file,
// nor waited on: the file is not found, whichever way it is opened.
static std::string SwapPath;
TEST_F(DosFiles, AFifoSwappedInAsTheFileOpensIsFileNotFound) {
    SwapPath = (drive / "A.DAT").string();
    for (FileMode mode : {FileMode::ReadOnly, FileMode::ReadWrite}) {
        Put("A.DAT", "x");
        SetHostCallHook([](HostCall call) {
            if (call != HostCall::Open) return;
            unlink(SwapPath.c_str());
            mkfifo(SwapPath.c_str(), 0644);
        });
        DosFile f{};
        EXPECT_EQ(OpenFile(f, "A.DAT", 1, mode), 2);
        EXPECT_FALSE(f.open);
        SetHostCallHook(nullptr);
        unlink(SwapPath.c_str());
    }
}

TEST_F(DosFiles, ShortReadAndACodeTakenOnceThatHoldsOffLaterOperations) {
    Put("A.DAT", "0123456789");
    DosFile f{};
    ASSERT_EQ(OpenFile(f, "A.DAT", 4, FileMode::ReadOnly), 0);
    char rec[4];
    FileRead(f, rec);
    FileRead(f, rec);
    EXPECT_EQ(IoResult(), 0);
    FileRead(f, rec);
    EXPECT_EQ(IoResult(), 100);
    EXPECT_EQ(IoResult(), 0);

    // A code not yet taken: the next operations do nothing, until it is taken.
    DosFile missing{};
    FileAssign(missing, "NONE.DAT");
    FileReset(missing, 4, FileMode::ReadOnly);
    FileSeek(f, 0);
    FileRead(f, rec);
    DosFile g{};
    FileAssign(g, "A.DAT");
    FileReset(g, 4, FileMode::ReadOnly);
    EXPECT_FALSE(g.open);
    EXPECT_EQ(IoResult(), 2);
    EXPECT_EQ(IoResult(), 0);
    EXPECT_EQ(FilePosBytes(f), 10u) << "the seek did not run";
    FileClose(f); // the close still lets go of the file while a code is pending
    EXPECT_FALSE(f.open);
}

TEST_F(DosFiles, TooManyOpenFilesIsCodeFour) {
    Put("A.DAT", "x");
    int rc = InChild([] {
        rlimit lim{12, 12};
        setrlimit(RLIMIT_NOFILE, &lim);
        static DosFile files[16];
        for (DosFile& f : files) {
            uint16_t code = OpenFile(f, "A.DAT", 1, FileMode::ReadOnly);
            if (code != 0) return int(code);
        }
        return 0;
    });
    EXPECT_EQ(rc, 4);
}

// A long session searches and opens again and again: searches and failed opens let go of
// what they took, so a file still opens after many of them.
TEST_F(DosFiles, SearchesAndFailedOpensLetGoOfTheirFiles) {
    Put("A.DAT", "x");
    Put("RO.DAT", "x");
    chmod((drive / "RO.DAT").c_str(), 0444);
    int rc = InChild([] {
        rlimit lim{12, 12};
        setrlimit(RLIMIT_NOFILE, &lim);
        uint8_t dta[43];
        DosSetDta(dta);
        for (int i = 0; i < 30; i++) {
            if (DosFindFirst("*.DAT", 0) != 0) return 100 + i;
            DosFile ro{};
            if (OpenFile(ro, "RO.DAT", 1, FileMode::ReadWrite) != 5) return 150 + i;
        }
        DosFile f{};
        return int(OpenFile(f, "A.DAT", 1, FileMode::ReadOnly));
    });
    EXPECT_EQ(rc, 0);
}

// Searches left unfinished, each in a record of its own, hold one folder between them at most,
// and each still goes on to its next name when taken up again: two taken up in turn (each
// still has its snapshot) and more than are kept at once.
TEST_F(DosFiles, UnfinishedSearchesHoldOneFolderAtMost) {
    Put("A.DAT", "x");
    Put("B.DAT", "x");
    Put("C.DAT", "x");
    auto openFds = [] {
        return std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator{});
    };
    auto before = openFds();
    uint8_t two[2][43];
    for (int step = 0; step < 3; step++) {
        for (auto& d : two) {
            DosSetDta(d);
            ASSERT_EQ(step == 0 ? DosFindFirst("*.DAT", 0) : DosFindNext(), 0);
            EXPECT_EQ(d[30], 'A' + step);
            EXPECT_LE(openFds(), before + 1);
        }
    }
    for (auto& d : two) {
        DosSetDta(d);
        EXPECT_EQ(DosFindNext(), 18);
    }
    EXPECT_EQ(openFds(), before);
    uint8_t dta[6][43];
    for (auto& d : dta) {
        DosSetDta(d);
        ASSERT_EQ(DosFindFirst("*.DAT", 0), 0);
        EXPECT_STREQ(reinterpret_cast<char*>(d + 30), "A.DAT");
    }
    EXPECT_LE(openFds(), before + 1);
    for (const char* next : {"B.DAT", "C.DAT"}) {
        for (auto& d : dta) {
            DosSetDta(d);
            ASSERT_EQ(DosFindNext(), 0);
            EXPECT_STREQ(reinterpret_cast<char*>(d + 30), next);
            EXPECT_LE(openFds(), before + 1);
        }
    }
    for (auto& d : dta) {
        DosSetDta(d);
        EXPECT_EQ(DosFindNext(), 18);
    }
    EXPECT_EQ(openFds(), before);
}

// A full disk: a file-size limit with SIGXFSZ ignored stops the write part-way.
TEST_F(DosFiles, WritePastTheFileSizeLimitIsShortWriteNeverSuccess) {
    struct Case {
        size_t before;   // file length before the write
        uint32_t record; // record number written, 62 bytes each
        size_t after;    // the limit is 100 bytes
    } cases[] = {{90, 1, 100}, {100, 1, 100}, {124, 2, 124}};
    std::string rec(62, 'R');
    for (size_t i = 0; i < rec.size(); i++) rec[i] = char('A' + i % 26);
    for (const Case& c : cases) {
        std::string old(c.before, 'o');
        Put("PLOXE.SCR", old);
        int rc = InChild([&] {
            signal(SIGXFSZ, SIG_IGN);
            rlimit lim{100, 100};
            setrlimit(RLIMIT_FSIZE, &lim);
            DosFile f{};
            if (OpenFile(f, "PLOXE.SCR", 62, FileMode::ReadWrite) != 0) return 1;
            FileSeek(f, c.record);
            FileWrite(f, rec.data());
            int code = IoResult();
            FileClose(f);
            return code + IoResult();
        });
        EXPECT_EQ(rc, 101) << c.before;
        std::string now = Get("PLOXE.SCR");
        ASSERT_EQ(now.size(), c.after) << c.before;
        size_t at = c.record * 62;
        EXPECT_EQ(now.substr(0, std::min(at, c.before)), old.substr(0, std::min(at, c.before)));
        if (c.after > at) {
            EXPECT_EQ(now.substr(at), rec.substr(0, c.after - at));
        }
    }
}

// Positions are 32-bit: a record may end at the last byte they reach, one further is refused
// whole and nothing lands on disk.
TEST_F(DosFiles, ARecordEndsAtTheLastByteAPositionReachesAndNoFurther) {
    constexpr uint32_t Last = UINT32_MAX / 5 - 1; // 5-byte records: this one ends at UINT32_MAX
    const struct {
        uint32_t record;
        int code;
        off_t size;
    } cases[] = {{Last, 0, off_t(UINT32_MAX)}, {Last + 1, 101, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.record);
        Put("EDGE.SCR", "");
        DosFile f{};
        ASSERT_EQ(OpenFile(f, "EDGE.SCR", 5, FileMode::ReadWrite), 0);
        FileSeek(f, c.record);
        FileWrite(f, "12345");
        EXPECT_EQ(IoResult(), c.code);
        FileClose(f);
        EXPECT_EQ(IoResult(), 0);
        struct stat st;
        ASSERT_EQ(stat((drive / "EDGE.SCR").c_str(), &st), 0);
        EXPECT_EQ(st.st_size, c.size);
        if (c.size > 0) {
            int fd = open((drive / "EDGE.SCR").c_str(), O_RDONLY);
            char tail[5] = {};
            EXPECT_EQ(pread(fd, tail, 5, c.size - 5), 5);
            close(fd);
            EXPECT_EQ(std::string(tail, 5), "12345");
        }
    }
}

// ---- Device faults through interrupt 24h ----------------------------------------------

static int CritCalls;
static uint16_t CritDi;
static uint8_t CritAnswer;
static void RecordingCritHandler(CpuRegs& regs) {
    CritCalls++;
    CritDi = regs.di;
    regs.ax = uint16_t((regs.ax & 0xFF00) | CritAnswer);
}

TEST_F(DosFiles, DeviceFaultsAskInterrupt24hAndFailWhateverItAnswers) {
    enum Step { OpenRW, OpenRO, Read, Write, CloseWritten, CloseRead, Search };
    struct Case {
        HostCall call;
        int err;
        Step step;
        uint16_t code;
        int di; // -1: interrupt 24h is not called
    } cases[] = {
        {HostCall::Open, EROFS, OpenRW, 19, 0x00},
        {HostCall::Open, ENXIO, OpenRO, 21, 0x02},
        {HostCall::Open, EIO, OpenRO, 31, 0x0C},
        {HostCall::Read, EIO, Read, 30, 0x0B},
        {HostCall::Write, EIO, Write, 29, 0x0A},
        {HostCall::Write, EROFS, Write, 19, 0x00},
        {HostCall::Flush, EIO, CloseWritten, 29, 0x0A},
        {HostCall::Close, EIO, CloseWritten, 29, 0x0A},
        {HostCall::List, EIO, Search, 31, 0x0C},
        {HostCall::List, EIO, OpenRO, 31, 0x0C},
        {HostCall::Write, ENOSPC, Write, 101, -1},
        {HostCall::Flush, EDQUOT, CloseWritten, 101, -1},
        {HostCall::Open, EACCES, OpenRO, 5, -1},
        {HostCall::Open, EMFILE, OpenRW, 4, -1},
        {HostCall::Flush, EIO, CloseRead, 0, -1}, // nothing written, nothing flushed
        // Host errors of no device fault: each operation's own code.
        {HostCall::List, ENOENT, Search, 3, -1},
        {HostCall::List, EINVAL, Search, 3, -1},
        {HostCall::Read, EINVAL, Read, 100, -1},
        {HostCall::Write, EINVAL, Write, 101, -1},
        {HostCall::Open, EINVAL, OpenRO, 5, -1},
        {HostCall::Open, ENOTDIR, OpenRO, 3, -1},
    };
    DosSetIntVector(0x24, RecordingCritHandler);
    for (uint8_t answer : {uint8_t(0), uint8_t(1), uint8_t(2), uint8_t(3)}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << "case " << &c - cases << ", answer " << int(answer));
            Put("F.DAT", "0123456789");
            CritAnswer = answer;
            CritCalls = 0;
            CritDi = 0xFFFF;
            DosFile f{};
            char buf[2];
            bool opens = c.step == OpenRW || c.step == OpenRO;
            if (!opens && c.step != Search) {
                ASSERT_EQ(OpenFile(f, "F.DAT", 2, FileMode::ReadWrite), 0);
            }
            if (c.step == CloseWritten) FileWrite(f, "ab");
            if (c.step == CloseRead) FileRead(f, buf);
            ASSERT_EQ(IoResult(), 0);
            InjectHostFault(c.call, c.err);
            uint16_t code = 0;
            switch (c.step) {
            case OpenRW:
                code = OpenFile(f, "F.DAT", 2, FileMode::ReadWrite);
                break;
            case OpenRO:
                code = OpenFile(f, "F.DAT", 2, FileMode::ReadOnly);
                break;
            case Read:
                FileRead(f, buf);
                break;
            case Write:
                FileWrite(f, "ab");
                break;
            case CloseWritten:
            case CloseRead:
                FileClose(f);
                break;
            case Search:
                code = DosFindFirst("*.*", 0);
                break;
            }
            if (c.step >= Read && c.step <= CloseRead) code = IoResult();
            EXPECT_EQ(code, c.code);
            EXPECT_EQ(CritCalls, c.di < 0 ? 0 : 1);
            if (c.di >= 0) {
                EXPECT_EQ(CritDi & 0xFF, c.di);
            }
            InjectHostFault(c.call, 0, 0);
            FileClose(f);
            IoResult();
        }
    }
}
