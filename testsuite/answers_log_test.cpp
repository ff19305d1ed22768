// The answers log as the program writes it: whole sessions from the menu on real files, the
// record's every field, the log left out when it does not exist, and faults that show nothing.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <ctime>
#include <functional>
#include <map>
#include <set>

#include "dosfile_helpers.h"
#include "errors/errors.h"
#include "formats/crc32.h"
#include "formats/messages.h"
#include "harness.h"
#include "quiz/quiz.h"
#include "runs.h"

namespace {
constexpr size_t ScoreSize = sizeof(ScoreRecord);

// One question as the test scripts it: the keys typed while it is on screen (the last one
// accepted) and how long the student thinks before each.
struct Asked {
    std::vector<uint16_t> keys;
    std::vector<uint32_t> thinkMs;
};

// Everything a student and the folder would notice of a session.
struct Observed {
    std::vector<std::vector<uint8_t>> frames; // the page at every wait for a key or a delay
    std::vector<SoundEvent> sounds;
    int presents = 0, exitCode = 0;
    std::string scoreLog;
    std::set<std::string> files;
    bool operator==(const Observed&) const = default;
};

class AnswersLog : public Headless {
  protected:
    std::string testBytes;
    std::vector<uint16_t> keys;
    std::vector<uint32_t> think;   // per key index
    std::vector<int64_t> waitedAt; // per key index: the virtual clock when the wait began
    struct Question {
        size_t first, last; // key indices
        int position;       // 1-based, in the run's order
        size_t run;         // 0-based, in the session
    };
    std::vector<Question> questions;
    std::vector<std::vector<int16_t>> orders; // AskOrder of each run, as it ran
    std::vector<std::vector<uint8_t>> frames;
    std::function<void(size_t i)> onKeyExtra; // before key i is typed, in Session
    std::string student = "Zoe Kim";          // the name Run types

    // The first call of the kind made for the score log once it is named, or else for the
    // answers log once it is named (outside the score log's append), fails with err, once.
    // With nth, the nth such call instead of the first.
    static inline HostCall failCall;
    static inline int failErr, failCountdown;
    static inline bool failScoreLog, failed;
    void FailFirst(HostCall call, int err, bool scoreLog, int nth = 1) {
        failCall = call;
        failErr = err;
        failScoreLog = scoreLog;
        failCountdown = nth;
        failed = false;
        SetHostCallHook([](HostCall c) {
            bool target =
                failScoreLog ? Log.ScoreFile.named : Log.AnswerFile.named && !Log.ScoreFile.open;
            if (failed || !target || c != failCall || --failCountdown > 0) return;
            failed = true;
            InjectHostFault(c, failErr, 1);
        });
    }

    void SetUp() override {
        Headless::SetUp();
        testBytes.clear();
        for (int i = 1; i <= 4; i++) {
            std::string choices[4] = {"cat", "dog", "cow", "hen"};
            testBytes += EntryBytes("Animal " + std::to_string(i) + "?", choices,
                                    std::to_string(i)); // record i's answer is i
        }
        WriteFile("ANIMALS.TST", testBytes);
        WriteFile(ScoreLogName, "");
        keys.clear();
        think.clear();
        questions.clear();
        orders.clear();
    }
    void TearDown() override {
        pc.onKey = nullptr;
        pc.onDelay = nullptr;
        InjectHostFault(HostCall::List, 0, 0);
        SetHostCallHook(nullptr);
        SetLockWaitMs(5000);
        Headless::TearDown();
    }

    void Type(const std::vector<uint16_t>& k, uint32_t ms = 0) {
        keys = keys + k;
        think.resize(keys.size(), ms);
    }
    // The Test command, the name, and the questions; a completed run ends in the warning that
    // one right of four earns, dismissed with Esc.
    void Run(const std::vector<Asked>& asked, bool completes) {
        if (keys.empty()) Open("animals");
        Type({'t', 13});
        Type(TypeText(student.c_str()) + std::vector<uint16_t>{13});
        orders.emplace_back();
        int position = 0;
        for (const Asked& a : asked) {
            size_t first = keys.size();
            keys = keys + a.keys;
            think.insert(think.end(), a.thinkMs.begin(), a.thinkMs.end());
            questions.push_back({first, keys.size() - 1, ++position, orders.size() - 1});
        }
        if (completes) Type({27});
    }
    void Open(const char* name) {
        Type(std::vector<uint16_t>{'o', 13} + TypeText(name) + std::vector<uint16_t>{13});
    }
    void Exit() { Type({Key::Left, 13, 13}); }

