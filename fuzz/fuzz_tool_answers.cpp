// The teacher's tool's answers-log reader fed any bytes: every whole record is either read or
// counted as damaged (its one-pass check agreeing with the checks that give a reason), a read
// record says the same when written again, and the question figures made of them hold
// together.
#include <cstdint>
#include <cstring>
#include <string>

#include "answers.h"
#include "fuzz_support.h"
#include "questions.h"
#include "runs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    // Each whole record also with a header and checksum that fit, so that its other fields
    // meet both checks.
    for (size_t at = 0; at + AnswerRecordSize <= size; at += AnswerRecordSize) {
        AnswerRecord r;
        std::memcpy(&r, data + at, sizeof r);
        for (bool sealed : {false, true}) {
            if (sealed) {
                uint8_t version = uint8_t(1 + (r.version & 1));
                SealAnswerRecord(r);
                r.version = version;
                StoreLe32(r.crc, AnswerRecordCrc(r));
            }
            ktool::AnswerRun decoded;
            Check(ktool::SoundAnswerRecord(r) ==
                      ktool::DecodeAnswerRecord(reinterpret_cast<const uint8_t*>(&r), decoded)
                          .empty(),
                  "the one-pass check agrees with the checks that give a reason");
        }
    }
    ktool::AnswerReader reader;
    reader.OpenBytes(bytes);
    ktool::QuestionTally tally;
    long long answered = 0;
    while (const ktool::AnswerRun* run = reader.Next()) {
        tally.Add(*run, true); // every completed run into the item analysis too
        for (const auto& it : run->items) answered += it.key != 0;
        std::string again = ktool::AnswerRecordBytes(*run);
        ktool::AnswerRun back;
        Check(
            ktool::DecodeAnswerRecord(reinterpret_cast<const uint8_t*>(again.data()), back).empty(),
            "a read record written again is sound");
        Check(back.items.size() == run->items.size() && back.scoreRecord == run->scoreRecord &&
                  back.start.Key() == run->start.Key() && back.version == run->version &&
                  back.status == run->status && back.ending == run->ending &&
                  back.grade == run->grade && back.storeCode == run->storeCode,
              "and says the same");
        Check(ktool::EndingText(*run).empty() == !run->LeftEarly(),
              "a run left early, and only such a run, says how it ended");
    }
    const ktool::LogReading& r = reader.Reading();
    Check(size_t(r.records + r.damaged) == size / AnswerRecordSize, "every whole record counted");
    Check(r.tailBytes == size % AnswerRecordSize, "the partial tail measured");
    ktool::QuestionsReport report = tally.Report("/nonexistent-folder");
    long long asked = 0;
    for (const auto& t : report.tests)
        for (const auto& l : t.lines) {
            asked += l.asked;
            Check(l.right <= l.asked && l.topWrongCount <= l.asked - l.right, "counts fit");
            Check(l.facility <= 1 && (!l.discrimination || (*l.discrimination >= -1.0000001 &&
                                                            *l.discrimination <= 1.0000001)),
                  "the item analysis in its bounds");
        }
    Check(asked == answered, "every answer counted once");
    ktool::QuestionsAsTable(report);
    ktool::QuestionsAsCsv(report, ktool::PlainCsv);
    ktool::QuestionsAsJson(report, "FUZZ");
    return 0;
}
