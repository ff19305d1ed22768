// CRC-32 by sixteen bytes at a time, and a long piece in three lanes side by side; on an x86-64
// processor with carry-less multiplication, pieces of 64 bytes and more by folding instead.
#include "formats/crc32.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define KELDRIX_CRC_FOLDING 1
#include <immintrin.h>
// The C library's header of the processor's features is C that clang does not take as C++.
#if __has_include(<sys/platform/x86.h>) && !defined(__clang__)
#define KELDRIX_LIBC_CPU_FEATURES 1
#include <sys/platform/x86.h>
#endif
#endif

#include <atomic>

// The way taken; test builds set it through ForceCrc32Way.
extern std::atomic<Crc32Way> Crc32WayTaken;
std::atomic<Crc32Way> Crc32WayTaken{Crc32Way::Unchosen};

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

// The register after the n bytes at p, by the tables.
uint32_t TableCrc(uint32_t crc, const uint8_t* p, size_t n) {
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
    if (n >= 8) {
        crc = Eight(crc, p);
        p += 8;
        n -= 8;
    }
    for (; n > 0; n--, p++) crc = (crc >> 8) ^ Crc.of[0][(crc ^ *p) & 0xFFu];
    return crc;
}

// Folding takes pieces of at least this many bytes; shorter ones go by the tables.
constexpr size_t FoldMin = 64;

#ifdef KELDRIX_CRC_FOLDING

#define KELDRIX_FOLDING_TARGET __attribute__((target("pclmul,sse4.1")))

__m128i Load(const uint8_t* at) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
}

// a moved on by the distance that the two constants of k stand for (a's halves times them),
// with the block b xored in.
KELDRIX_FOLDING_TARGET __attribute__((always_inline)) inline __m128i Fold(__m128i a, __m128i k,
                                                                          __m128i b) {
    return _mm_xor_si128(
        _mm_xor_si128(_mm_clmulepi64_si128(a, k, 0x00), _mm_clmulepi64_si128(a, k, 0x11)), b);
}

// The 16-byte blocks left (n of them in bytes, fewer than 64) folded into x1, then the
// 128 bits reduced to 64 (k5) and to the 32-bit register by Barrett reduction (P and its
// reciprocal mu).
KELDRIX_FOLDING_TARGET __attribute__((always_inline)) inline uint32_t
FinishFolding(__m128i x1, const uint8_t* p, size_t n) {
    const __m128i k3k4 = _mm_set_epi64x(0x00ccaa009e, 0x01751997d0);
    const __m128i k5 = _mm_set_epi64x(0, 0x0163cd6124);
    const __m128i poly = _mm_set_epi64x(0x01f7011641, 0x01db710641);
    for (; n >= 16; n -= 16, p += 16) x1 = Fold(x1, k3k4, Load(p));
    // 128 bits to 64.
    const __m128i low32 = _mm_setr_epi32(-1, 0, -1, 0);
    x1 = _mm_xor_si128(_mm_srli_si128(x1, 8), _mm_clmulepi64_si128(x1, k3k4, 0x10));
    x1 = _mm_xor_si128(_mm_srli_si128(x1, 4),
                       _mm_clmulepi64_si128(_mm_and_si128(x1, low32), k5, 0x00));
    // Barrett reduction to 32 bits.
    __m128i t = _mm_clmulepi64_si128(_mm_and_si128(x1, low32), poly, 0x10);
    t = _mm_clmulepi64_si128(_mm_and_si128(t, low32), poly, 0x00);
    return uint32_t(_mm_extract_epi32(_mm_xor_si128(x1, t), 1));
}