    Observed Session() {
        waitedAt.assign(keys.size(), 0);
        frames.clear();
        pc.onKey = [this](size_t i) {
            if (onKeyExtra) onKeyExtra(i);
            frames.push_back(PageCopy());
            waitedAt[i] = pc.elapsedMs;
            pc.elapsedMs += think[i];
            for (const Question& q : questions)
                if (q.first == i && q.position == 1)
                    orders.at(q.run).assign(Quiz.AskOrder + 1, Quiz.AskOrder + 5);
        };
        pc.onDelay = [this](uint16_t) { frames.push_back(PageCopy()); };
        Script(keys);
        int presentsBefore = pc.presents;
        RunResult r = RunProgram();
        Observed o;
        o.frames = frames;
        o.sounds = pc.sounds;
        o.presents = pc.presents - presentsBefore;
        o.exitCode = r.exitCode;
        o.scoreLog = ReadFile(ScoreLogName);
        for (auto& e : std::filesystem::directory_iterator(root))
            o.files.insert(e.path().filename().string());
        return o;
    }
    // The date and time the virtual clock showed at elapsed ms, as a record stores it.
    AnswerStamp StampAt(int64_t elapsed) const {
        time_t t = pc.clock + time_t(elapsed / 1000);
        std::tm tm{};
        gmtime_r(&t, &tm);
        AnswerStamp s{};
        StoreLe16(s.year, uint16_t(tm.tm_year + 1900));
        s.month = uint8_t(tm.tm_mon + 1);
        s.day = uint8_t(tm.tm_mday);
        s.hour = uint8_t(tm.tm_hour);
        s.minute = uint8_t(tm.tm_min);
        s.second = uint8_t(tm.tm_sec);
        s.hundredths = uint8_t(elapsed % 1000 / 10);
        return s;
    }

