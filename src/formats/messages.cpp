// The table of numbered messages.
#include "formats/messages.h"

// Looks a message up by its number in a constant table, scanning from the top, and returns a
// pointer to a string literal, so the caller never gets null and has nothing to free.
struct Message {
    int16_t code;
    const char* text;
};

// The scan stops at the first match, so a second entry with the same code would never be reached;
// the order matters for nothing else. Codes 99 and 153 share one text, so a text does not always
// identify its code.
static const Message Messages[] = {
    {2, "File name as typed in not found on disk"},
    {3, "Path not found or drive not ready"},
    {5, "File access denied"},
    {99, "Unexpected EOF"},
    {100, "Write protected disk"},
    {101, "Drive not ready"},
    {102, "Disk error"},
    {103, "DOS critical error"},
    {104, "Cannot assign file name; exiting"},
    {105, "No file opened yet. Use Open/Open first"},
    {108, "Print/Write error -- request cancelled"},
    {153, "Unexpected EOF"},
    {171, "Read error"},
    {174, "Use Open /Open again; type name in correctly"},
    {176, "Maximum entries -- 20 words already;"},
    {177, "Scores reset"},
    {180, "Poor score indicates you should review Learn section"},
    {240, "Write error"},
    {241, "Directory full"},
    {255, "File disappeared"},
};

const char* MessageText(int16_t code) {
    for (const Message& m : Messages) {
        if (m.code == code) return m.text;
    }
    // Code 0 gets this text too, as does 4, since neither has an entry.
    return "Error; no message found";
}
