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

// Long pieces go through in lanes joined afterwards: every length up to past three lanes and
// a record's, and every start, give what one bit at a time gives.
TEST(AnswerLogRecord, Crc32OfLongPiecesIsTheBitwiseOne) {
    auto bitwise = [](const uint8_t* p, size_t n) {
        uint32_t c = ~0u;
        for (size_t i = 0; i < n; i++) {
            c ^= p[i];
            for (int bit = 0; bit < 8; bit++) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
        }
        return ~c;
    };
    std::string bytes(1200, '\0');
    uint32_t seed = 7;
    for (char& b : bytes) b = char((seed = seed * 1103515245u + 12345u) >> 24);
    const uint8_t* p = reinterpret_cast<const uint8_t*>(bytes.data());
    for (size_t n = 0; n <= 1100; n += n < 400 ? 1 : 37)
        EXPECT_EQ(Crc32(0, p, n), bitwise(p, n)) << n;
    for (size_t start = 0; start < 16; start++)
        EXPECT_EQ(Crc32(0, p + start, 508), bitwise(p + start, 508)) << start;
    EXPECT_EQ(Crc32(Crc32(0, p, 500), p + 500, 700), bitwise(p, 1200)); // in two pieces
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
