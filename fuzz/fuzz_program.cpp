// The whole program on the headless backend: a folder of test files and logs made from the
// input's first bytes, then keys for the menu, the Open dialog, the line editor and the test
// run, with host faults at chosen host calls. Invariants, checked whenever the program waits for
// a key or a delay and when the run ends:
// - no crash (the sanitizers watch);
// - every cell of the page holds what the program last drew there through the cell writer, or
//   the BIOS's clear; a restore of saved cells puts back what the page held at those very cells
//   when they were saved (restoring cells never saved, or saved from elsewhere, is a fault);
//   every cell the writer touches lies on the text page of the current mode;
// - each log keeps its earlier whole records byte for byte; every whole record after them is
//   one the program wrote; what follows is at most one partial record, each byte of it the old
//   tail's there or that of a record the program began to write (short writes over the tail);
// - no key is read while a log is open for writing (its lock would hold others back);
// - no file but the two logs is created, removed or changed (a log past 4 GiB not at all), and
//   no file outside the folder, where links lead, changes; a record names a test of the folder.
//
// Input: byte 0 chooses the folder (bit 0 monochrome; bits 1-2 the score log: none, present,
// read-only, a folder; bit 3 an answers log; bits 4-6 the number of test files; bit 7 sixty
// empty test files more, so that the listing pauses). Then a byte for the score log's whole
// records and tail, one for the answers log's, two per test file (name and record count;
// damage), and one for links and a log past 4 GiB (see MakeLinks). The rest is keys and faults,
// see Decode. fuzz/program_seeds.py writes the seeds that take whole class days to the appends.
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "../testsuite/fresh_machine.h"
#include "formats/answers.h"
#include "fuzz_support.h"
#include "platform/dosfile.h"
#include "platform/headless.h"
#include "platform/hostseam.h"
#include "platform/machine.h"
#include "quiz/quiz.h"
#include "screen/screen.h"
#include "shell/shell.h"

namespace fs = std::filesystem;

namespace {

struct Reader {
    const uint8_t* p;
    const uint8_t* end;
    uint8_t Byte() { return p < end ? *p++ : 0; }
    bool More() const { return p < end; }
};

// ---- The page's shadow -------------------------------------------------------------------
// The page as the program's drawing makes it: each write of the cell writer (PutChar, and the
// saves and restores of boxes and menus) is seen on its way to the page (the link wraps the
// platform's word copies), with where its bytes come from.

struct SavedByte {
    int32_t from; // the page byte it was saved from, or -1: never saved from the page
    uint8_t value;
};

enum class Where { Page, BoxSave, DropSave, OffPage, Other };
struct Place {
    Where where;
    size_t at;
};

struct ShadowData {
    bool active;
    uint8_t page[PageBytes];
    SavedByte boxSave[sizeof Boxes.BoxSave];
    SavedByte dropSave[sizeof Menu.DropSave];
    bool peeked;
    FarPtr lastPeek;
} Shadow;

void ShadowClear(uint8_t attr) {
    for (int i = 0; i < PageBytes; i += 2) {
        Shadow.page[i] = ' ';
        Shadow.page[i + 1] = attr;
    }
}

void ShadowReset() {
    ShadowClear(0x07); // as power-on leaves the page
    for (SavedByte& b : Shadow.boxSave) b = {-1, 0};
    for (SavedByte& b : Shadow.dropSave) b = {-1, 0};
    Shadow.peeked = false;
}

bool Within(const uint8_t* p, const void* base, size_t size, size_t& at) {
    auto* b = static_cast<const uint8_t*>(base);
    if (p < b || p >= b + size) return false;
    at = size_t(p - b);
    return true;
}

Place Locate(FarPtr p) {
    size_t at = 0;
    if (!p.host) {
        uint16_t seg = Pc.videoMode == 7 ? 0xB000 : 0xB800;
        if (p.seg == seg && p.off < PageBytes) return {Where::Page, p.off};
        return {Where::OffPage, 0};
    }
    if (Within(p.host, Pc.page, PageBytes, at)) return {Where::Page, at};
    if (Within(p.host, Boxes.BoxSave, sizeof Boxes.BoxSave, at)) return {Where::BoxSave, at};
    if (Within(p.host, Menu.DropSave, sizeof Menu.DropSave, at)) return {Where::DropSave, at};
    return {Where::Other, 0};
}

SavedByte* SaveSlot(Place p) {
    if (p.where == Where::BoxSave) return &Shadow.boxSave[p.at];
    if (p.where == Where::DropSave) return &Shadow.dropSave[p.at];
    return nullptr;
}

// One byte on its way from src to dst; value is the byte as it is now at src.
void ShadowCopy(FarPtr src, FarPtr dst, uint8_t value) {
    Place from = Locate(src), to = Locate(dst);
    Check(from.where != Where::OffPage && to.where != Where::OffPage,
          "the cell writer stays on the text page of the current mode");
    if (to.where == Where::Page) {
        if (from.where == Where::Page) {
            Shadow.page[to.at] = Shadow.page[from.at];
        } else if (SavedByte* s = SaveSlot(from)) {
            Check(s->from >= 0, "restored cells were saved before");
            Check(size_t(s->from) == to.at, "saved cells go back where they were saved from");
            Shadow.page[to.at] = s->value;
        } else {
            Shadow.page[to.at] = value; // drawn now
        }
    } else if (SavedByte* s = SaveSlot(to)) {
        *s = from.where == Where::Page ? SavedByte{int32_t(from.at), Shadow.page[from.at]}
                                       : SavedByte{-1, 0};
    }
}

void CheckPage() {
    Check(std::memcmp(Shadow.page, Pc.page, PageBytes) == 0,
          "every cell holds what the program last drew there");
}

} // namespace