// The piece as a polynomial over GF(2), bit-reflected, is folded 512 bits at a time into four
// 128-bit registers: each register is multiplied by x^512 mod P (by its two 64-bit halves, k1
// and k2) and the next 64 bytes are xored in. The four are then folded into one (k3, k4), the
// remaining 16-byte blocks folded in the same way, the 128 bits reduced to 64 (k5) and to the
// 32-bit register by Barrett reduction (P and its reciprocal mu). The constants are those
// powers of x modulo the CRC-32 polynomial P = 0x104C11DB7, bit-reflected.
// n is a multiple of 16 and at least FoldMin.
KELDRIX_FOLDING_TARGET uint32_t FoldedCrc(uint32_t crc, const uint8_t* p, size_t n) {
    const __m128i k1k2 = _mm_set_epi64x(0x01c6e41596, 0x0154442bd4);
    const __m128i k3k4 = _mm_set_epi64x(0x00ccaa009e, 0x01751997d0);
    __m128i x1 = _mm_xor_si128(Load(p), _mm_cvtsi32_si128(int(crc)));
    __m128i x2 = Load(p + 16), x3 = Load(p + 32), x4 = Load(p + 48);
    p += 64;
    n -= 64;
    if (n >= 192) { // eight registers, 1024 bits at a time, for the multiplier's latency
        const __m128i k1024 = _mm_set_epi64x(0x014a7fe880, 0x01e88ef372);
        __m128i x5 = Load(p), x6 = Load(p + 16), x7 = Load(p + 32), x8 = Load(p + 48);
        p += 64;
        n -= 64;
        for (; n >= 128; n -= 128, p += 128) {
            x1 = Fold(x1, k1024, Load(p));
            x2 = Fold(x2, k1024, Load(p + 16));
            x3 = Fold(x3, k1024, Load(p + 32));
            x4 = Fold(x4, k1024, Load(p + 48));
            x5 = Fold(x5, k1024, Load(p + 64));
            x6 = Fold(x6, k1024, Load(p + 80));
            x7 = Fold(x7, k1024, Load(p + 96));
            x8 = Fold(x8, k1024, Load(p + 112));
        }
        x1 = Fold(x1, k1k2, x5);
        x2 = Fold(x2, k1k2, x6);
        x3 = Fold(x3, k1k2, x7);
        x4 = Fold(x4, k1k2, x8);
    }
    for (; n >= 64; n -= 64, p += 64) {
        x1 = Fold(x1, k1k2, Load(p));
        x2 = Fold(x2, k1k2, Load(p + 16));
        x3 = Fold(x3, k1k2, Load(p + 32));
        x4 = Fold(x4, k1k2, Load(p + 48));
    }
    x1 = Fold(x1, k3k4, x2);
    x1 = Fold(x1, k3k4, x3);
    x1 = Fold(x1, k3k4, x4);
    return FinishFolding(x1, p, n);
}

#define KELDRIX_WIDE_TARGET __attribute__((target("pclmul,sse4.1,avx512f,vpclmulqdq")))

// Four 128-bit registers side by side in one 512-bit one, each moved on as Fold does.
KELDRIX_WIDE_TARGET __attribute__((always_inline)) inline __m512i Fold4(__m512i a, __m512i k,
                                                                        __m512i b) {
    return _mm512_ternarylogic_epi64(_mm512_clmulepi64_epi128(a, k, 0x00),
                                     _mm512_clmulepi64_epi128(a, k, 0x11), b, 0x96);
}

// x^(512+32) and x^(512-32) mod P, and the same for 2048, bit-reflected.
constexpr long long K512Lo = 0x0154442bd4, K512Hi = 0x01c6e41596;
constexpr long long K2048Lo = 0x011542778a, K2048Hi = 0x01322d1430;

KELDRIX_WIDE_TARGET __attribute__((always_inline)) inline __m512i Load4(const uint8_t* at) {
    return _mm512_loadu_si512(at);
}

// The same folding with 512-bit multiplications, four blocks of 16 bytes at once, on
// processors that have them: four 512-bit registers fold 256 bytes at a time (x^2048), are
// folded into one (x^512), which takes the rest 64 bytes at a time; its four blocks are then
// moved over 48, 32 and 16 bytes into the last, and the rest goes as in FoldedCrc.
// n is a multiple of 16 and at least FoldMin.
KELDRIX_WIDE_TARGET uint32_t WideFoldedCrc(uint32_t crc, const uint8_t* p, size_t n) {
    const __m512i k512 =
        _mm512_set_epi64(K512Hi, K512Lo, K512Hi, K512Lo, K512Hi, K512Lo, K512Hi, K512Lo);
    __m512i z = _mm512_xor_si512(Load4(p), _mm512_castsi128_si512(_mm_cvtsi32_si128(int(crc))));
    p += 64;
    n -= 64;
    if (n >= 448) {
        const __m512i k2048 = _mm512_set_epi64(K2048Hi, K2048Lo, K2048Hi, K2048Lo, K2048Hi, K2048Lo,
                                               K2048Hi, K2048Lo);
        __m512i z2 = Load4(p), z3 = Load4(p + 64), z4 = Load4(p + 128);
        p += 192;
        n -= 192;
        for (; n >= 256; n -= 256, p += 256) {
            z = Fold4(z, k2048, Load4(p));
            z2 = Fold4(z2, k2048, Load4(p + 64));
            z3 = Fold4(z3, k2048, Load4(p + 128));
            z4 = Fold4(z4, k2048, Load4(p + 192));
        }
        z = Fold4(z, k512, z2);
        z = Fold4(z, k512, z3);
        z = Fold4(z, k512, z4);
    }
    for (; n >= 64; n -= 64, p += 64) z = Fold4(z, k512, Load4(p));
    // Blocks 0, 1 and 2 moved over 48, 32 and 16 bytes, block 3 as it is.
    const __m512i kLanes = _mm512_set_epi64(0, 0, 0x00ccaa009e, 0x01751997d0, 0x015a546366,
                                            0x00f1da05aa, 0x0174359406, 0x003db1ecdc);
    __m512i moved = _mm512_xor_si512(_mm512_clmulepi64_epi128(z, kLanes, 0x00),
                                     _mm512_clmulepi64_epi128(z, kLanes, 0x11));
    alignas(64) __m128i lanes[4], last[4];
    _mm512_store_si512(lanes, moved);
    _mm512_store_si512(last, z);
    __m128i x = _mm_xor_si128(_mm_xor_si128(lanes[0], lanes[1]), _mm_xor_si128(lanes[2], last[3]));
    return FinishFolding(x, p, n);
}

