// Errors: the numbered messages shown on the top line, and the critical-error handler that
// keeps DOS from prompting across the full-screen display.
#pragma once

#include <cstdint>

#include "platform/pc.h"

struct ErrorData {
    int16_t LastError; // the code of the most recent report, 0 included
};
extern ErrorData Errors;

// Shows the message of a non-zero code on row 1 until Esc is pressed; true exactly when
// code is not 0.
bool ReportError(int16_t code);
// The message text of a code ("Error; no message found" for codes not in the table).
const char* ErrorMessage(int16_t code);

struct CritData {
    IntVector SavedCritVector;
};
extern CritData Crit;

void InstallCritHandler();
void RestoreCritHandler();
void CritHandler(CpuRegs& regs);
