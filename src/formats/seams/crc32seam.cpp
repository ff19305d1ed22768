// Sets the way that Crc32 reads at each long piece.
#include "formats/seams/crc32seam.h"

#include <atomic>

extern std::atomic<Crc32Way> Crc32WayTaken;

bool ForceCrc32Way(Crc32Way way) {
    if (!Crc32WayAvailable(way)) return false;
    Crc32WayTaken.store(way, std::memory_order_relaxed);
    return true;
}

Crc32Way Crc32WayInForce() {
    return Crc32WayTaken.load(std::memory_order_relaxed);
}
