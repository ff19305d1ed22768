// DOS record files and directory search on drive C:, the host folder the program started in
// (Machine::rootDir). Names follow DOS rules (8.3, case-insensitive); a name that is not a
// valid 8.3 name never reaches a host path.
//
// Record files work in the manner of the run-time library's typed files: every operation
// that fails leaves a 16-bit result code, which IoResult() takes once (it then reads 0).
// While a code is pending, further operations on any file do nothing.
//   2 not found, 3 path not found, 4 too many open files, 5 access denied,
//   100 short read, 101 short write, 102 never named, 103 not open,
//   other DOS codes for device faults (after interrupt 24h has been asked).
#pragma once

#include <cstdint>

enum class FileMode : uint8_t { ReadOnly, ReadWrite };

struct DosFile {
    char name[13]; // the bound DOS name, upper case, zero-terminated
    bool named;
    bool open;
    bool written;
    FileMode mode;
    uint16_t recSize;
    int fd;
};

void FileAssign(DosFile& f, const char* name);              // bind a name; does not open
void FileReset(DosFile& f, uint16_t recSize, FileMode mode); // open an existing file
void FileRead(DosFile& f, void* record);                     // one record at the position
void FileWrite(DosFile& f, const void* record);              // one record at the position
void FileSeek(DosFile& f, uint32_t recordNo);                // record number counted from 0
uint32_t FileSizeBytes(DosFile& f);
uint32_t FilePosBytes(DosFile& f);
void FileClose(DosFile& f); // flushes a written file to stable storage first
uint16_t IoResult();

// Directory search (DOS 1Ah, 4Eh, 4Fh). The disk transfer area is the 43-byte search
// record: bytes 0-20 the search state, 21 attribute, 22-23 time, 24-25 date, 26-29 size,
// 30-42 the name (base, dot, extension), zero-terminated. Results: 0 found, 2 file not
// found, 3 path not found, 18 no more files.
void DosSetDta(uint8_t* dta);
uint8_t DosFindFirst(const char* pattern, uint16_t attrMask);
uint8_t DosFindNext();
