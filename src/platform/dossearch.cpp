// Directory search over drive C: (DOS 1Ah, 4Eh, 4Fh): the transfer area and the snapshots.
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <utility>
#include <vector>

#include "formats/dosname.h"
#include "platform/dosfile.h"
#include "platform/dosinternal.h"
#include "platform/hostfs.h"

constexpr int DtaSize = 43;
constexpr int DtaDrive = 0, DtaTemplate = 1, DtaMask = 12, DtaNext = 13, DtaSnapshot = 17;
constexpr int DtaAttr = 21, DtaTime = 22, DtaDate = 24, DtaFileSize = 26, DtaName = 30;
constexpr uint8_t DriveC = 3; // drive numbers count from 1 for A:

static uint8_t OwnDta[DtaSize];
static uint8_t* Dta = OwnDta;

void DosSetDta(uint8_t* dta) {
    Dta = dta ? dta : OwnDta;
}

static void Put16(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
static void Put32(uint8_t* p, uint32_t v) {
    Put16(p, v & 0xFFFF);
    Put16(p + 2, v >> 16);
}
static uint32_t Get32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// DOS packed time and date of a host time; times outside 1980 to 2107 are clamped.
static void PackTime(time_t t, uint16_t& dosTime, uint16_t& dosDate) {
    std::tm tm{};
    localtime_r(&t, &tm);
    int year = tm.tm_year + 1900;
    if (year < 1980) tm = std::tm{0, 0, 0, 1, 0, 80, 0, 0, 0, 0, nullptr};
    if (year > 2107) tm = std::tm{58, 59, 23, 31, 11, 207, 0, 0, 0, 0, nullptr};
    dosTime = uint16_t(tm.tm_hour << 11 | tm.tm_min << 5 | tm.tm_sec / 2);
    dosDate = uint16_t((tm.tm_year - 80) << 9 | (tm.tm_mon + 1) << 5 | tm.tm_mday);
}

// The DOS time and date of the last host time packed: files of a folder written together
// share their time, and each packing reads the time zone's rules.
struct PackedTime {
    bool held = false;
    time_t mtime = 0;
    uint16_t time = 0, date = 0;
};

// Fills the found part of the search record from the look at the entry's file (a link's own
// look leads to the file it names, if that stays beneath the root); false when the file has
// gone meanwhile or is no ordinary file.
static bool FillFound(int rootFd, const DriveEntry& entry, const FileLook& look,
                      PackedTime& packed) {
    mode_t mode = look.mode;
    off_t fileSize = look.size;
    time_t mtime = look.mtime;
    if (S_ISLNK(mode)) {
        struct stat st;
        HostFd fd(OpenBeneath(rootFd, entry.host, O_PATH));
        if (fd.get() < 0 || Host.fstat(fd.get(), &st) != 0) return false;
        mode = st.st_mode, fileSize = st.st_size, mtime = st.st_mtime;
    }
    if (!S_ISREG(mode)) return false;
    if (!packed.held || packed.mtime != mtime) {
        PackTime(mtime, packed.time, packed.date);
        packed.held = true, packed.mtime = mtime;
    }
    uint32_t size = Clamp32(fileSize);
    Dta[DtaAttr] = uint8_t(0x20 | ((mode & 0222) == 0 ? 0x01 : 0)); // archive, read-only
    Put16(Dta + DtaTime, packed.time);
    Put16(Dta + DtaDate, packed.date);
    Put32(Dta + DtaFileSize, size);
    static_assert(DtaSize - DtaName == sizeof entry.name);
    std::memcpy(Dta + DtaName, entry.name, sizeof entry.name); // zero-filled past the name
    return true;
}

// A search steps through a snapshot of its matches in name order, taken when it begins, so
// that a file added or removed while a listing pauses shifts nothing. The search record holds
// the snapshot's number; a few snapshots are kept, for searches that run side by side. One
// whose search has ended is let go of; a search whose snapshot has gone (more searches at once
// than are kept, or a copy of a record whose search ended) goes on in a fresh one from its
// index, as the drive then reads. The snapshot in use holds the folder it was read from, so a
// search opens the folder once and each name costs one look at its file there. Only that one
// holds it: a search left unfinished keeps no descriptor, and one taken up again opens the
// folder anew.
//
// The looks are taken ahead, a run of the next matches at a time, side by side on a few
// threads for a long run (LookAtFiles). A call uses the looks that it took itself, and those
// an earlier call took only while they are at most FreshForNs old: a listing that pauses (the
// dialog waits after each page for as long as its user likes) looks at its files again when
// it goes on, and a file removed or replaced meanwhile is passed over. Each run is sized by how
// long the one before took, to take about TakeForNs (growing eightfold at most), so that its
// looks are still fresh when used however slow the folder; a run that does not follow one
// still fresh (a new search, a pause) takes FirstLooks at most.
constexpr size_t FirstLooks = 16, MostLooks = 8192;
constexpr int64_t FreshForNs = 5000000, TakeForNs = 2000000;
constexpr int64_t NotKnown = INT64_MIN / 2; // the clock that could not be read: long ago

struct LooksAhead {
    std::vector<FileLook> looks; // of the matches from on
    size_t from = 0;
    uint64_t call = 0;          // the FindNext call that took them
    int64_t takenAt = NotKnown; // the clock when they were begun
    size_t next = FirstLooks;   // the size of a run that follows on
};

struct Snapshot {
    uint32_t number; // 0: free
    DriveListing matches;
    HostFd root;
    LooksAhead ahead;
    PackedTime packed;
};
constexpr int SnapshotsKept = 4;
static Snapshot Snapshots[SnapshotsKept];
static uint32_t LastSnapshot;
static uint64_t FindCalls; // the FindNext calls so far

// The monotonic clock in nanoseconds into ns; false, and ns as it was, when it cannot be read.
static bool Now(int64_t& ns) {
    timespec t{};
    if (Host.clockGettime(CLOCK_MONOTONIC, &t) != 0) return false;
    ns = int64_t(t.tv_sec) * 1000000000 + t.tv_nsec;
    return true;
}

// The look at match i of s, taken ahead: the one held when it may still be used, or the first
// of a run taken now.
static const FileLook& LookAt(Snapshot& s, size_t i) {
    LooksAhead& a = s.ahead;
    bool held = i - a.from < a.looks.size(); // below from, i - from wraps round past them all
    if (held && a.call == FindCalls) return a.looks[i - a.from];
    int64_t now = NotKnown;
    bool timed = Now(now);
    bool fresh = timed && now - a.takenAt <= FreshForNs;
    if (held && fresh) return a.looks[i - a.from];
    size_t count = std::min(fresh ? a.next : std::min(FirstLooks, a.next), s.matches.size() - i);
    a.looks.resize(count);
    LookAtFiles(s.root.get(), s.matches, i, count, a.looks.data());
    int64_t end = 0;
    bool ended = timed && Now(end);
    a.from = i, a.call = FindCalls, a.takenAt = now;
    a.next = ended
                 ? std::clamp(size_t(int64_t(count) * TakeForNs / std::max<int64_t>(end - now, 1)),
                              size_t(1), std::min(MostLooks, count * 8))
                 : FirstLooks;
    return a.looks[0];
}

// Lets go of the folder that every snapshot but s holds.
static void LetGoOfOtherFolders(const Snapshot* s) {
    for (Snapshot& other : Snapshots)
        if (&other != s) other.root = HostFd{};
}

// Takes the snapshot for the record's template; 0 or the DOS code of the failure.
static uint16_t TakeSnapshot(Snapshot*& taken) {
    DriveListing entries;
    LetGoOfOtherFolders(nullptr);
    HostFd root = OpenRoot();
    const char* tmpl = reinterpret_cast<const char*>(Dta + DtaTemplate);
    if (root.get() < 0 || !ListDrive(root.get(), entries, tmpl)) return DosCode(Op::List, errno);
    if (++LastSnapshot == 0) LastSnapshot = 1;
    taken = &Snapshots[LastSnapshot % SnapshotsKept];
    *taken = Snapshot{LastSnapshot, std::move(entries), std::move(root), LooksAhead{}, {}};
    Put32(Dta + DtaSnapshot, LastSnapshot);
    return 0;
}

uint8_t DosFindFirst(const char* pattern, uint16_t attrMask) {
    char tmpl[DosTemplateSize];
    std::memset(Dta, 0, DtaName);
    uint8_t code = ParseDosPattern(pattern, tmpl);
    if (code != 0) return code;
    std::memcpy(Dta + DtaTemplate, tmpl, DosTemplateSize);
    Snapshot* taken = nullptr;
    if (uint16_t failed = TakeSnapshot(taken)) {
        std::memset(Dta, 0, DtaName);
        return uint8_t(failed);
    }
    Dta[DtaDrive] = DriveC;
    Dta[DtaMask] = uint8_t(attrMask); // the drive holds ordinary files only: no mask adds any
    Put32(Dta + DtaNext, 0);
    return DosFindNext();
}

uint8_t DosFindNext() {
    if (Dta[DtaDrive] != DriveC) return 18;
    uint32_t number = Get32(Dta + DtaSnapshot);
    Snapshot* s = &Snapshots[number % SnapshotsKept];
    if (number == 0 || s->number != number) {
        if (uint16_t code = TakeSnapshot(s)) return uint8_t(code);
    } else if (s->root.get() < 0) {
        LetGoOfOtherFolders(s);
        s->root = OpenRoot();
        s->ahead = LooksAhead{}; // looks at the files of the folder as it was opened before
    }
    FindCalls++;
    for (size_t i = Get32(Dta + DtaNext); i < s->matches.size() && s->root.get() >= 0; i++) {
        if (!FillFound(s->root.get(), s->matches[i], LookAt(*s, i), s->packed)) continue;
        Put32(Dta + DtaNext, uint32_t(i + 1));
        return 0;
    }
    Put32(Dta + DtaNext, uint32_t(s->matches.size()));
    *s = Snapshot{};
    return 18;
}

void ResetDosSearch() {
    DosSetDta(nullptr);
    for (Snapshot& s : Snapshots) s = Snapshot{};
}
