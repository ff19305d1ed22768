// The answers log PLOXE.ANS: one fixed-size record per test run that showed a question,
// beside the score log and written only when the file exists. Fixed-size records let the
// next append write over a partial tail (the end of the last whole record), and let a reader
// step over a damaged record to the next one. All numbers are little-endian.
// Version 2 appends the record when the first question shows ("in progress"), writes it again
// in place after every answer, and last with how the run ended; version 1 records (written
// once at the end, completed or abandoned) keep their meaning and have zeros where version 2
// says how a run ended.
// Formats room: shared by the program and the tool; it includes nothing of either.
#pragma once

#include <cstddef>
#include <cstdint>

#include "formats/countedstr.h"

constexpr const char* AnswerLogName = "PLOXE.ANS";
constexpr uint8_t AnswerLogVersion = 2;
constexpr uint16_t AnswerRecordSize = 512;

// The local date and time as DOS gives them.
struct AnswerStamp {
    uint8_t year[2]; // little-endian
    uint8_t month, day, hour, minute, second, hundredths;
};
static_assert(sizeof(AnswerStamp) == 8);

// One question as asked: its record number in the test file (1 to 50), the key pressed
// ('1' to '4'; 0 when the run was abandoned at this question), 1 when right, and the
// milliseconds from the question drawn to the key read.
struct AnswerItem {
    uint8_t record;
    uint8_t key;
    uint8_t right;
    uint8_t ms[4]; // little-endian
};
static_assert(sizeof(AnswerItem) == 7);

// How the run stands. Version 1 writes only the first two.
enum : uint8_t {
    RunCompleted = 1,  // rated and its score record written (scoreRecordNo names it)
    RunAbandoned = 2,  // left with Esc at question shownCount
    RunInProgress = 3, // still running, or ended with no chance to say so (killed, power lost)
    RunEnded = 4,      // the program ended before the result was stored: ending, endedAt
    RunNotStored = 5,  // rated, but the score log refused the record: storeCode
};
// How the program ended during the run (version 2); EndNone when the run came back to the menu.
enum : uint8_t { EndNone = 0, EndBreakKey = 1, EndSignal = 2, EndTerminalGone = 3 };
// Where a run of status RunEnded was when the program ended.
enum : uint8_t { AtNone = 0, AtQuestion = 1, AtRating = 2 };
constexpr uint8_t NoGrade = 255;

struct AnswerRecord {
    uint8_t magic[3];           // "KXA"
    uint8_t version;            // AnswerLogVersion
    uint8_t recordSize[2];      // AnswerRecordSize, so a later version can grow the record
    uint8_t status;             // RunCompleted, RunAbandoned, ... (above)
    uint8_t questionCount;      // questions in the test (EntryCount)
    uint8_t shownCount;         // questions shown, 1 to questionCount; items[0..shownCount-1]
    AnswerStamp start;          // the run's first question drawn
    AnswerStamp end;            // the last key read, or the moment the program ended
    CountedStr<40> StudentName; // as the score record stores it
    CountedStr<8> TestName;     // as the score record stores it; bytes past its length zero
    uint8_t scoreRecordNo[4];   // 1-based number of its score record; 0 when none was written
    uint8_t testSize[4];        // the test file's size in bytes
    uint8_t testCrc[4];         // CRC-32 (IEEE 802.3, as zlib) of the test file's bytes
    AnswerItem items[50];
    // Version 2 (zero in version 1):
    uint8_t ending;        // EndNone, EndBreakKey, EndSignal or EndTerminalGone
    uint8_t signalNo;      // the signal's number for EndSignal
    uint8_t endedAt;       // for RunEnded: AtQuestion (question shownCount) or AtRating
    uint8_t grade;         // the whole percentage once every question is answered, else NoGrade
    uint8_t storeCode[2];  // the DOS code of the score log's failed step (RunNotStored), or of
                           // its failed close (RunCompleted); 0 otherwise
    uint8_t logRecords[4]; // RunCompleted: the answers log's whole records just after the
                           // result was stored, which orders the stores (0 when not known)
    uint8_t reserved[61];  // zero
    uint8_t crc[4];        // CRC-32 of bytes 0 to 507
};
static_assert(sizeof(AnswerRecord) == AnswerRecordSize);
static_assert(offsetof(AnswerRecord, items) == 87);
static_assert(offsetof(AnswerRecord, ending) == 437);
static_assert(offsetof(AnswerRecord, crc) == 508);

// The percentage of right answers in hundredths, an exact half going up, as the test window
// shows it (and the score record stores it) with two decimals.
inline long PercentHundredths(int right, int asked) {
    return asked > 0 ? (right * 20000L + asked) / (2L * asked) : 0;
}

// The record's own checksum, of bytes 0 to 507.
uint32_t AnswerRecordCrc(const AnswerRecord& rec);
// Sets the magic, the version, the record size and the checksum; the other fields are filled.
void SealAnswerRecord(AnswerRecord& rec);

// Little-endian numbers in the record's byte fields.
inline void StoreLe16(uint8_t* p, uint16_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
inline void StoreLe32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; i++) p[i] = uint8_t(v >> (8 * i));
}
inline uint16_t LoadLe16(const uint8_t* p) {
    return uint16_t(p[0] | p[1] << 8);
}
inline uint32_t LoadLe32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
