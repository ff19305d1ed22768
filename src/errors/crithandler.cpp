// The critical-error handler: every device fault is answered "ignore" at once, so the
// request returns to the program's file operation and its own messages speak.
#include "errors/errors.h"

CritData Crit;

void InstallCritHandler() {
    Crit.SavedCritVector = DosGetIntVector(0x24);
    DosSetIntVector(0x24, CritHandler);
}

void RestoreCritHandler() {
    DosSetIntVector(0x24, Crit.SavedCritVector);
}

void CritHandler(CpuRegs& regs) {
    regs.ax = uint16_t(regs.ax & 0xFF00);
}
