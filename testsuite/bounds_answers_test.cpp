// The answers log at the bounds of what the tool reads from it: the version and record size,
// the status, the question counts, each answer's question, key and mark, the dates' fields,
// the score record a run names, and the log's partial tail, each at its bound and one past.
#include <gmock/gmock.h>

#include <algorithm>
#include <cstring>
#include <filesystem>

#include <fcntl.h>
#include <unistd.h>

#include "answers_fixture.h"
#include "runs.h"
#include "tool_helpers.h"

namespace {

// A completed run of 12 questions, every one answered, sealed as the program seals it.
AnswerRecord Base() {
    ktool::AnswerRun run;
    run.questionCount = 12;
    run.start = {2026, 6, 15, 12, 30, 30};
    run.end = {2026, 6, 15, 12, 45, 0};
    run.student = "Ann";
    run.test = "VOCAB";
    run.scoreRecord = 1;
    run.testSize = 12 * 181;
    run.testCrc = 0x12345678;
    for (int q = 1; q <= 12; q++) run.items.push_back({q, (q - 1) % 4 + 1, q % 2 == 1, 900});
    run.grade = 50; // 6 of 12 right
    std::string bytes = ktool::AnswerRecordBytes(run);
    AnswerRecord r;
    std::memcpy(&r, bytes.data(), sizeof r);
    return r;
}

// Only the first n questions shown; the items after them zero, as the program leaves them.
void FirstShown(AnswerRecord& r, int n) {
    r.shownCount = uint8_t(n);
    std::memset(r.items + n, 0, sizeof r.items - sizeof r.items[0] * size_t(n));
}

// n questions in the test, all n shown and answered (the items hold 50 at most).
void AllOf(AnswerRecord& r, int n) {
    int items = std::min(n, int(MaxEntries));
    FirstShown(r, items);
    for (int i = 0; i < items; i++)
        r.items[i] = {uint8_t(i + 1), uint8_t('1' + i % 4), 0, {1, 0, 0, 0}};
    r.questionCount = uint8_t(n);
    r.shownCount = uint8_t(n);
}

// Left at the last question shown, with no key.
void LeftAtLast(AnswerRecord& r) {
    r.status = RunAbandoned;
    r.grade = NoGrade;
    r.items[r.shownCount - 1].key = 0;
    r.items[r.shownCount - 1].right = 0;
}

std::string Decoded(const AnswerRecord& r, ktool::AnswerRun& run) {
    return ktool::DecodeAnswerRecord(reinterpret_cast<const uint8_t*>(&r), run);
}

} // namespace

