// The answers log PLOXE.ANS read back, record by record: one test run that showed a question
// each, with its dates, its test file's version and every answer. The logs are streamed:
// nothing here holds more than one record of either log at a time.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "formats/answers.h"
#include "formats/datetime.h"
#include "formats/recordstream.h"

namespace ktool {

struct AnsweredItem {
    int record; // the question's record number in the test file, from 1
    int key;    // 1 to 4; 0 when the run was left at this question
    bool right;
    uint32_t ms; // from the question drawn to the key read
};

// One sound record. Names are UTF-8 without the padding, as the score log's rows hold them.
struct AnswerRun {
    long long number = 0; // the record's number in the answers log, from 1
    int version = AnswerLogVersion;
    uint8_t status = RunCompleted; // RunCompleted, RunAbandoned, ... (formats/answers.h)
    int questionCount = 0;
    DateTime start, end;
    std::string student, test;
    uint32_t scoreRecord = 0; // 1-based; 0 when no score record was written
    uint32_t testSize = 0, testCrc = 0;
    std::vector<AnsweredItem> items; // as asked
    // Version 2: how the program ended during the run (EndNone when it did not), the signal,
    // where a RunEnded run was, the grade reached (-1 before the last answer), the code of
    // the score log's failed step, and the answers log's length in records when the result
    // was stored (0 when not known: version 1, or no result).
    uint8_t ending = EndNone, signalNo = 0, endedAt = AtNone;
    int grade = -1;
    uint16_t storeCode = 0;
    uint32_t logRecordsAtStore = 0;
    // Left before its result was stored: with Esc, by the program's end, or not stored.
    bool LeftEarly() const { return status != RunCompleted; }
};

// What reading a log found beside its sound records: damaged records skipped and a partial
// tail ignored, each said in a line of problems.
struct LogReading {
    long long records = 0; // sound records
    long long damaged = 0;
    size_t tailBytes = 0;
    std::vector<std::string> problems;
};

// Why a record is damaged ("its checksum does not match"), or "" for a sound one, which is
// then decoded into run.
std::string DecodeAnswerRecord(const uint8_t* bytes, AnswerRun& run);
// The same checks, with no reason: whether the record is sound.
bool SoundAnswerRecord(const AnswerRecord& record);
// A sound record decoded into run (its texts and answers keep their room).
void FillAnswerRun(const AnswerRecord& record, AnswerRun& run);
// Of a sound record, only how the run ended: its status and the fields of version 2 (the
// counts of runs left early need no more).
void FillRunEnding(const AnswerRecord& record, AnswerRun& run);
DateTime AnswerStart(const AnswerRecord& record);

// The record's bytes for a run: the layout the program writes (tests and the benchmark make
// their logs with it).
std::string AnswerRecordBytes(const AnswerRun& run);

// The regular file at path (OpenRegularFile's checks) as the stream's file.
bool OpenRecordFile(RecordStream& records, const std::string& path, std::string& error);

// Reads the answers log's sound records one by one, counting and saying what it skips. The
// log is read in pieces into one buffer kept for the whole reading, and the checksums of the
// records of a piece are worked out in batches, before each record's other checks.
class AnswerReader {
  public:
    AnswerReader();
    ~AnswerReader();
    AnswerReader(const AnswerReader&) = delete;
    AnswerReader& operator=(const AnswerReader&) = delete;
    bool Open(const std::string& path, std::string& error);
    void OpenBytes(std::string_view bytes);
    // The next sound record, or null at the end; reading() says what was skipped once done.
    const AnswerRun* Next();
    // The same, not decoded: the record where it was read, valid until the next call; its
    // number in the log is Number().
    const AnswerRecord* NextRecord();
    long long Number() const { return number_; }
    // The whole record that many on from the one handed out last, as it lies in the buffer,
    // not yet checked (null when it is not there yet): to take what it will need ahead.
    const AnswerRecord* Ahead(size_t records) const {
        size_t skip = (records - 1) * AnswerRecordSize;
        return size_t(end_ - at_) >= skip + AnswerRecordSize
                   ? reinterpret_cast<const AnswerRecord*>(at_ + skip)
                   : nullptr;
    }
    const LogReading& Reading() const { return reading_; }

  private:
    static constexpr size_t Batch = 32;
    // Moves a partial record to the front and reads more behind it; false at the end.
    bool Fill();
    // The next whole record with the CRC-32 of all its bytes, or null at the end.
    const uint8_t* Take(uint32_t& crc);
    // Counts a damaged record and says why, for the first few.
    [[gnu::noinline]] void Skip(const uint8_t* bytes);
    void Finish();
    FILE* file_ = nullptr;
    std::vector<uint8_t> buffer_;
    const uint8_t* at_ = nullptr; // the bytes not handed out: at_ to end_
    const uint8_t* end_ = nullptr;
    uint32_t crcs_[Batch];
    size_t crcNext_ = 0, crcCount_ = 0; // the records from at_ on have crcs_[crcNext_...]
    std::string error_;
    AnswerRun run_;
    long long number_ = 0;
    bool done_ = false;
    LogReading reading_;
};

// The version of a test file the answers refer to: its size and CRC-32.
struct TestVersion {
    uint32_t size = 0, crc = 0;
    bool operator==(const TestVersion&) const = default;
};
TestVersion VersionOf(std::string_view bytes);

} // namespace ktool