    // What version 2 says of how the run ended.
    struct Ending {
        uint8_t ending = EndNone, signalNo = 0, endedAt = AtNone, grade = NoGrade;
        uint16_t storeCode = 0;
        uint32_t logRecords = 0;
        bool lastUnanswered = false; // the last question shown has no key yet
        int64_t endAt = -1;          // the end stamp's moment, when not the last key's
    };
    void ExpectRecord(const std::string& bytes, uint8_t status, uint32_t scoreNo, size_t from,
                      size_t to) {
        ExpectRecord(bytes, status, scoreNo, from, to, Ending{});
    }
    // Checks one record against the questions [from, to) of the session, all of one run.
    void ExpectRecord(const std::string& bytes, uint8_t status, uint32_t scoreNo, size_t from,
                      size_t to, const Ending& how) {
        ASSERT_EQ(bytes.size(), size_t(AnswerRecordSize));
        AnswerRecord rec;
        std::memcpy(&rec, bytes.data(), sizeof rec);
        const uint8_t* b = reinterpret_cast<const uint8_t*>(bytes.data());
        EXPECT_EQ(bytes.substr(0, 6), std::string("KXA\x02\x00\x02", 6));
        EXPECT_EQ(LoadLe32(b + 508), Crc32(0, b, 508));
        EXPECT_EQ(rec.status, status);
        EXPECT_EQ(rec.questionCount, 4);
        EXPECT_EQ(rec.shownCount, to - from);
        const Question& firstQ = questions[from];
        const Question& lastQ = questions[to - 1];
        AnswerStamp start = StampAt(waitedAt[firstQ.first]);
        AnswerStamp end =
            StampAt(how.endAt >= 0       ? how.endAt
                    : how.lastUnanswered ? waitedAt[lastQ.last - 1] + think[lastQ.last - 1]
                                         : waitedAt[lastQ.last] + think[lastQ.last]);
        EXPECT_EQ(std::memcmp(&rec.start, &start, sizeof start), 0);
        EXPECT_EQ(std::memcmp(&rec.end, &end, sizeof end), 0);
        EXPECT_EQ(bytes.substr(25, 41), char(40) + std::string("Zoe Kim") + std::string(33, ' '));
        EXPECT_EQ(bytes.substr(66, 9), std::string("\x07"
                                                   "ANIMALS\0",
                                                   9));
        EXPECT_EQ(LoadLe32(rec.scoreRecordNo), scoreNo);
        EXPECT_EQ(LoadLe32(rec.testSize), testBytes.size());
        EXPECT_EQ(LoadLe32(rec.testCrc), Crc32(0, testBytes.data(), testBytes.size()));
        for (size_t q = from; q < to; q++) {
            const Question& Q = questions[q];
            const AnswerItem& item = rec.items[q - from];
            SCOPED_TRACE(testing::Message() << "question " << Q.position);
            int16_t record = orders.at(Q.run).at(size_t(Q.position - 1));
            EXPECT_EQ(item.record, record);
            if (how.lastUnanswered && q == to - 1) {
                EXPECT_EQ(item.key, 0);
                EXPECT_EQ(LoadLe32(item.ms), 0u);
                continue;
            }
            uint16_t key = keys[Q.last];
            EXPECT_EQ(item.key, key == 27 || key == Key::Break ? 0 : key);
            EXPECT_EQ(item.right, key == uint16_t('0' + record) ? 1 : 0);
            EXPECT_EQ(LoadLe32(item.ms), waitedAt[Q.last] + think[Q.last] - waitedAt[Q.first]);
        }
        std::string unused = bytes.substr(87 + 7 * (to - from), 437 - 87 - 7 * (to - from));
        EXPECT_EQ(unused, std::string(unused.size(), '\0'));
        EXPECT_EQ(rec.ending, how.ending);
        EXPECT_EQ(rec.signalNo, how.signalNo);
        EXPECT_EQ(rec.endedAt, how.endedAt);
        EXPECT_EQ(rec.grade, how.grade);
        EXPECT_EQ(LoadLe16(rec.storeCode), how.storeCode);
        EXPECT_EQ(LoadLe32(rec.logRecords), how.logRecords);
        EXPECT_EQ(bytes.substr(447, 61), std::string(61, '\0'));
    }
};

const std::vector<Asked> Abandoned = {{{'2'}, {1234}}, {{'a', '2'}, {300, 700}}, {{27}, {4321}}};
const std::vector<Asked> Completed = {
    {{'3'}, {61005}}, {{'3'}, {250}}, {{Key::Up, '5', '3'}, {10, 20, 9990}}, {{'3'}, {5}}};
} // namespace

// An abandoned run, then a completed one, appended after a whole record and over a partial
// tail; the completed run's record names its score record, after two and a partial tail. The
// test name's bytes past its length are zero, though a longer name was typed before.
TEST_F(AnswersLog, EveryFieldOfAnAbandonedAndACompletedRun) {
    WriteFile(ScoreLogName, std::string(2 * ScoreSize + 10, 'p'));
    WriteFile(AnswerLogName, std::string(512, 'x') + std::string(100, 'y'));
    WriteFile("LONGNAME.TST", testBytes);
    Open("longname");
    Open("animals");
    Run(Abandoned, false);
    Run(Completed, true);
    Exit();
    Observed o = Session();
    ASSERT_EQ(o.exitCode, 0);
    ASSERT_EQ(o.scoreLog.size(), 3 * ScoreSize);
    std::string log = ReadFile(AnswerLogName);
    ASSERT_EQ(log.size(), 3u * AnswerRecordSize);
    EXPECT_EQ(log.substr(0, 512), std::string(512, 'x'));
    {
        SCOPED_TRACE("abandoned");
        ExpectRecord(log.substr(512, 512), RunAbandoned, 0, 0, 3);
    }
    {
        SCOPED_TRACE("completed");
        Ending stored;
        stored.grade = 25;
        stored.logRecords = 3; // the log's length at the store: the first record and both runs'
        ExpectRecord(log.substr(1024, 512), RunCompleted, 3, 3, 7, stored);
    }
}

