// The answers log's record: its checksum and the sealed header fields.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "formats/answers.h"
#include "formats/crc32.h"

TEST(AnswerLogRecord, Crc32MatchesTheStandardCheckValuesInOnePieceOrMany) {
    struct {
        std::string bytes;
        uint32_t crc;
    } cases[] = {{"", 0}, {"123456789", 0xCBF43926u}, {std::string(32, '\0'), 0x190A55ADu}};
    for (auto& c : cases) {
        EXPECT_EQ(Crc32(0, c.bytes.data(), c.bytes.size()), c.crc) << c.bytes;
        uint32_t crc = 0;
        for (char ch : c.bytes) crc = Crc32(crc, &ch, 1);
        EXPECT_EQ(crc, c.crc) << c.bytes;
    }
}

TEST(AnswerLogRecord, SealSetsTheHeaderAndAChecksumOfTheFirst508Bytes) {
    AnswerRecord rec{};
    rec.items[49].ms[3] = 0x7F;
    SealAnswerRecord(rec);
    const uint8_t* b = reinterpret_cast<const uint8_t*>(&rec);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(b), 4), std::string("KXA\x02", 4));
    EXPECT_EQ(LoadLe16(b + 4), 512u);
    EXPECT_EQ(LoadLe32(b + 508), Crc32(0, b, 508));
    uint32_t sealed = LoadLe32(b + 508);
    rec.items[49].ms[3] = 0x7E; // any change in bytes 0 to 507 changes the checksum
    EXPECT_NE(AnswerRecordCrc(rec), sealed);
}

TEST(AnswerLogRecord, LittleEndianFields) {
    uint8_t b[4];
    StoreLe32(b, 0x12345678u);
    EXPECT_EQ(std::memcmp(b, "\x78\x56\x34\x12", 4), 0);
    EXPECT_EQ(LoadLe32(b), 0x12345678u);
    StoreLe16(b, 0xBEEF);
    EXPECT_EQ(std::memcmp(b, "\xEF\xBE", 2), 0);
    EXPECT_EQ(LoadLe16(b), 0xBEEFu);
}
