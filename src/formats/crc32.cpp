// CRC-32 by eight bytes at a time.
#include "formats/crc32.h"

namespace {

// The CRC of each byte value, and of each byte value followed by 1 to 7 zero bytes, made when
// the program is compiled, so that eight bytes take eight look-ups instead of 64 shifts (the
// teacher's tool checks every record of a long log with it).
struct CrcTables {
    uint32_t of[8][256];
};

constexpr CrcTables MakeCrcTables() {
    CrcTables t{};
    for (uint32_t b = 0; b < 256; b++) {
        uint32_t c = b;
        for (int bit = 0; bit < 8; bit++) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
        t.of[0][b] = c;
    }
    for (int k = 1; k < 8; k++)
        for (uint32_t b = 0; b < 256; b++)
            t.of[k][b] = (t.of[k - 1][b] >> 8) ^ t.of[0][t.of[k - 1][b] & 0xFFu];
    return t;
}

constexpr CrcTables Crc = MakeCrcTables();

} // namespace

uint32_t Crc32(uint32_t crc, const void* bytes, size_t n) {
    const uint8_t* p = static_cast<const uint8_t*>(bytes);
    crc = ~crc;
    for (; n >= 8; n -= 8, p += 8) {
        uint32_t lo = crc ^ (uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 |
                             uint32_t(p[3]) << 24);
        crc = Crc.of[7][lo & 0xFFu] ^ Crc.of[6][(lo >> 8) & 0xFFu] ^ Crc.of[5][(lo >> 16) & 0xFFu] ^
              Crc.of[4][lo >> 24] ^ Crc.of[3][p[4]] ^ Crc.of[2][p[5]] ^ Crc.of[1][p[6]] ^
              Crc.of[0][p[7]];
    }
    for (; n > 0; n--, p++) crc = (crc >> 8) ^ Crc.of[0][(crc ^ *p) & 0xFFu];
    return ~crc;
}