// The same session, with and without the answers log: what the student sees and hears and the
// score log are the same to the byte, and without the log no file is made.
TEST_F(AnswersLog, WithoutTheLogTheProgramBehavesAndWritesAsBefore) {
    auto plan = [this] {
        Run(Abandoned, false);
        Run(Completed, true);
        Exit();
    };
    plan();
    Observed without = Session();
    EXPECT_EQ(without.files, (std::set<std::string>{"ANIMALS.TST", ScoreLogName}));
    EXPECT_EQ(without.scoreLog.size(), ScoreSize);
    SetUp();
    WriteFile(AnswerLogName, "");
    plan();
    Observed with = Session();
    EXPECT_EQ(ReadFile(AnswerLogName).size(), 2u * AnswerRecordSize);
    with.files.erase(AnswerLogName);
    EXPECT_EQ(with.frames.size(), without.frames.size());
    EXPECT_TRUE(with == without);
}

// With no score log, an abandoned run is still recorded, and so is a completed run whose
// result is lost, with the code the student was shown. No log is made.
TEST_F(AnswersLog, AScoreLogThatIsMissing) {
    std::filesystem::remove(root / ScoreLogName);
    WriteFile(AnswerLogName, "");
    Run(Abandoned, false);
    Run(Completed, true);
    Type({27}); // the score log's "not found"
    Exit();
    Observed o = Session();
    EXPECT_EQ(o.exitCode, 0);
    EXPECT_EQ(o.files, (std::set<std::string>{"ANIMALS.TST", AnswerLogName}));
    std::string log = ReadFile(AnswerLogName);
    ASSERT_EQ(log.size(), 2u * AnswerRecordSize);
    ExpectRecord(log.substr(0, 512), RunAbandoned, 0, 0, 3);
    Ending lost;
    lost.grade = 25;
    lost.storeCode = 2;
    ExpectRecord(log.substr(512), RunNotStored, 0, 3, 7, lost);
}

