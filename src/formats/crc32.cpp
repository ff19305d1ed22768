// CRC-32 by sixteen bytes at a time, and a long piece in three lanes side by side.
#include "formats/crc32.h"

namespace {

// The CRC of each byte value, and of each byte value followed by 1 to 15 zero bytes, made when
// the program is compiled, so that sixteen bytes take sixteen independent look-ups instead of
// 128 shifts (the teacher's tool checks every record of a long log with it).
struct CrcTables {
    uint32_t of[16][256];
};

constexpr CrcTables MakeCrcTables() {
    CrcTables t{};
    for (uint32_t b = 0; b < 256; b++) {
        uint32_t c = b;
        for (int bit = 0; bit < 8; bit++) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
        t.of[0][b] = c;
    }
    for (int k = 1; k < 16; k++)
        for (uint32_t b = 0; b < 256; b++)
            t.of[k][b] = (t.of[k - 1][b] >> 8) ^ t.of[0][t.of[k - 1][b] & 0xFFu];
    return t;
}

constexpr CrcTables Crc = MakeCrcTables();

// A lane's length. The CRC is linear: the register after A then B is the register after A
// moved over as many zero bytes as B has, xor the register of B alone (from zero). So three
// lanes run side by side, each its own chain of look-ups, and are joined by moving.
constexpr size_t Lane = 128;

// The register moved over Lane zero bytes, by each of its four bytes.
struct MoveTables {
    uint32_t of[4][256];
};

constexpr MoveTables MakeMoveTables() {
    MoveTables t{};
    for (int k = 0; k < 4; k++)
        for (uint32_t b = 0; b < 256; b++) {
            uint32_t c = b << (8 * k);
            for (size_t i = 0; i < Lane; i++) c = (c >> 8) ^ Crc.of[0][c & 0xFFu];
            t.of[k][b] = c;
        }
    return t;
}

constexpr MoveTables Move = MakeMoveTables();

uint32_t Le32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// The register after eight more bytes at p (inlined: three of these run side by side).
[[gnu::always_inline]] inline uint32_t Eight(uint32_t crc, const uint8_t* p) {
    uint32_t a = crc ^ Le32(p), b = Le32(p + 4);
    return Crc.of[7][a & 0xFFu] ^ Crc.of[6][(a >> 8) & 0xFFu] ^ Crc.of[5][(a >> 16) & 0xFFu] ^
           Crc.of[4][a >> 24] ^ Crc.of[3][b & 0xFFu] ^ Crc.of[2][(b >> 8) & 0xFFu] ^
           Crc.of[1][(b >> 16) & 0xFFu] ^ Crc.of[0][b >> 24];
}

uint32_t Moved(uint32_t crc) {
    return Move.of[0][crc & 0xFFu] ^ Move.of[1][(crc >> 8) & 0xFFu] ^
           Move.of[2][(crc >> 16) & 0xFFu] ^ Move.of[3][crc >> 24];
}

} // namespace

uint32_t Crc32(uint32_t crc, const void* bytes, size_t n) {
    const uint8_t* p = static_cast<const uint8_t*>(bytes);
    crc = ~crc;
    for (; n >= 3 * Lane; n -= 3 * Lane, p += 3 * Lane) {
        uint32_t a = crc, b = 0, c = 0;
        for (size_t i = 0; i < Lane; i += 8) {
            a = Eight(a, p + i);
            b = Eight(b, p + Lane + i);
            c = Eight(c, p + 2 * Lane + i);
        }
        crc = Moved(Moved(a) ^ b) ^ c;
    }
    for (; n >= 16; n -= 16, p += 16) {
        uint32_t a = crc ^ Le32(p), b = Le32(p + 4), c = Le32(p + 8), d = Le32(p + 12);
        crc = Crc.of[15][a & 0xFFu] ^ Crc.of[14][(a >> 8) & 0xFFu] ^ Crc.of[13][(a >> 16) & 0xFFu] ^
              Crc.of[12][a >> 24] ^ Crc.of[11][b & 0xFFu] ^ Crc.of[10][(b >> 8) & 0xFFu] ^
              Crc.of[9][(b >> 16) & 0xFFu] ^ Crc.of[8][b >> 24] ^ Crc.of[7][c & 0xFFu] ^
              Crc.of[6][(c >> 8) & 0xFFu] ^ Crc.of[5][(c >> 16) & 0xFFu] ^ Crc.of[4][c >> 24] ^
              Crc.of[3][d & 0xFFu] ^ Crc.of[2][(d >> 8) & 0xFFu] ^ Crc.of[1][(d >> 16) & 0xFFu] ^
              Crc.of[0][d >> 24];
    }
    for (; n > 0; n--, p++) crc = (crc >> 8) ^ Crc.of[0][(crc ^ *p) & 0xFFu];
    return ~crc;
}