// Each field the reader takes at its bound and one past. A sound record decodes to a run that
// the program's layout writes back byte for byte, so every figure is the one in the file.
TEST(AnswersBounds, EveryFieldAtItsBoundAndOnePast) {
    const char* const Sound = "";
    const char* const Counts = "its question counts do not fit together";
    const char* const Dates = "its start or end is no date and time the program writes";
    struct Case {
        const char* what;
        void (*change)(AnswerRecord&);
        const char* problem; // how it starts; "" for a sound record
    } cases[] = {
        {"as written", [](AnswerRecord&) {}, Sound},
        {"version 0", [](AnswerRecord& r) { r.version = 0; }, "its version 0 "},
        {"version 3", [](AnswerRecord& r) { r.version = 3; }, "its version 3 "},
        {"record size 511", [](AnswerRecord& r) { StoreLe16(r.recordSize, 511); }, "its version"},
        {"record size 513", [](AnswerRecord& r) { StoreLe16(r.recordSize, 513); }, "its version"},
        {"status 0", [](AnswerRecord& r) { r.status = 0; }, "its status is unknown"},
        {"status 2, left at the last", LeftAtLast, Sound},
        {"status 6", [](AnswerRecord& r) { r.status = 6; }, "its status is unknown"},
        {"0 questions", [](AnswerRecord& r) { r.questionCount = 0; }, Counts},
        {"1 question", [](AnswerRecord& r) { AllOf(r, 1); }, Sound},
        {"50 questions", [](AnswerRecord& r) { AllOf(r, 50); }, Sound},
        {"51 questions", [](AnswerRecord& r) { AllOf(r, 51); }, Counts},
        {"0 shown", [](AnswerRecord& r) { FirstShown(r, 0); }, Counts},
        {"1 shown of 12", [](AnswerRecord& r) { FirstShown(r, 1); }, Sound},
        {"13 shown of 12", [](AnswerRecord& r) { r.shownCount = 13; }, Counts},
        {"51 shown of 50",
         [](AnswerRecord& r) {
             AllOf(r, 50);
             r.shownCount = 51;
         },
         Counts},
        {"question 0", [](AnswerRecord& r) { r.items[0].record = 0; }, "its answer 1 "},
        {"question 12 of 12", [](AnswerRecord& r) { r.items[0].record = 12; }, Sound},
        {"question 13 of 12", [](AnswerRecord& r) { r.items[0].record = 13; }, "its answer 1 "},
        {"question 50 of 50",
         [](AnswerRecord& r) {
             AllOf(r, 50);
             r.items[9].record = 50;
         },
         Sound},
        {"question 51 of 50",
         [](AnswerRecord& r) {
             AllOf(r, 50);
             r.items[9].record = 51;
         },
         "its answer 10 "},
        {"question 13 of 12 past the whole 16-byte pieces",
         [](AnswerRecord& r) { r.items[10].record = 13; }, "its answer 11 "},
        {"question 12 of 12 past the whole 16-byte pieces",
         [](AnswerRecord& r) { r.items[10].record = 12; }, Sound},
        {"key '0'", [](AnswerRecord& r) { r.items[4].key = '0'; }, "its answer 5 "},
        {"key '1'", [](AnswerRecord& r) { r.items[4].key = '1'; }, Sound},
        {"key '4'", [](AnswerRecord& r) { r.items[4].key = '4'; }, Sound},
        {"key '5'", [](AnswerRecord& r) { r.items[4].key = '5'; }, "its answer 5 "},
        {"no key at the last of a completed run",
         [](AnswerRecord& r) {
             LeftAtLast(r);
             r.status = RunCompleted;
         },
         "its answer 12 "},
        {"no key before the last of a left run",
         [](AnswerRecord& r) {
             LeftAtLast(r);
             r.items[10].key = 0;
         },
         "its answer 11 "},
        {"marked 1", [](AnswerRecord& r) { r.items[1].right = 1; }, Sound},
        {"marked 2", [](AnswerRecord& r) { r.items[1].right = 2; }, "its answer 2 "},
        {"right with no key",
         [](AnswerRecord& r) {
             LeftAtLast(r);
             r.items[11].right = 1;
         },
         "its answer 12 "},
        {"month 0", [](AnswerRecord& r) { r.start.month = 0; }, Dates},
        {"month 1", [](AnswerRecord& r) { r.start.month = 1; }, Sound},
        {"month 12", [](AnswerRecord& r) { r.start.month = 12; }, Sound},
        {"month 13", [](AnswerRecord& r) { r.start.month = 13; }, Dates},
        {"day 0", [](AnswerRecord& r) { r.start.day = 0; }, Dates},
        {"day 1", [](AnswerRecord& r) { r.start.day = 1; }, Sound},
        {"day 31", [](AnswerRecord& r) { r.start.day = 31, r.start.month = 12; }, Sound},
        {"day 32", [](AnswerRecord& r) { r.start.day = 32; }, Dates},
        {"hour 0", [](AnswerRecord& r) { r.start.hour = 0; }, Sound},
        {"hour 23", [](AnswerRecord& r) { r.start.hour = 23; }, Sound},
        {"hour 24", [](AnswerRecord& r) { r.start.hour = 24; }, Dates},
        {"minute 59", [](AnswerRecord& r) { r.start.minute = 59; }, Sound},
        {"minute 60", [](AnswerRecord& r) { r.start.minute = 60; }, Dates},
        {"second 60, a leap second", [](AnswerRecord& r) { r.start.second = 60; }, Sound},
        {"second 61", [](AnswerRecord& r) { r.start.second = 61; }, Dates},
        {"the end's month 13", [](AnswerRecord& r) { r.end.month = 13; }, Dates},
        {"the end's hour 24", [](AnswerRecord& r) { r.end.hour = 24; }, Dates},
        {"the end's minute 60", [](AnswerRecord& r) { r.end.minute = 60; }, Dates},
        {"the end's month 0", [](AnswerRecord& r) { r.end.month = 0; }, Dates},
        {"the end's day 0", [](AnswerRecord& r) { r.end.day = 0; }, Dates},
        {"the end's day 32", [](AnswerRecord& r) { r.end.day = 32; }, Dates},
        {"the end's second 60, a leap second", [](AnswerRecord& r) { r.end.second = 60; }, Sound},
        {"the end's second 61", [](AnswerRecord& r) { r.end.second = 61; }, Dates},
        {"years at their most",
         [](AnswerRecord& r) {
             r.start.year[0] = r.start.year[1] = r.end.year[0] = r.end.year[1] = 255;
         },
         Sound},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AnswerRecord r = Base();
        c.change(r);
        StoreLe32(r.crc, AnswerRecordCrc(r));
        ktool::AnswerRun run;
        std::string problem = Decoded(r, run);
        EXPECT_EQ(ktool::SoundAnswerRecord(r), problem.empty()) << "the check without a reason";
        if (*c.problem) {
            EXPECT_TRUE(problem.starts_with(c.problem)) << problem;
            continue;
        }
        ASSERT_EQ(problem, "");
        EXPECT_EQ(ktool::AnswerRecordBytes(run),
                  std::string(reinterpret_cast<const char*>(&r), sizeof r))
            << "the run as decoded, written again";
    }
}

