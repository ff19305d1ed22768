// The class report: HTML pages for people to read and print, made from one or more class
// folders (their score log, answers log and test files).
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "questions.h"
#include "runs.h"

namespace ktool {

// A date and time in 7 bytes, for the many runs a class's page keeps.
struct PackedTime {
    uint16_t year = 0;
    uint8_t month = 0, day = 0, hour = 0, minute = 0, second = 0;
    static PackedTime Of(const DateTime& t);
    DateTime Time() const;
    long long Key() const { // as Time().Key()
        return ((((year * 100LL + month) * 100 + day) * 100 + hour) * 100 + minute) * 100 + second;
    }
    // "2026-05-04 09:00" as DateTime::Text writes it, made in to.
    std::string_view Text(char (&to)[16]) const;
};

// The most runs shown for one student; the page says how many earlier ones are left out.
constexpr int RunsShownPerStudent = 100;

// What the page shows of one class folder, gathered in one pass over its logs. Memory grows
// with students and tests by a few small records each; of each student's runs only the
// latest are kept, in fixed slots taken from one pool: blocks of a few while they are fewer
// than RunsShownPerStudent, then a ring of that many whose oldest gives way to each new one.
struct ClassReport {
    // What every result touches (its counts, best and last, whether the latest is reviewed)
    // lies in the first 32 bytes, within one line of the processor's cache.
    struct alignas(32) Cell { // one student on one test
        int runs = 0;         // completed runs, whose results the score log holds
        // The latest completed run with answers, for the review sheet: its test version,
        // bit q-1 of wrong set where question q was answered wrong, the keys pressed.
        bool reviewed = false, unseen = false;  // unseen: the latest has no answers record
        bool dated = false, firstTaken = false; // firstTaken: given to the item analysis
        // Best, last and the last run's date are of completed runs only, so that leaving a
        // run early never hides a result.
        double best = -1, last = -1;
        int leftEarly = 0;   // runs left before their result was stored, however they ended
        int abandoned = 0;   // of those, the ones left with Esc
        PackedTime lastDate; // the latest completed run's start, where dated
        TestVersion reviewVersion;
        uint64_t wrong = 0;
        uint8_t keys[25] = {}; // question q's key in the low (odd q) or high nibble
        int Key(int q) const { return (keys[(q - 1) / 2] >> ((q - 1) % 2 * 4)) & 15; }
    };
    // A run as kept: a result's percentage and test in 16 bytes, and what a run with answers
    // adds (its times and counts, how it ended) in a detail of its own, so that the many
    // results without one take little room, and the latest runs of a class stay in the
    // processor's cache.
    struct RunDetail {
        PackedTime start, end;
        uint8_t right = 0, answered = 0, shown = 0, questions = 0;
        RunEnd how; // how a run left early ended (EndingText)
    };
    static constexpr uint32_t NoDetail = UINT32_MAX;
    struct KeptRun {
        char percent[8] = {};                  // as the log writes it, trimmed
        uint16_t test = 0;                     // index into tests
        bool dated = false, abandoned = false; // abandoned: left early, however
        uint32_t detail = NoDetail;            // index into details
    };
    struct RunSlot : RunDetail { // one run in the student's list, as Runs gives it
        uint16_t test = 0;
        bool dated = false, abandoned = false;
        char percent[8] = {};
    };
    static constexpr int SlotsPerBlock = 10;
    static constexpr uint32_t NoBlock = UINT32_MAX, NoRing = UINT32_MAX;
    struct RunBlock {
        KeptRun slots[SlotsPerBlock];
        uint32_t next = NoBlock;
    };
    struct Student {
        std::string name;            // as first written in the score log (or the answers log)
        bool nameFromScores = false; // the name came from a result
        std::vector<Cell> tests;     // by index into tests; runs == leftEarly == 0: not taken
        // The kept runs, oldest first: in a ring, from its slot head on round it; else from
        // the first slot of block first through the blocks linked after it, kept of them.
        uint32_t first = NoBlock, last = NoBlock, ring = NoRing;
        int kept = 0;
        int next = 0;          // the slot of the next run in block last: kept % SlotsPerBlock
        int head = 0;          // the ring's oldest run, where the next one goes
        long long earlier = 0; // runs older than those kept
    };
    struct Distribution {
        int bins[10] = {}; // 0-9, 10-19, ..., 80-89, 90-100
        int runs = 0;
    };
    struct Test {
        std::string name;
        Distribution scores;
    };
    std::string folder;
    std::unordered_map<std::string, Student> students; // by NameKey
    std::vector<Test> tests;                           // in the order first seen
    std::unordered_map<std::string, uint16_t> testIndex;
    std::vector<std::string> untaken; // test files of the folder that no run names
    std::vector<RunBlock> blocks;
    uint32_t freeBlocks = NoBlock;
    std::vector<KeptRun> rings;     // RunsShownPerStudent for each student with a ring
    std::vector<RunDetail> details; // of kept runs; those given up are reused
    std::vector<uint32_t> freeDetails;
    bool dated = false; // some run has a date: then first and latest hold the range
    DateTime firstStart, latestStart;
    QuestionsReport questions;
    ClassReading reading;

    // Calls each for the student's kept runs, oldest first.
    template <class Each> void Runs(const Student& s, Each each) const {
        if (s.ring != NoRing) {
            const KeptRun* ring = &rings[size_t(s.ring) * RunsShownPerStudent];
            for (int i = 0; i < s.kept; i++) each(Slot(ring[(s.head + i) % RunsShownPerStudent]));
            return;
        }
        int left = s.kept;
        for (uint32_t b = s.first; b != NoBlock && left > 0; b = blocks[b].next)
            for (int i = 0; i < SlotsPerBlock && left > 0; i++, left--)
                each(Slot(blocks[b].slots[i]));
    }
    RunSlot Slot(const KeptRun& k) const;
};

// The figures of the summary on one test: the students who took it, their runs, and the
// best result of each.
struct TestSummary {
    std::string test;
    long long students = 0, runs = 0, abandoned = 0;
    double median = -1, mean = -1; // of the students' best results; -1 with none
    long long lowCount = 0;        // students whose best is LowResult or below
    std::vector<std::string> low;  // the first LowNamesListed of them, by name
    std::vector<double> lowBest;
};
// The most names listed under a test in the summary; the overview marks every one.
constexpr size_t LowNamesListed = 60;
// The program's warning mark: a result of 75 % or below.
constexpr double LowResult = 75;
std::vector<TestSummary> Summaries(const ClassReport& report);

// Reads a class folder; false with the reason when its score log is missing or unreadable.
// With since or until on, only the runs they keep; what they left out is then one of the
// notes, and a folder without an answers log (no dates) is refused.
bool GatherClass(const std::string& folder, ClassReport& report, std::string& error,
                 SinceFilter since = {}, UntilFilter until = {});

} // namespace ktool
