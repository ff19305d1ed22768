// Placeholder until the DOS file services land: every operation fails with code 2.
#include "platform/dosfile.h"

#include <cstring>

static uint16_t Pending;

void FileAssign(DosFile& f, const char* name) {
    f = DosFile{};
    std::strncpy(f.name, name, 12);
    f.named = true;
    f.fd = -1;
}
void FileReset(DosFile&, uint16_t, FileMode) { Pending = 2; }
void FileRead(DosFile&, void*) { Pending = 103; }
void FileWrite(DosFile&, const void*) { Pending = 103; }
void FileSeek(DosFile&, uint32_t) { Pending = 103; }
uint32_t FileSizeBytes(DosFile&) { return 0; }
uint32_t FilePosBytes(DosFile&) { return 0; }
void FileClose(DosFile&) { Pending = 103; }
uint16_t IoResult() {
    uint16_t c = Pending;
    Pending = 0;
    return c;
}
void DosSetDta(uint8_t*) {}
uint8_t DosFindFirst(const char*, uint16_t) { return 18; }
uint8_t DosFindNext() { return 18; }
