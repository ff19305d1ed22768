// The terminal backend: the emulated PC shown on a real terminal, for people.
#pragma once

#include <cstddef>

#include "platform/machine.h"

// Sets up the terminal on standard input and output and returns the backend, or nullptr
// with a one-line reason in error when standard input or output is not a terminal.
Backend* OpenTerminalBackend(char* error, size_t errorSize);