// The platform's page copies, wrapped at link time (-Wl,--wrap): the cell writer's words pass
// through PeekWord and PokeWord one at a time on a colour adapter, through MoveBlock otherwise.
extern "C" {
uint16_t __real__Z8PeekWord6FarPtr(FarPtr p);
void __real__Z8PokeWord6FarPtrt(FarPtr p, uint16_t w);
void __real__Z9MoveBlock6FarPtrS_t(FarPtr src, FarPtr dst, uint16_t byteCount);
void __real__Z15BiosClearScreenh(uint8_t attr);
void __real__Z16BiosSetVideoModeh(uint8_t mode);

uint16_t __wrap__Z8PeekWord6FarPtr(FarPtr p) {
    Shadow.peeked = true;
    Shadow.lastPeek = p;
    return __real__Z8PeekWord6FarPtr(p);
}

void __wrap__Z8PokeWord6FarPtrt(FarPtr p, uint16_t w) {
    if (Shadow.active) {
        // The word was read by the PeekWord just before; a word from nowhere is drawn now.
        FarPtr src = Shadow.peeked ? Shadow.lastPeek : Near(&w);
        ShadowCopy(src, p, uint8_t(w & 0xFF));
        ShadowCopy(Offset(src, 1), Offset(p, 1), uint8_t(w >> 8));
    }
    Shadow.peeked = false;
    __real__Z8PokeWord6FarPtrt(p, w);
}

void __wrap__Z9MoveBlock6FarPtrS_t(FarPtr src, FarPtr dst, uint16_t byteCount) {
    if (Shadow.active) {
        for (uint16_t i = 0; i < byteCount; i++)
            ShadowCopy(Offset(src, i), Offset(dst, i), PeekByte(Offset(src, i)));
    }
    __real__Z9MoveBlock6FarPtrS_t(src, dst, byteCount);
}

void __wrap__Z15BiosClearScreenh(uint8_t attr) {
    __real__Z15BiosClearScreenh(attr);
    ShadowClear(attr);
}

void __wrap__Z16BiosSetVideoModeh(uint8_t mode) {
    __real__Z16BiosSetVideoModeh(mode);
    ShadowClear(0x07);
}
}

