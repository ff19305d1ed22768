// A fresh headless machine with the program's globals at their load-time values and the clock
// set: shared by the suite's fixture and the fuzz targets, which do not link GoogleTest.
#pragma once

#include "platform/headless.h"
#include "shell/shell.h"

inline void FreshMachine(HeadlessBackend& pc, const char* root, bool colour) {
    pc.colour = colour;
    pc.script.clear();
    pc.next = 0;
    pc.sounds.clear();
    pc.SetClock(2026, 12, 22, 14, 5);
    PowerOn(pc, root);
    ResetProgramData();
}