namespace {
class AnswersLogBounds : public ToolDir {
  protected:
    // The score log's results joined with the answers log's runs, as scores and report read
    // the folder.
    ktool::ClassReading Read(std::vector<const char*>& dated) {
        ktool::ClassReading reading;
        std::string error;
        dated.clear();
        EXPECT_TRUE(ktool::ReadClass(
            Path("PLOXE.SCR"), Path("PLOXE.ANS"),
            [&](const ktool::ClassRun& run) {
                if (run.score) dated.push_back(run.answers ? "dated" : "undated");
            },
            reading, error))
            << error;
        return reading;
    }
};

std::string Sealed(AnswerRecord r) {
    StoreLe32(r.crc, AnswerRecordCrc(r));
    return std::string(reinterpret_cast<const char*>(&r), sizeof r);
}
} // namespace

// The score record a completed run names: 0 (its result was not stored), the one result of
// the log, and one past the log's end; only the one that exists is joined.
TEST_F(AnswersLogBounds, TheScoreRecordARunNames) {
    struct Case {
        uint32_t scoreRecord;
        const char* joined;
        long long unmatched;
    } cases[] = {{0, "undated", 1}, {1, "dated", 0}, {2, "undated", 1}};
    Write("PLOXE.SCR", ScoreRecordBytes("Ann", "VOCAB", " 50.00"));
    for (const Case& c : cases) {
        SCOPED_TRACE("score record " + std::to_string(c.scoreRecord));
        AnswerRecord r = Base();
        StoreLe32(r.scoreRecordNo, c.scoreRecord);
        Write("PLOXE.ANS", Sealed(r));
        std::vector<const char*> dated;
        ktool::ClassReading reading = Read(dated);
        EXPECT_THAT(dated, ::testing::ElementsAre(::testing::StrEq(c.joined)));
        EXPECT_EQ(reading.unmatched, c.unmatched);
        EXPECT_EQ(reading.answers.records, 1);
        EXPECT_EQ(reading.answers.damaged, 0);
    }
}

// A partial tail of 1 to 511 bytes is said and never read as a run, also where the log's
// records fill the reader's first piece of 1 MiB exactly.
TEST_F(AnswersLogBounds, PartialTails) {
    const size_t Piece = (size_t(1) << 20) / AnswerRecordSize; // 2048 records
    AnswerRecord left = Base();
    LeftAtLast(left);
    StoreLe32(left.scoreRecordNo, 0);
    const std::string one = Sealed(left);
    struct Case {
        size_t records, tail;
    } cases[] = {{0, 0}, {0, 1},     {1, 0},       {1, 511},
                 {2, 0}, {Piece, 0}, {Piece, 511}, {Piece + 1, 0}};
    Write("PLOXE.SCR", "");
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.records) + " records + " + std::to_string(c.tail));
        std::string log;
        for (size_t k = 0; k < c.records; k++) log += one;
        Write("PLOXE.ANS", log + one.substr(0, c.tail));
        std::vector<const char*> dated;
        ktool::ClassReading reading = Read(dated);
        EXPECT_EQ(reading.leftEarly.all, (long long)c.records);
        EXPECT_EQ(reading.answers.records, (long long)c.records);
        EXPECT_EQ(reading.answers.tailBytes, c.tail);
        EXPECT_EQ(reading.answers.problems.size(), c.tail ? 1u : 0u);
    }
}

