// The test builds' switch of Crc32's way (crc32seam.cpp, linked into test programs only).
#pragma once

#include "formats/crc32.h"

// Crc32 goes by way from now on; Crc32Way::Unchosen lets the processor choose again. A way
// that the processor does not have is refused (false).
bool ForceCrc32Way(Crc32Way way);
// The way in force now: Crc32Way::Unchosen until the processor has chosen or one is forced.
Crc32Way Crc32WayInForce();
