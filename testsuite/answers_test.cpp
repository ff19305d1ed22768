// The answers log's record: its checksum and the sealed header fields.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "formats/answers.h"
#include "formats/crc32.h"
#include "formats/seams/crc32seam.h"

namespace {

// Bytes that no pattern of the folding could pass by chance.
std::string RandomBytes(size_t n, uint32_t seed) {
    std::string bytes(n, '\0');
    for (char& b : bytes) b = char((seed = seed * 1103515245u + 12345u) >> 24);
    return bytes;
}

uint32_t BitwiseCrc(const uint8_t* p, size_t n) {
    uint32_t c = ~0u;
    for (size_t i = 0; i < n; i++) {
        c ^= p[i];
        for (int bit = 0; bit < 8; bit++) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
    }
    return ~c;
}

// Each way this processor has, the processor's own choice last.
std::vector<Crc32Way> Ways() {
    std::vector<Crc32Way> ways;
    for (Crc32Way way : {Crc32Way::Table, Crc32Way::Folding, Crc32Way::WideFolding})
        if (Crc32WayAvailable(way)) ways.push_back(way);
    ways.push_back(Crc32Way::Unchosen);
    return ways;
}

struct Crc32Ways : testing::Test {
    void TearDown() override { ForceCrc32Way(Crc32Way::Unchosen); }
};

} // namespace

TEST_F(Crc32Ways, StandardCheckValuesInOnePieceOrMany) {
    std::string zeros(32, '\0'), ones(100, '\xFF');
    struct {
        std::string bytes;
        uint32_t crc;
    } cases[] = {{"", 0},
                 {"123456789", 0xCBF43926u},
                 {zeros, 0x190A55ADu},
                 {ones, BitwiseCrc(reinterpret_cast<const uint8_t*>(ones.data()), ones.size())},
                 {std::string(16, '1') + "123456789" + std::string(64, 'x'), 0}};
    cases[4].crc =
        BitwiseCrc(reinterpret_cast<const uint8_t*>(cases[4].bytes.data()), cases[4].bytes.size());
    for (Crc32Way way : Ways()) {
        ASSERT_TRUE(ForceCrc32Way(way));
        for (auto& c : cases) {
            EXPECT_EQ(Crc32(0, c.bytes.data(), c.bytes.size()), c.crc) << int(way) << c.bytes;
            uint32_t crc = 0;
            for (char ch : c.bytes) crc = Crc32(crc, &ch, 1);
            EXPECT_EQ(crc, c.crc) << int(way) << c.bytes;
        }
    }
}

// Long pieces go through in lanes joined afterwards, or folded: every length up to past three
// lanes and a record's, and every start, give what one bit at a time gives, in one piece or
// two.
TEST_F(Crc32Ways, LongPiecesGiveTheBitwiseCrc) {
    std::string bytes = RandomBytes(1300, 7);
    const uint8_t* p = reinterpret_cast<const uint8_t*>(bytes.data());
    for (Crc32Way way : Ways()) {
        ASSERT_TRUE(ForceCrc32Way(way));
        for (size_t n = 0; n <= 1100; n += n < 400 ? 1 : 37)
            EXPECT_EQ(Crc32(0, p, n), BitwiseCrc(p, n)) << int(way) << " " << n;
        for (size_t start = 0; start < 16; start++)
            EXPECT_EQ(Crc32(0, p + start, 508), BitwiseCrc(p + start, 508)) << start;
        EXPECT_EQ(Crc32(Crc32(0, p, 500), p + 500, 700), BitwiseCrc(p, 1200));
        EXPECT_EQ(Crc32(Crc32(0, p, 77), p + 77, 1223), BitwiseCrc(p, 1300));
    }
}

// Each folding way agrees with the tables on every length 0 to 1100 at every start in a
// 64-byte line, from a register of zero or of a piece before.
TEST_F(Crc32Ways, FoldingAgreesWithTheTablesAtEveryLengthAndStart) {
    std::string bytes = RandomBytes(1100 + 64, 99);
    const uint8_t* p = reinterpret_cast<const uint8_t*>(bytes.data());
    std::vector<uint32_t> table;
    int ways = 0;
    for (uint32_t before : {0u, 0x9E3779B9u}) {
        table.clear();
        ASSERT_TRUE(ForceCrc32Way(Crc32Way::Table));
        for (size_t start = 0; start < 64; start++)
            for (size_t n = 0; n <= 1100; n++) table.push_back(Crc32(before, p + start, n));
        for (Crc32Way way : {Crc32Way::Folding, Crc32Way::WideFolding}) {
            if (!ForceCrc32Way(way)) continue;
            ways++;
            size_t k = 0, differ = 0;
            for (size_t start = 0; start < 64; start++)
                for (size_t n = 0; n <= 1100; n++, k++)
                    if (Crc32(before, p + start, n) != table[k] && differ++ < 5)
                        ADD_FAILURE()
                            << "way " << int(way) << ", start " << start << ", length " << n;
            EXPECT_EQ(differ, 0u) << int(way);
        }
    }
    if (ways == 0) GTEST_SKIP() << "no carry-less multiplication here";
}