namespace {

// A sound record of each way a run ends, in both versions: the starts of the mixed records.
std::vector<AnswerRecord> EveryEnding() {
    std::vector<AnswerRecord> bases;
    AnswerRecord r = Base();
    bases.push_back(r); // completed
    LeftAtLast(r);
    bases.push_back(r); // left with Esc at its last question
    r.status = RunInProgress;
    r.end = {};
    bases.push_back(r);
    r = Base();
    LeftAtLast(r);
    r.status = RunEnded, r.ending = EndSignal, r.signalNo = 15, r.endedAt = AtQuestion;
    bases.push_back(r);
    r = Base();
    r.status = RunEnded, r.ending = EndBreakKey, r.endedAt = AtRating;
    bases.push_back(r);
    r = Base();
    r.status = RunNotStored, StoreLe16(r.storeCode, 5);
    bases.push_back(r);
    for (bool left : {false, true}) { // version 1: no ending and no grade
        r = Base();
        if (left) LeftAtLast(r);
        r.version = 1;
        std::memset(&r.ending, 0, offsetof(AnswerRecord, crc) - offsetof(AnswerRecord, ending));
        bases.push_back(r);
    }
    for (int shown : {50, 47, 3}) { // answers that end within a piece, past the first pieces
        r = Base();
        AllOf(r, 50);
        r.grade = 0;
        if (shown < 50) {
            FirstShown(r, shown);
            LeftAtLast(r);
        }
        bases.push_back(r);
    }
    for (AnswerRecord& b : bases) StoreLe32(b.crc, AnswerRecordCrc(b));
    return bases;
}

// One to three fields of a base changed to a value at or past its bound, and sealed again
// (but one in eight left with its old checksum).
AnswerRecord Mixed(const std::vector<AnswerRecord>& bases, uint32_t& seed) {
    auto rnd = [&](uint32_t n) { return ((seed = seed * 1103515245u + 12345u) >> 8) % n; };
    auto pick = [&](std::initializer_list<uint8_t> values) {
        return values.begin()[rnd(uint32_t(values.size()))];
    };
    AnswerRecord r = bases[rnd(uint32_t(bases.size()))];
    for (uint32_t changes = 1 + rnd(3); changes > 0; changes--) {
        // Mostly the last answers shown and those before them, where the pieces end.
        uint32_t shown = std::clamp<uint32_t>(r.shownCount, 1, 50);
        AnswerItem& it = r.items[rnd(2) ? shown - 1 - rnd(std::min<uint32_t>(shown, 4)) : rnd(14)];
        switch (rnd(16)) {
        case 0:
            r.version = pick({0, 1, 2, 3});
            break;
        case 1:
            r.status = uint8_t(rnd(7));
            break;
        case 2:
            r.questionCount = pick({0, 1, 11, 12, 13, 50, 51, 255});
            break;
        case 3:
            r.shownCount = pick({0, 1, 11, 12, 13, 50, 51});
            break;
        case 4:
            it.record = pick({0, 1, 11, 12, 13, 50, 51, 255});
            break;
        case 5:
            it.key = pick({0, '0', '1', '2', '4', '5', 255});
            break;
        case 6:
            it.right = pick({0, 1, 2, 255});
            break;
        case 7:
            r.ending = pick({0, 1, 2, 3, 4, 200});
            break;
        case 8:
            r.signalNo = pick({0, 1, 15});
            break;
        case 9:
            r.endedAt = uint8_t(rnd(4));
            break;
        case 10:
            r.grade = pick({0, 50, 100, 101, 254, 255});
            break;
        case 11:
            r.start.month = pick({0, 1, 12, 13});
            break;
        case 12:
            r.end = rnd(2) ? AnswerStamp{} : AnswerStamp{{0xEA, 7}, 6, 15, 24, 0, 0, 0};
            break;
        case 13: { // any field of either date, the year's and the hundredths' too
            uint8_t* date = reinterpret_cast<uint8_t*>(rnd(2) ? &r.start : &r.end);
            date[rnd(sizeof(AnswerStamp))] = pick({0, 1, 12, 13, 23, 24, 31, 32, 59, 60, 61, 255});
            break;
        }
        case 14:
            r.end = {}; // no end, which only a run in progress may have
            break;
        default:
            r.start.second = pick({59, 60, 61});
            break;
        }
    }
    if (rnd(8) != 0) StoreLe32(r.crc, AnswerRecordCrc(r));
    return r;
}

} // namespace

