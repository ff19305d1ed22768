// CRC-32 (IEEE 802.3, reflected, as zlib's crc32): the answers log's record checksum and the
// version of a test file that its answers refer to.
// Formats room: shared by the program and the tool; it includes nothing of either.
#pragma once

#include <cstddef>
#include <cstdint>

// Start with 0, feed bytes in pieces.
uint32_t Crc32(uint32_t crc, const void* bytes, size_t n);

// The CRC-32 of each of count pieces of size bytes that follow one another from bytes, into
// crcs[0..count-1]: one after the other with nothing between, so that the processor works on
// several at once.
void Crc32Each(const void* bytes, size_t size, size_t count, uint32_t* crcs);

// What Crc32 gives for any bytes followed by their own CRC-32, little-endian: a piece whose
// last four bytes are the CRC-32 of the rest gives this, and no other piece does.
constexpr uint32_t Crc32Residue = 0x2144DF1Cu;

// How Crc32 goes: by tables, or by carry-less multiplication where the processor has it
// (Folding: x86-64 with PCLMULQDQ and SSE4.1; WideFolding: with VPCLMULQDQ and AVX-512 too).
// Chosen by the processor at the first long piece (test builds can force a way).
enum class Crc32Way : uint8_t { Unchosen, Table, Folding, WideFolding };
// Whether this processor can go that way.
bool Crc32WayAvailable(Crc32Way way);