// Left to the processor, the way is chosen at the first piece long enough to fold, by Crc32
// or Crc32Each, and kept: the best this processor has, so that a processor without carry-less
// multiplication never meets it. Shorter pieces leave it unchosen; a forced way stays.
// The ways this processor has, as the program reads them, are those the compiler's own check
// of the processor finds.
TEST_F(Crc32Ways, TheProcessorsWaysAreThoseItHas) {
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
    __builtin_cpu_init();
    bool folding = __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");
    bool wide =
        folding && __builtin_cpu_supports("vpclmulqdq") && __builtin_cpu_supports("avx512f");
#else
    bool folding = false, wide = false;
#endif
    EXPECT_TRUE(Crc32WayAvailable(Crc32Way::Table));
    EXPECT_EQ(Crc32WayAvailable(Crc32Way::Folding), folding);
    EXPECT_EQ(Crc32WayAvailable(Crc32Way::WideFolding), wide);
}

TEST_F(Crc32Ways, TheProcessorChoosesAtTheFirstLongPiece) {
    Crc32Way best = Crc32WayAvailable(Crc32Way::WideFolding) ? Crc32Way::WideFolding
                    : Crc32WayAvailable(Crc32Way::Folding)   ? Crc32Way::Folding
                                                             : Crc32Way::Table;
    std::string bytes = RandomBytes(64, 9);
    struct Call {
        const char* what;
        void (*crc)(const std::string&, size_t);
    } calls[] = {
        {"Crc32", [](const std::string& b, size_t n) { Crc32(0, b.data(), n); }},
        {"Crc32Each",
         [](const std::string& b, size_t n) {
             uint32_t crcs[2];
             Crc32Each(b.data(), n / 2, 2, crcs);
             Crc32Each(b.data(), n, 1, crcs);
         }},
    };
    for (const Call& c : calls) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(ForceCrc32Way(Crc32Way::Unchosen));
        c.crc(bytes, 63);
        EXPECT_EQ(Crc32WayInForce(), Crc32Way::Unchosen) << "63 bytes go by the tables";
        c.crc(bytes, 64);
        EXPECT_EQ(Crc32WayInForce(), best);
        c.crc(bytes, 64);
        EXPECT_EQ(Crc32WayInForce(), best);
        ASSERT_TRUE(ForceCrc32Way(Crc32Way::Table));
        c.crc(bytes, 64);
        EXPECT_EQ(Crc32WayInForce(), Crc32Way::Table);
    }
}

// Pieces one after another give each its own CRC, by every way, whatever their size; and any
// bytes followed by their own CRC give the residue, which a change of one bit takes away.
TEST_F(Crc32Ways, EachPieceAndTheResidue) {
    std::string bytes = RandomBytes(40 * 600, 5);
    const uint8_t* p = reinterpret_cast<const uint8_t*>(bytes.data());
    for (Crc32Way way : Ways()) {
        ASSERT_TRUE(ForceCrc32Way(way));
        for (size_t size : {0u, 1u, 15u, 16u, 63u, 64u, 65u, 500u, 508u, 512u, 600u})
            for (size_t count : {0u, 1u, 3u, 40u}) {
                std::vector<uint32_t> crcs(count + 1, 0x5A5A5A5Au);
                Crc32Each(p, size, count, crcs.data());
                for (size_t i = 0; i < count; i++)
                    EXPECT_EQ(crcs[i], Crc32(0, p + i * size, size))
                        << int(way) << " " << size << " " << i;
                EXPECT_EQ(crcs[count], 0x5A5A5A5Au) << "nothing written past the last";
            }
        for (size_t n = 0; n <= 600; n += n < 80 ? 1 : 53) {
            std::string piece = bytes.substr(0, n) + "    ";
            uint8_t* q = reinterpret_cast<uint8_t*>(piece.data());
            StoreLe32(q + n, Crc32(0, q, n));
            EXPECT_EQ(Crc32(0, q, n + 4), Crc32Residue) << int(way) << " " << n;
            q[n / 2] ^= uint8_t(1u << (n % 8));
            EXPECT_NE(Crc32(0, q, n + 4), Crc32Residue) << int(way) << " " << n;
        }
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