namespace {

// ---- The folder ---------------------------------------------------------------------------

struct TestName {
    const char* host;  // the host file's name
    const char* typed; // what the student types for it
};
// Valid names in several cases, a name too long for 8.3 (never on the drive), and a folder.
const TestName TestNames[8] = {
    {"A.TST", "A"},
    {"WORDS.TST", "WORDS"},
    {"TEST1.TST", "TEST1"},
    {"LONGNAME.TST", "LONGNAME"},
    {"words2.tst", "WORDS2"},
    {"Mixed.Tst", "MIXED"},
    {"TOOLONGNAME.TST", "TOOLONGN"},
    {"DIR.TST", "DIR"},
};
constexpr int FolderTest = 7;
constexpr int LongNameTest = 6;

template <int N> void SetField(CountedStr<N>& f, const std::string& text) {
    f = CountedStr<N>{};
    f.Set(text.c_str());
}

template <class T> std::string Bytes(const T& record) {
    return std::string(reinterpret_cast<const char*>(&record), sizeof record);
}

std::string TestBytes(int count, uint8_t seed, uint8_t damage) {
    std::string bytes;
    for (int k = 0; k < count; k++) {
        TestEntry e{};
        SetField(e.Question, "WORD " + std::to_string(k) + " " + char('A' + (seed + k) % 26));
        const char* choices[4] = {"one", "two", "three", "four"};
        for (int j = 0; j < 4; j++) SetField(e.Choices[j], choices[j]);
        SetField(e.Answer, std::string(1, char('1' + (seed + k) % 4)));
        if (k == 0 && damage % 4 == 2) {
            e.Question.len = 255; // length bytes past their fields
            e.Choices[seed % 4].len = uint8_t(26 + seed % 200);
        }
        if (k == 0 && damage % 4 == 3) SetField(e.Answer, seed % 2 ? "9" : "");
        bytes += Bytes(e);
    }
    if (damage % 4 == 1 && !bytes.empty()) bytes.resize(bytes.size() - 1 - (damage >> 2) % 180);
    return bytes;
}

ScoreRecord OldScore(int k, uint8_t seed) {
    ScoreRecord r{};
    SetField(r.StudentName, "STUDENT " + std::to_string(k * 7 + seed));
    SetField(r.TestName, "OLD");
    SetField(r.Kind, "TST*");
    SetField(r.Percent, "100.00");
    return r;
}

AnswerRecord OldAnswers(int k) {
    AnswerRecord r{};
    r.status = RunCompleted;
    r.questionCount = r.shownCount = 1;
    r.items[0] = AnswerItem{1, '1', 1, {0, 1, 0, 0}};
    StoreLe32(r.scoreRecordNo, uint32_t(k + 1));
    SealAnswerRecord(r);
    return r;
}

void PutFile(const std::string& name, const std::string& bytes) {
    PutDriveFile(name.c_str(), reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

std::string Slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// What a name of the folder is: a regular file and its bytes, one past 4 GiB (its size and its
// first and last 4 KiB), a folder, a symbolic link (its target), or something else.
struct FileState {
    char kind; // 'f', 'h', 'd', 'l', 'o'
    std::string bytes;
    bool operator==(const FileState&) const = default;
};
using FileStates = std::map<std::string, FileState>;

constexpr off_t FourGiB = off_t(1) << 32;

std::string ReadAt(int fd, off_t at, size_t n) {
    std::string bytes(n, '\0');
    ssize_t got = pread(fd, bytes.data(), n, at);
    bytes.resize(got > 0 ? size_t(got) : 0);
    return bytes;
}

FileState StateOf(const fs::path& path) {
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) return {'o', "gone"};
    if (S_ISLNK(st.st_mode)) return {'l', fs::read_symlink(path).string()};
    if (S_ISDIR(st.st_mode)) return {'d', ""};
    if (!S_ISREG(st.st_mode)) return {'o', ""};
    if (st.st_size < FourGiB) return {'f', Slurp(path)};
    int fd = open(path.c_str(), O_RDONLY);
    std::string sample =
        std::to_string(st.st_size) + ReadAt(fd, 0, 4096) + ReadAt(fd, st.st_size - 4096, 4096);
    close(fd);
    return {'h', sample};
}

FileStates ReadFolder(const std::string& dir) {
    FileStates files;
    for (const auto& e : fs::directory_iterator(dir))
        files[e.path().filename().string()] = StateOf(e.path());
    return files;
}

// A folder beside the drive, for links that lead out of it.
const std::string& Outside() {
    static const std::string dir = [] {
        std::string d = FuzzDrive() + ".outside";
        RemoveAtExit(d);
        return d;
    }();
    return dir;
}

// The folder as the run found it, and what each log may come to.
struct Folder {
    FileStates files, outside;
    std::map<std::string, int> loads; // typed name of a test that loads: its questions
};

// Links: bit 0 LINK.TST to A.TST, beside it; bit 1 OUT.TST to a test outside the folder; bit 2
// the score log and bit 3 the answers log to logs outside (where the folder has none); bit 4 a
// FIFO named FIFO.TST; bit 5 LOOP.TST to itself; bit 6 DANGLE.TST to nothing. Bit 7 makes a
// score log (a file) reach past 4 GiB, sparse, its bytes again at the end.
void MakeLinks(uint8_t bits, Folder& folder, const std::string& log) {
    std::error_code ec;
    fs::remove_all(Outside(), ec);
    fs::create_directory(Outside());
    auto put = [](const std::string& name, const std::string& bytes) {
        std::ofstream(Outside() + "/" + name, std::ios::binary) << bytes;
    };
    put("OUT.TST", TestBytes(2, 0, 0));
    put(ScoreLogName, Bytes(OldScore(1, 1)) + Bytes(OldScore(2, 1)));
    put(AnswerLogName, Bytes(OldAnswers(0)));
    auto link = [](const std::string& target, const std::string& name) {
        fs::create_symlink(target, FuzzDrive() + "/" + name);
    };
    if (bits & 1) {
        link("A.TST", "LINK.TST");
        if (folder.loads.count("A")) folder.loads["LINK"] = folder.loads["A"];
    }
    if (bits & 2) link(Outside() + "/OUT.TST", "OUT.TST");
    if ((bits & 4) && !fs::exists(FuzzDrive() + "/" + ScoreLogName, ec))
        link(Outside() + "/" + ScoreLogName, ScoreLogName);
    if ((bits & 8) && !fs::exists(FuzzDrive() + "/" + AnswerLogName, ec))
        link(Outside() + "/" + AnswerLogName, AnswerLogName);
    if (bits & 16) mkfifo((FuzzDrive() + "/FIFO.TST").c_str(), 0644);
    if (bits & 32) link("LOOP.TST", "LOOP.TST");
    if (bits & 64) link("NOWHERE.TST", "DANGLE.TST");
    int fd = open((FuzzDrive() + "/" + ScoreLogName).c_str(), O_WRONLY | O_NOFOLLOW);
    if ((bits & 128) && fd >= 0 && fs::is_regular_file(FuzzDrive() + "/" + ScoreLogName)) {
        if (ftruncate(fd, FourGiB + off_t(log.size() % sizeof(ScoreRecord))) != 0 ||
            pwrite(fd, log.data(), log.size(), FourGiB - 8) < 0)
            std::abort();
    }
    if (fd >= 0) close(fd);
}

void MakeFolder(Reader& in, Folder& folder, bool& mono) {
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(FuzzDrive())) fs::remove_all(e.path(), ec);
    uint8_t flags = in.Byte();
    mono = flags & 1;
    int logMode = (flags >> 1) & 3;
    bool answers = flags & 8;
    int tests = (flags >> 4) & 7;
    if (flags & 0x80) { // enough names for the listing to pause
        for (int k = 0; k < 60; k++) PutFile("F" + std::to_string(k) + ".TST", "");
    }

    uint8_t b = in.Byte();
    std::string log;
    for (int k = 0; k < (b & 7); k++) log += Bytes(OldScore(k, b));
    log += Bytes(OldScore(9, b)).substr(0, size_t(b >> 3) * 2 % sizeof(ScoreRecord));
    if (logMode == 3) {
        fs::create_directory(FuzzDrive() + "/" + ScoreLogName);
    } else if (logMode != 0) {
        PutFile(ScoreLogName, log);
        if (logMode == 2) chmod((FuzzDrive() + "/" + ScoreLogName).c_str(), 0444);
    }

    b = in.Byte();
    if (answers) {
        std::string bytes;
        for (int k = 0; k < (b & 3); k++) bytes += Bytes(OldAnswers(k));
        bytes += Bytes(OldAnswers(4)).substr(0, size_t(b >> 2) * 9);
        PutFile(AnswerLogName, bytes);
    }

    for (int t = 0; t < tests; t++) {
        uint8_t pick = in.Byte(), damage = in.Byte();
        int which = pick & 7;
        int count = (pick >> 3) & 7;
        if (count == 7) count = MaxEntries + 1;
        const TestName& name = TestNames[which];
        if (which == FolderTest) {
            fs::create_directory(FuzzDrive() + "/" + name.host, ec);
            continue;
        }
        std::string bytes = TestBytes(count, pick, damage);
        PutFile(name.host, bytes);
        size_t whole = bytes.size() / sizeof(TestEntry);
        bool loads = bytes.size() % sizeof(TestEntry) == 0 && whole <= MaxEntries;
        if (which != LongNameTest && loads)
            folder.loads[name.typed] = int(whole);
        else
            folder.loads.erase(name.typed);
    }
    MakeLinks(in.Byte(), folder, log);
    folder.files = ReadFolder(FuzzDrive());
    folder.outside = ReadFolder(Outside());
}

// ---- Host faults ---------------------------------------------------------------------------

const int Errnos[16] = {ENOSPC, EIO,   EROFS,  EACCES, ENXIO, EDQUOT,  EFBIG, EMFILE,
                        ENOENT, EINTR, ESTALE, EAGAIN, EPERM, ENOTDIR, ELOOP, ETIMEDOUT};

// A fault waiting for its host call: the skip-th next call of its kind fails (count calls in a
// row), or, for a size limit, the next write may write only extra bytes past its position.
struct Armed {
    bool on;
    HostCall call;
    int err, count, skip;
    bool limit;
    uint32_t extra;
} Fault;

struct {
    bool set;
    rlimit saved;
} Limit;

void LiftLimit() {
    if (!Limit.set) return;
    setrlimit(RLIMIT_FSIZE, &Limit.saved);
    Limit.set = false;
}

// The file being written: the answers log stays open through a run, but nothing is written
// to it while the score log is open.
const DosFile* Writing() {
    if (Log.ScoreFile.open) return &Log.ScoreFile;
    if (Log.AnswerFile.open) return &Log.AnswerFile;
    return nullptr;
}

// A file-size limit a few bytes past the write's position, as a full disk: like a full disk,
// it never refuses the bytes the file already has (the answers log's record is written again
// in place after every answer).
void SetLimit(uint32_t extra) {
    const DosFile* f = Writing();
    if (!f) return;
    off_t pos = lseek(f->fd, 0, SEEK_CUR);
    struct stat st;
    if (pos < 0 || fstat(f->fd, &st) != 0) return;
    getrlimit(RLIMIT_FSIZE, &Limit.saved);
    rlimit lim = Limit.saved;
    lim.rlim_cur = std::max(rlim_t(pos) + extra, rlim_t(st.st_size));
    if (setrlimit(RLIMIT_FSIZE, &lim) == 0) Limit.set = true;
}

// Every record the program began to write, of each log.
std::set<std::string> Written, WrittenAnswers;

void OnHostCall(HostCall call) {
    // A size limit lasts for one record's write: the next call of another kind lifts it.
    if (call != HostCall::Write) LiftLimit();
    if (call == HostCall::Write && Writing() == &Log.AnswerFile)
        WrittenAnswers.insert(Bytes(Log.AnswerRec));
    else if (call == HostCall::Write && Writing() == &Log.ScoreFile)
        Written.insert(Bytes(Log.ScoreRec));
    if (!Fault.on || call != Fault.call) return;
    if (Fault.skip > 0) {
        Fault.skip--;
        return;
    }
    Fault.on = false;
    if (Fault.limit)
        SetLimit(Fault.extra);
    else
        InjectHostFault(call, Fault.err, Fault.count);
}

// ---- Keys ------------------------------------------------------------------------------------

const uint16_t KeyTable[] = {
    Key::Enter,
    Key::Esc,
    Key::Up,
    Key::Down,
    Key::Left,
    Key::Right,
    'O',
    'T',
    'E',
    'o',
    't',
    'e',
    '1',
    '2',
    '3',
    '4',
    Key::Backspace,
    Key::Del,
    Key::Home,
    Key::End,
    Key::Ins,
    ' ',
    'A',
    'Z',
    '0',
    '9',
    Key::F1,
    Key::PgUp,
    Key::PgDn,
    'x',
    Key::Enter,
    Key::Esc,
};

void Type(std::vector<uint16_t>& keys, const std::string& text) {
    for (char c : text) keys.push_back(KeyWord(uint8_t(c)));
}

struct Event {
    size_t key; // armed just before this key is typed
    Armed fault;
};

// Bytes below 60h are keys of the table; 60h-DFh type the characters 20h-9Fh; E0h-E7h open
// test file 0-7 (O, Enter, its name, Enter); E8h takes the test (T, Enter, a name, Enter);
// E9h answers ten questions from the next two bytes; EAh three Esc; EBh the break key; ECh
// Exit; EDh 60 characters; EEh any key word from the next two bytes; EFh opens the linked
// name the next byte chooses (LINK, OUT, FIFO, LOOP, DANGLE). F0h-FFh arm a fault: the
// next byte's bits 0-2 choose the host call (7 a size limit on the next write), bits 3-6 the
// errno (or with a limit, extra bytes in fours), bit 7 three failing calls in a row; the low
// nibble of F0h-FFh skips that many calls of the kind first.
void Decode(Reader& in, std::vector<uint16_t>& keys, std::vector<Event>& events) {
    constexpr size_t MaxKeys = 2000;
    while (in.More() && keys.size() < MaxKeys) {
        uint8_t b = in.Byte();
        if (b < 0x60) {
            keys.push_back(KeyTable[b % (sizeof KeyTable / sizeof KeyTable[0])]);
        } else if (b < 0xE0) {
            keys.push_back(KeyWord(uint8_t(b - 0x40)));
        } else if (b < 0xE8) {
            keys.push_back('O');
            keys.push_back(Key::Enter);
            Type(keys, TestNames[b - 0xE0].typed);
            keys.push_back(Key::Enter);
        } else if (b == 0xE8) {
            keys.push_back('T');
            keys.push_back(Key::Enter);
            Type(keys, "Ann Lee");
            keys.push_back(Key::Enter);
        } else if (b == 0xE9) {
            uint16_t bits = uint16_t(in.Byte() | in.Byte() << 8);
            for (int k = 0; k < 10; k++) keys.push_back(uint16_t('1' + (bits >> (k * 2 % 16) & 3)));
        } else if (b == 0xEA) {
            keys.insert(keys.end(), 3, Key::Esc);
        } else if (b == 0xEB) {
            keys.push_back(Key::Break);
        } else if (b == 0xEC) {
            keys.push_back('E');
            keys.push_back(Key::Enter);
        } else if (b == 0xED) {
            keys.insert(keys.end(), 60, 'W');
        } else if (b == 0xEE) {
            keys.push_back(uint16_t(in.Byte() | in.Byte() << 8));
        } else if (b == 0xEF) {
            const char* const linked[5] = {"LINK", "OUT", "FIFO", "LOOP", "DANGLE"};
            keys.push_back('O');
            keys.push_back(Key::Enter);
            Type(keys, linked[in.Byte() % 5]);
            keys.push_back(Key::Enter);
        } else {
            uint8_t c = in.Byte();
            Armed f{};
            f.on = true;
            f.skip = b & 0x0F;
            f.count = c & 0x80 ? 3 : 1;
            f.limit = (c & 7) == 7;
            f.call = f.limit ? HostCall::Write : HostCall(c & 7);
            f.err = Errnos[(c >> 3) & 0x0F];
            f.extra = uint32_t((c >> 3) & 0x0F) * 4;
            events.push_back({keys.size(), f});
        }
    }
}

// ---- The logs' invariant -------------------------------------------------------------------

bool ValidScore(const std::string& bytes, const std::map<std::string, int>& loads) {
    ScoreRecord r;
    std::memcpy(&r, bytes.data(), sizeof r);
    if (r.StudentName.len != 40 || !r.Kind.Equals("TST*") || r.Percent.len != 6) return false;
    if (r.TestName.len < 1 || r.TestName.len > 8) return false;
    for (int i = 0; i < r.TestName.len; i++) {
        uint8_t c = r.TestName.ch[i];
        if (!(c >= 'A' && c <= 'Z') && !(c >= '0' && c <= '9')) return false;
    }
    auto test =
        loads.find(std::string(reinterpret_cast<const char*>(r.TestName.ch), r.TestName.len));
    if (test == loads.end() || test->second == 0) return false;
    for (int right = 0; right <= test->second; right++)
        if (PercentText(right, test->second).Equals(r.Percent)) return true;
    return false;
}

bool ValidAnswers(const std::string& bytes) {
    AnswerRecord r;
    std::memcpy(&r, bytes.data(), sizeof r);
    return std::memcmp(r.magic, "KXA", 3) == 0 && AnswerRecordCrc(r) == LoadLe32(r.crc);
}

// The tail past the whole records, left by short writes over the old tail, each of them the
// start of a record being written: it is no shorter than the old tail, and each of its bytes is
// the old tail's byte there or the byte there of a record the program wrote.
bool TailExplained(const std::string& tail, const std::string& old,
                   const std::set<std::string>& written) {
    if (tail.size() < old.size()) return false;
    for (size_t i = 0; i < tail.size(); i++) {
        bool found = i < old.size() && tail[i] == old[i];
        for (auto w = written.begin(); !found && w != written.end(); ++w)
            found = i < w->size() && tail[i] == (*w)[i];
        if (!found) return false;
    }
    return true;
}

template <class Valid>
void CheckLog(const char* name, const std::string& before, size_t recSize, Valid valid,
              const std::set<std::string>& written) {
    std::string now = Slurp(FuzzDrive() + "/" + name);
    size_t whole = before.size() / recSize * recSize;
    Check(now.size() >= whole && now.compare(0, whole, before, 0, whole) == 0,
          "a log keeps its earlier whole records unchanged");
    size_t added = (now.size() - whole) / recSize;
    for (size_t k = 0; k < added; k++) {
        std::string r = now.substr(whole + k * recSize, recSize);
        Check(valid(r) && written.count(r), "each new record is one the program wrote");
    }
    std::string tail = now.substr(whole + added * recSize);
    if (tail.empty()) return;
    std::string oldTail = added == 0 ? before.substr(whole) : std::string();
    Check(TailExplained(tail, oldTail, written),
          "after the whole records at most one partial record, made of the old tail and the "
          "starts of records being written");
}

struct {
    Folder folder;
} Run;

bool IsLog(const std::string& name, const FileState& state) {
    return (name == ScoreLogName || name == AnswerLogName) && state.kind == 'f';
}

void CheckLogs() {
    for (const auto& [name, state] : Run.folder.files) {
        if (!IsLog(name, state)) continue;
        if (name == ScoreLogName)
            CheckLog(
                ScoreLogName, state.bytes, sizeof(ScoreRecord),
                [](const std::string& r) { return ValidScore(r, Run.folder.loads); }, Written);
        else
            CheckLog(AnswerLogName, state.bytes, AnswerRecordSize, ValidAnswers, WrittenAnswers);
    }
}

void CheckFiles() {
    FileStates now = ReadFolder(FuzzDrive());
    Check(now.size() == Run.folder.files.size(), "the program creates and removes no file");
    for (const auto& [name, state] : Run.folder.files) {
        auto it = now.find(name);
        Check(it != now.end(), "the program removes no file");
        // A log past 4 GiB is never written: its record would go where no DOS length reaches.
        Check(IsLog(name, state) || it->second == state,
              "the program changes no file but its logs");
    }
    Check(ReadFolder(Outside()) == Run.folder.outside, "no file outside the folder changes");
    CheckLogs();
}

// At every key: the page, the logs' locks, the logs (the other files once, at the end).
void CheckWait() {
    CheckPage();
    // The answers log stays open through a run, but locked only for its append.
    Check(!Log.ScoreFile.open,
          "no key is read while the score log is open (and so locked against other programs)");
    CheckLogs();
    Check(ReadFolder(Outside()) == Run.folder.outside, "no file outside the folder changes");
}

} // namespace

