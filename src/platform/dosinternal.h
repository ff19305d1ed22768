// Shared by the record files (dosfile.cpp) and the search (dossearch.cpp); not for the program.
#pragma once

#include <sys/types.h>

#include <cstdint>

// What a host call was doing when it failed, which decides some of the codes.
enum class Op : uint8_t { List, Open, Read, Write, Other };

// The DOS code of host error err; a device fault is put to the interrupt 24h vector first.
uint16_t DosCode(Op op, int err);

// The search's part of ResetDosServices: the platform's own transfer area, no snapshot.
void ResetDosSearch();

// A host size or position as DOS's 32 bits hold it.
inline uint32_t Clamp32(off_t v) {
    return v < 0 ? 0 : v > off_t(UINT32_MAX) ? UINT32_MAX : uint32_t(v);
}