// Each step of the answers log failing in turn: the session shows and stores exactly what it
// does without an answers log, and the test opened after the run opens as it would. A write
// that fails is made good at the next answer.
TEST_F(AnswersLog, AFailingAppendShowsNothingAndLeavesTheScoreLogAsItWouldBe) {
    auto plan = [this] {
        Run(Completed, true);
        Open("animals");
        Exit();
    };
    plan();
    Observed reference = Session();
    struct Case {
        const char* what;
        HostCall call;
        int err;
        bool recordWritten;
        int nth = 1;
    } cases[] = {
        {"the folder cannot be read", HostCall::List, EIO, false},
        {"the open fails on a device fault", HostCall::Open, EIO, false},
        {"a write fault", HostCall::Write, EIO, true},
        {"a full disk", HostCall::Write, ENOSPC, true},
        {"the record's rewrite at the first answer fails", HostCall::Write, ENOSPC, true, 2},
        {"the close fails", HostCall::Close, EIO, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        WriteFile(AnswerLogName, "");
        plan();
        FailFirst(c.call, c.err, false, c.nth);
        Observed o = Session();
        SetHostCallHook(nullptr);
        InjectHostFault(HostCall::List, 0, 0);
        EXPECT_TRUE(failed);
        o.files.erase(AnswerLogName);
        EXPECT_TRUE(o == reference);
        std::string log = ReadFile(AnswerLogName);
        ASSERT_EQ(log.size(), c.recordWritten ? 512u : 0u);
        if (c.recordWritten) {
            Ending stored;
            stored.grade = 25;
            stored.logRecords = 1;
            ExpectRecord(log, RunCompleted, 1, 0, 4, stored);
        }
    }
}

// The log's length cannot be read for the record's count at the store: the count is left 0
// and the record still gets the run's end.
TEST_F(AnswersLog, ALengthThatCannotBeReadAtTheStoreLeavesTheRecordWhole) {
    WriteFile(AnswerLogName, "");
    Run(Completed, true);
    Exit();
    SetHostCallHook([](HostCall c) { // the score log's close: the answers log's fstat is next
        if (c == HostCall::Close && Log.ScoreFile.open) FailHostCall(HostFn::Fstat, EIO);
    });
    Observed o = Session();
    SetHostCallHook(nullptr);
    EXPECT_EQ(o.exitCode, 0);
    EXPECT_EQ(o.scoreLog.size(), ScoreSize);
    Ending stored;
    stored.grade = 25;
    ExpectRecord(ReadFile(AnswerLogName), RunCompleted, 1, 0, 4, stored);
}

// The lock is held for the append alone: while the next question is on the screen, another
// program would take it at once.
TEST_F(AnswersLog, TheLockIsLetGoOfRightAfterTheAppend) {
    WriteFile(AnswerLogName, "");
    Run(Completed, true);
    Exit();
    std::string path = (root / AnswerLogName).string();
    int probes = 0, held = 0;
    onKeyExtra = [&](size_t i) {
        if (i != questions[0].first && i != questions[1].first) return;
        int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        struct flock probe {};
        probe.l_type = F_WRLCK;
        probe.l_whence = SEEK_SET;
        ASSERT_EQ(fcntl(fd, F_OFD_GETLK, &probe), 0);
        close(fd);
        probes++;
        held += probe.l_type != F_UNLCK;
    };
    Observed o = Session();
    onKeyExtra = nullptr;
    EXPECT_EQ(o.exitCode, 0);
    EXPECT_EQ(probes, 2);
    EXPECT_EQ(held, 0);
    EXPECT_EQ(ReadFile(AnswerLogName).size(), 512u);
}

// Another program holding the answers log's lock delays no one: the run goes on as without
// the log and its result is stored. Once the lock is free, the record goes in with every
// answer up to then; a log held to the end gets no record.
TEST_F(AnswersLog, ALockHeldOnTheAnswersLogCostsNothing) {
    Run(Completed, true);
    Exit();
    Observed reference = Session();
    for (bool freed : {false, true}) {
        SCOPED_TRACE(freed ? "freed after the second answer" : "held throughout");
        SetUp();
        WriteFile(AnswerLogName, "");
        Run(Completed, true);
        Exit();
        Holder other(AnswerLogName, std::string(512, 'H'));
        ASSERT_EQ(other.openCode, 0);
        size_t freeAt = freed ? questions[2].first : SIZE_MAX; // the third question's key
        onKeyExtra = [&](size_t i) {
            if (i == freeAt) other.Release();
        };
        Observed o = Session();
        onKeyExtra = nullptr;
        other.Release();
        o.files.erase(AnswerLogName);
        EXPECT_TRUE(o == reference);
        std::string log = ReadFile(AnswerLogName);
        ASSERT_EQ(log.size(), freed ? 1024u : 512u);
        EXPECT_EQ(log.substr(0, 512), std::string(512, 'H'));
        if (freed) {
            Ending stored;
            stored.grade = 25;
            stored.logRecords = 2;
            ExpectRecord(log.substr(512), RunCompleted, 1, 0, 4, stored);
        }
    }
}

// While the score log is open (and so locked against every other student), nothing else
// happens: every host call from its open to its close is on the score log's own descriptor
// (the open's own letting go of the folder aside).
// The answers log is brought up to date and closed after the score log's close, unsynced.
TEST_F(AnswersLog, NothingOfTheAnswersLogWhileTheScoreLogIsOpen) {
    WriteFile(AnswerLogName, "");
    Run(Completed, true);
    Exit();
    RecordHostCalls(true);
    Observed o = Session();
    RecordHostCalls(false);
    EXPECT_EQ(o.exitCode, 0);
    const auto& calls = HostCallsMade();
    int scoreFd = -1, answersFd = -1;
    size_t opened = 0, closed = 0, answersSynced = 0;
    for (size_t i = 0; i < calls.size(); i++) {
        const HostCallMade& c = calls[i];
        if (c.fn == HostFn::Openat && c.path == AnswerLogName) answersFd = int(c.result);
        if (c.fn == HostFn::Openat && c.path == ScoreLogName) {
            scoreFd = int(c.result);
            opened = i;
        }
        if (c.fn == HostFn::Close && c.fd == scoreFd && scoreFd >= 0 && closed == 0) closed = i;
        if (c.fn == HostFn::Fsync && c.fd == answersFd) answersSynced = i;
    }
    ASSERT_GE(scoreFd, 0);
    ASSERT_GE(answersFd, 0);
    ASSERT_GT(closed, opened);
    for (size_t i = opened + 1; i < closed; i++) // the open lets go of the folder's descriptors
        if (calls[i].fn != HostFn::Close) {
            EXPECT_EQ(calls[i].fd, scoreFd) << HostFnName(calls[i].fn) << " at call " << i;
        }
    EXPECT_EQ(answersSynced, 0u) << "the answers log is never synced: its flush would take "
                                    "a slow disk's time from the score log's";
    EXPECT_EQ(ReadFile(AnswerLogName).size(), 512u);
}

// Every way a run can end leaves its one record, saying how it ended; the score log holds what
// the program stores and nothing more.
TEST_F(AnswersLog, EachEndingLeavesOneRecordThatSaysHow) {
    auto keyMoment = [this](size_t i) { return waitedAt[i] + think[i]; };
    struct BreakCase {
        const char* what;
        std::vector<Asked> asked;
        bool atWarning;
    } breaks[] = {
        {"Ctrl+C at the second question", {Completed[0], {{Key::Break}, {700}}}, false},
        {"Ctrl+C at the poor-score warning", Completed, true},
    };
    for (const BreakCase& c : breaks) {
        SCOPED_TRACE(c.what);
        SetUp();
        WriteFile(AnswerLogName, "");
        Run(c.asked, false);
        if (c.atWarning) Type({Key::Break}, 300);
        Observed o = Session();
        EXPECT_EQ(o.exitCode, 255);
        EXPECT_EQ(o.scoreLog, "") << "the program ends before a result is stored";
        Ending how;
        how.ending = EndBreakKey;
        how.endedAt = c.atWarning ? AtRating : AtQuestion;
        how.grade = c.atWarning ? 25 : NoGrade;
        how.lastUnanswered = !c.atWarning;
        how.endAt = keyMoment(keys.size() - 1);
        ExpectRecord(ReadFile(AnswerLogName), RunEnded, 0, 0, c.asked.size(), how);
    }
    {
        SCOPED_TRACE("killed after two answers: the record as it then stands");
        SetUp();
        WriteFile(AnswerLogName, "");
        Run(Completed, true);
        Exit();
        std::string atThirdKey;
        size_t third = questions[2].first;
        onKeyExtra = [&](size_t i) {
            if (i == third) atThirdKey = ReadFile(AnswerLogName);
        };
        Observed o = Session();
        onKeyExtra = nullptr;
        ExpectRecord(atThirdKey, RunInProgress, 0, 0, 2);
        EXPECT_EQ(ReadFile(AnswerLogName).substr(6, 1), std::string(1, char(RunCompleted)));
    }
}

// A completed run whose score record the log refused: its record says so, with the code the
// student was shown; a record written but not closed cleanly is a stored result, with the
// close's code. The score log is as the program leaves it without an answers log.
TEST_F(AnswersLog, AResultTheScoreLogRefusedIsRecordedWithItsCode) {
    struct Case {
        const char* what;
        HostCall call;
        int err;
        uint8_t status;
        size_t scoreBytes;
    } cases[] = {
        {"a full disk", HostCall::Write, ENOSPC, RunNotStored, 0},
        {"no permission", HostCall::Open, EACCES, RunNotStored, 0},
        {"the folder unreadable", HostCall::List, EIO, RunNotStored, 0},
        {"the sync at the close fails", HostCall::Flush, EIO, RunCompleted, ScoreSize},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        WriteFile(AnswerLogName, "");
        Run(Completed, true);
        Type({27}); // the append's message
        Exit();
        FailFirst(c.call, c.err, true);
        std::string message;
        onKeyExtra = [&](size_t) {
            std::string row = TextAt(1, 1, 76);
            size_t end = row.find(" - press ESC");
            if (end != std::string::npos) message = row.substr(0, end); // the last one
        };
        Observed o = Session();
        onKeyExtra = nullptr;
        SetHostCallHook(nullptr);
        InjectHostFault(HostCall::List, 0, 0);
        EXPECT_TRUE(failed);
        EXPECT_EQ(o.exitCode, 0);
        EXPECT_EQ(o.scoreLog.size(), c.scoreBytes);
        std::string log = ReadFile(AnswerLogName);
        ASSERT_EQ(log.size(), 512u);
        AnswerRecord rec;
        std::memcpy(&rec, log.data(), sizeof rec);
        Ending how;
        how.grade = 25;
        how.storeCode = LoadLe16(rec.storeCode);
        how.logRecords = c.status == RunCompleted ? 1 : 0;
        EXPECT_NE(how.storeCode, 0);
        EXPECT_EQ(message, MessageText(int16_t(how.storeCode))) << "the code the student saw";
        ExpectRecord(log, c.status, c.status == RunCompleted ? 1 : 0, 0, 4, how);
    }
}

// A class of 32 programs in one folder, started at once and ending in every way: taken to the
// end, left with Esc, Ctrl+C at a question and at the warning, killed after three answers.
// Every run is in the answers log exactly once, every record sound and saying how its run
// ended, and every completed run joined with its score record.
TEST_F(AnswersLog, AClassEndingInMixedWaysLeavesEveryRunOnce) {
    constexpr int Students = 32;
    enum Kind { Completes, Esc, BreakAtQuestion, BreakAtWarning, Killed, Kinds };
    WriteFile(AnswerLogName, "");
    int gate[2];
    ASSERT_EQ(pipe(gate), 0);
    std::vector<pid_t> pids;
    for (int s = 0; s < Students; s++) {
        pid_t pid = fork();
        if (pid != 0) {
            pids.push_back(pid);
            continue;
        }
        close(gate[1]);
        char c;
        if (read(gate[0], &c, 1) < 0) _exit(250);
        keys.clear();
        think.clear();
        questions.clear();
        char name[16];
        std::snprintf(name, sizeof name, "Student %02d", s);
        student = name;
        const Asked three = {{'3'}, {100}}, stop = {{Key::Break}, {100}};
        switch (Kind(s % Kinds)) {
        case Completes:
            Run(Completed, true);
            break;
        case Esc:
            Run({three, {{27}, {100}}}, false);
            break;
        case BreakAtQuestion:
            Run({three, three, stop}, false);
            break;
        case BreakAtWarning:
            Run(Completed, false);
            Type({Key::Break});
            break;
        case Killed:
        case Kinds:
            Run(Completed, true);
            break;
        }
        Exit();
        // Killed: at the fourth question, after three answers.
        size_t killAt = s % Kinds == Killed ? questions[3].first : SIZE_MAX;
        pc.onKey = [=](size_t i) {
            if (i == killAt) raise(SIGKILL);
        };
        Script(keys);
        _exit(RunProgram().exitCode & 0xFF);
    }
    close(gate[0]);
    close(gate[1]);
    int completed = 0;
    for (int s = 0; s < Students; s++) {
        int status = 0;
        waitpid(pids[size_t(s)], &status, 0);
        Kind kind = Kind(s % Kinds);
        completed += kind == Completes;
        if (kind == Killed)
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << s;
        else
            EXPECT_TRUE(WIFEXITED(status) &&
                        WEXITSTATUS(status) == (kind == Completes || kind == Esc ? 0 : 255))
                << s << ": " << status;
    }
    std::string log = ReadFile(AnswerLogName);
    ktool::AnswerReader reader;
    reader.OpenBytes(log);
    std::map<std::string, ktool::AnswerRun> runs;
    while (const ktool::AnswerRun* a = reader.Next())
        EXPECT_TRUE(runs.emplace(a->student, *a).second) << a->student << " twice";
    EXPECT_EQ(reader.Reading().problems, std::vector<std::string>{});
    EXPECT_EQ(log.size(), size_t(Students) * AnswerRecordSize);
    ASSERT_EQ(runs.size(), size_t(Students));
    for (int s = 0; s < Students; s++) {
        char name[16];
        std::snprintf(name, sizeof name, "Student %02d", s);
        SCOPED_TRACE(name);
        const ktool::AnswerRun& a = runs[name];
        const char* expected[Kinds] = {"", "Esc at question 2 of 4", "Ctrl+C at question 3 of 4",
                                       "Ctrl+C at the rating: 25.00, not stored", "started"};
        EXPECT_EQ(ktool::EndingText(a).substr(0, std::string(expected[s % Kinds]).size()),
                  expected[s % Kinds]);
        if (s % Kinds == Killed) {
            ASSERT_EQ(a.items.size(), 3u) << "the three answers written before the kill";
            EXPECT_EQ(a.items[2].key, 3);
        }
    }
    ktool::ClassReading reading;
    std::string error;
    int joined = 0;
    ASSERT_TRUE(ktool::ReadClass(
        (root / ScoreLogName).string(), (root / AnswerLogName).string(),
        [&](const ktool::ClassRun& run) { joined += run.score && run.answers; }, reading, error))
        << error;
    EXPECT_EQ(reading.results, completed);
    EXPECT_EQ(joined, completed);
    EXPECT_EQ(reading.unmatched, 0);
    EXPECT_EQ(reading.leftEarly.all, Students - completed);
}