// A session that reaches the appends is a folder and a long run of keys: inputs may grow to
// a kilobyte from the start, not only to the length of the longest seed, which libFuzzer
// takes as the limit unless -max_len is given.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    static std::vector<char*> args(*argv, *argv + *argc);
    static char maxLen[] = "-max_len=1024";
    bool given = std::any_of(args.begin(), args.end(),
                             [](const char* a) { return std::strncmp(a, "-max_len=", 9) == 0; });
    if (!given && !args.empty()) args.insert(args.begin() + 1, maxLen);
    *argc = int(args.size());
    args.push_back(nullptr);
    *argv = args.data();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static HeadlessBackend backend;
    static bool once = [] {
        signal(SIGXFSZ, SIG_IGN); // a size limit fails the write, as the program wants it
        return true;
    }();
    (void)once;

    Reader in{data, data + size};
    Run.folder = Folder{};
    Written.clear();
    WrittenAnswers.clear();
    Fault = Armed{};
    bool mono = false;
    MakeFolder(in, Run.folder, mono);
    std::vector<uint16_t> keys;
    std::vector<Event> events;
    Decode(in, keys, events);

    FreshMachine(backend, FuzzDrive().c_str(), !mono);
    SetLockWaitMs(20);
    SetHostCallHook(OnHostCall);
    ShadowReset();
    Shadow.active = true;
    backend.script = keys;
    static std::vector<Event> pending;
    pending = events;
    backend.onKey = [](size_t i) {
        CheckWait();
        for (const Event& e : pending)
            if (e.key == i) Fault = e.fault;
    };
    backend.onDelay = [](uint16_t) { CheckPage(); };

    RunResult result = RunHeadless([] { ProgramEntry(); });

    Shadow.active = false;
    LiftLimit();
    ResetDosServices(); // no hook, no fault left armed
    backend.onKey = nullptr;
    backend.onDelay = nullptr;
    Check(!result.returned, "the program ends only by exiting");
    Check(result.keysRanOut || result.exitCode == 0 || result.exitCode == 255,
          "the program exits with 0 (Exit) or 255 (the break key)");
    CheckPage();
    CheckFiles();
    return 0;
}
