// The answers log's checksum and sealing of a record; the record itself is filled by the
// test run and appended with the score record.
#include "quiz/answers.h"

uint32_t Crc32(uint32_t crc, const void* bytes, size_t n) {
    const uint8_t* p = static_cast<const uint8_t*>(bytes);
    crc = ~crc;
    for (size_t i = 0; i < n; i++) {
        crc ^= p[i];
        for (int bit = 0; bit < 8; bit++) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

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
