// The program's numbered messages, as row 1 shows them. Shared with the tool, which names the
// message a student saw when a result could not be stored.
// Formats room: shared by the program and the tool; it includes nothing of either.
#pragma once

#include <cstdint>

// The message text of a code ("Error; no message found" for codes not in the table).
const char* MessageText(int16_t code);