namespace ktool {
extern bool AnswersWide; // the way answers are judged: set by the processor, or here
}

// The check that reads each answer once agrees with the checks that give a reason, 16 or 32
// bytes at a time, on records of every ending with one to three fields at or past their
// bounds; a log of them gives the records found sound, in order and with their numbers, read
// from the file in pieces or from memory, and says the others.
TEST_F(ToolDir, TheOnePassCheckAgreesWithTheReasonedOne) {
    std::vector<AnswerRecord> bases = EveryEnding();
    std::string log;
    std::vector<long long> sound;
    long long unsound = 0;
    uint32_t seed = 2026;
    for (long long number = 1; number <= 3000; number++) {
        AnswerRecord r =
            number <= (long long)bases.size() ? bases[size_t(number - 1)] : Mixed(bases, seed);
        ktool::AnswerRun run;
        std::string problem = Decoded(r, run);
        for (bool wide : WideWays()) {
            InWay way(ktool::AnswersWide, wide);
            ASSERT_EQ(ktool::SoundAnswerRecord(r), problem.empty())
                << "record " << number << ": " << problem << (wide ? ", 32 bytes at a time" : "");
        }
        if (problem.empty())
            sound.push_back(number);
        else
            unsound++;
        log.append(reinterpret_cast<const char*>(&r), sizeof r);
    }
    ASSERT_GT(sound.size(), 600u) << "a mix of both";
    ASSERT_GT(unsound, 600);
    log += std::string(100, 'x'); // a write cut short
    Write("PLOXE.ANS", log);
    for (bool file : {true, false}) {
        SCOPED_TRACE(file ? "from the file" : "from memory");
        ktool::AnswerReader reader;
        std::string error;
        if (file)
            ASSERT_TRUE(reader.Open(Path("PLOXE.ANS"), error)) << error;
        else
            reader.OpenBytes(log);
        std::vector<long long> read;
        while (const AnswerRecord* r = reader.NextRecord()) {
            read.push_back(reader.Number());
            ASSERT_EQ(
                std::memcmp(r, log.data() + size_t(reader.Number() - 1) * sizeof *r, sizeof *r), 0);
        }
        EXPECT_EQ(read, sound);
        const ktool::LogReading& rd = reader.Reading();
        EXPECT_EQ(rd.records, (long long)sound.size());
        EXPECT_EQ(rd.damaged, unsound);
        EXPECT_EQ(rd.tailBytes, 100u);
        ASSERT_EQ(rd.problems.size(), 22u);
        EXPECT_EQ(rd.problems[20],
                  std::to_string(unsound) + " damaged answers records in all, each skipped");
    }
}

// A read of the answers log that fails says so, instead of ending as a log read whole.
TEST_F(ToolDir, AnAnswersLogReadThatFailsSaysSo) {
    std::vector<AnswerRecord> bases = EveryEnding();
    std::string log;
    for (AnswerRecord& b : bases) log.append(reinterpret_cast<const char*>(&b), sizeof b);
    Write("PLOXE.ANS", log);
    ktool::AnswerReader reader;
    std::string error;
    ASSERT_TRUE(reader.Open(Path("PLOXE.ANS"), error)) << error;
    int fd = -1;
    for (const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code ec;
        if (std::filesystem::read_symlink(e.path(), ec) == dir / "PLOXE.ANS")
            fd = std::stoi(e.path().filename().string());
    }
    ASSERT_GE(fd, 0);
    // The reader's descriptor now stands for a folder, which no read can take bytes from.
    int folder = open(dir.string().c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(folder, 0);
    ASSERT_EQ(dup2(folder, fd), fd);
    close(folder);
    EXPECT_EQ(reader.NextRecord(), nullptr);
    EXPECT_EQ(reader.Reading().problems, std::vector<std::string>{"read error: Is a directory"});
}
