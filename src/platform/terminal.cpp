// Placeholder until the terminal backend lands.
#include "platform/terminal.h"

#include <cstdio>

Backend* OpenTerminalBackend(char* error, size_t errorSize) {
    std::snprintf(error, errorSize, "keldrix: the terminal backend is not built yet");
    return nullptr;
}
