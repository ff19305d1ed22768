// The answers log's checksum and sealing of a record; the record itself is filled by the
// test run and appended with the score record.
#include "formats/answers.h"

#include "formats/crc32.h"

uint32_t AnswerRecordCrc(const AnswerRecord& rec) {
    return Crc32(0, &rec, offsetof(AnswerRecord, crc));
}

void SealAnswerRecord(AnswerRecord& rec) {
    rec.magic[0] = 'K';
    rec.magic[1] = 'X';
    rec.magic[2] = 'A';
    rec.version = AnswerLogVersion;
    StoreLe16(rec.recordSize, AnswerRecordSize);
    StoreLe32(rec.crc, AnswerRecordCrc(rec));
}