#ifdef KELDRIX_LIBC_CPU_FEATURES
// The C library's record of the processor's features, made when the program started (with
// what the system lets programs use): asking the processor itself again costs a trap each time
// in a virtual machine, and the compiler's own check asks at every start.
Crc32Way ProcessorWay() {
    if (!CPU_FEATURE_ACTIVE(PCLMULQDQ) || !CPU_FEATURE_ACTIVE(SSE4_1)) return Crc32Way::Table;
    return CPU_FEATURE_ACTIVE(VPCLMULQDQ) && CPU_FEATURE_ACTIVE(AVX512F) ? Crc32Way::WideFolding
                                                                         : Crc32Way::Folding;
}
#else
Crc32Way ProcessorWay() {
    __builtin_cpu_init();
    if (!__builtin_cpu_supports("pclmul") || !__builtin_cpu_supports("sse4.1"))
        return Crc32Way::Table;
    return __builtin_cpu_supports("vpclmulqdq") && __builtin_cpu_supports("avx512f")
               ? Crc32Way::WideFolding
               : Crc32Way::Folding;
}
#endif

#else

uint32_t FoldedCrc(uint32_t crc, const uint8_t*, size_t) {
    return crc;
}

uint32_t WideFoldedCrc(uint32_t crc, const uint8_t*, size_t) {
    return crc;
}

Crc32Way ProcessorWay() {
    return Crc32Way::Table;
}

#endif

} // namespace

bool Crc32WayAvailable(Crc32Way way) {
    Crc32Way best = ProcessorWay();
    return way == Crc32Way::Unchosen || way == Crc32Way::Table || way == best ||
           (way == Crc32Way::Folding && best == Crc32Way::WideFolding);
}

namespace {

// The way taken, chosen by the processor the first time.
Crc32Way TakenWay() {
    Crc32Way way = Crc32WayTaken.load(std::memory_order_relaxed);
    if (way == Crc32Way::Unchosen) {
        way = ProcessorWay();
        Crc32WayTaken.store(way, std::memory_order_relaxed);
    }
    return way;
}

// The bytes of a piece of n that folding takes (whole 16-byte blocks), 0 when it goes by the
// tables.
size_t FoldedPart(Crc32Way way, size_t n) {
    return n >= FoldMin && way != Crc32Way::Table ? n & ~size_t(15) : 0;
}

// The register after the n bytes at p, of which the first folded go by folding.
[[gnu::always_inline]] inline uint32_t WayCrc(Crc32Way way, uint32_t crc, const uint8_t* p,
                                              size_t n, size_t folded) {
    if (folded)
        crc = way == Crc32Way::WideFolding ? WideFoldedCrc(crc, p, folded)
                                           : FoldedCrc(crc, p, folded);
    return folded == n ? crc : TableCrc(crc, p + folded, n - folded); // a record folds whole
}

} // namespace

uint32_t Crc32(uint32_t crc, const void* bytes, size_t n) {
    Crc32Way way = n >= FoldMin ? TakenWay() : Crc32Way::Table;
    return ~WayCrc(way, ~crc, static_cast<const uint8_t*>(bytes), n, FoldedPart(way, n));
}

void Crc32Each(const void* bytes, size_t size, size_t count, uint32_t* crcs) {
    const uint8_t* p = static_cast<const uint8_t*>(bytes);
    Crc32Way way = size >= FoldMin ? TakenWay() : Crc32Way::Table;
    size_t folded = FoldedPart(way, size);
    for (size_t i = 0; i < count; i++, p += size) crcs[i] = ~WayCrc(way, ~0u, p, size, folded);
}
