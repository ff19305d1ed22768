// DOS record files and directory search on drive C:, the host folder the program started in
// (Machine::rootDir). Names follow DOS rules (8.3, case-insensitive, see dosname.h); a name
// that is not a valid 8.3 name never reaches a host path. The drive holds the host folder's
// regular files whose names are valid 8.3 names in any case, under their upper-case names;
// folders and other host files are not on it. Of host files that differ only in case, the
// first in byte order of the host name is the one the drive shows and opens. A symbolic link is
// on the drive, as the file it leads to, only while every step of it stays beneath the host
// folder; one that leads outside (or to no regular file) is neither listed nor opened, and an
// open of its name gives 2, not found: the drive does not hold what it names.
//
// Record files work in the manner of the run-time library's typed files: every operation
// that fails leaves a 16-bit result code, which IoResult() takes once (it then reads 0).
// While a code is pending, further operations on any file do nothing, except that FileClose
// always lets go of the host file (and its lock) and keeps the pending code.
//   2 not found, 3 path not found, 4 too many open files, 5 access denied,
//   100 short read, 101 short write (a full disk or a file-size limit included, and a record
//   that would end past 4 GiB - 1, the last byte a 32-bit position reaches: it is not written),
//   102 never named, 103 not open.
// A device fault is first put to the interrupt 24h vector (RaiseCriticalError, DOS error
// code in DI) and then, whatever the handler answers, leaves the DOS code of the fault:
//   19 write-protected (DI 00h): the host file system is read-only
//   21 drive not ready (DI 02h): the device or network share is gone
//   29 write fault (DI 0Ah): an I/O error while writing or flushing
//   30 read fault (DI 0Bh): an I/O error while reading
//   31 general failure (DI 0Ch): an I/O error elsewhere (open, search, length)
//
// A file opened for writing holds an exclusive fcntl lock on the whole host file from the open
// until the close, as DOS's file sharing would: the length, the seek and the write of one
// append happen under it. Another program's open for writing waits for the lock at most
// LockWaitMs() (5000 ms unless set) and then fails with 5; a file system that cannot lock
// also gives 5. Opens for reading take no lock and are never blocked.
#pragma once

#include <cstdint>

// WriteOnly opens the file for writing alone, as the run-time library's file mode 1 does: the
// file's read permission is not needed, the lock and the length work as with ReadWrite, and a
// read of the file gives 5.
enum class FileMode : uint8_t { ReadOnly, ReadWrite, WriteOnly };

// Starts zero-initialised, as the program's globals do.
struct DosFile {
    char name[13]; // the bound DOS name, upper case, zero-terminated
    bool named;
    bool open;
    bool written;
    FileMode mode;
    uint16_t recSize;
    int fd;
    uint8_t nameCode; // 0, or the code (2 or 3) of a bound name DOS would refuse
    bool shared;      // opened by FileResetShared: its close does not wait for storage
};

void FileAssign(DosFile& f, const char* name);               // bind a name; does not open
void FileReset(DosFile& f, uint16_t recSize, FileMode mode); // open an existing file
void FileRead(DosFile& f, void* record);                     // one record at the position
void FileWrite(DosFile& f, const void* record);              // one record at the position
void FileSeek(DosFile& f, uint32_t recordNo);                // record number counted from 0
uint32_t FileSizeBytes(DosFile& f);
uint32_t FilePosBytes(DosFile& f);
void FileClose(DosFile& f); // flushes a written file to stable storage first
uint16_t IoResult();

// A log that many programs append to and that one program keeps open for long (the answers
// log): opened for writing only and without the lock, which is then taken only around an
// append, waiting at most waitMs (0: tried once), and let go of at once. A record written again
// at its own position needs no lock, since no other program writes there. FileLockWithin is
// false, leaving no code, when another program holds the lock (or the file is not usable).
// Its close does not flush it: the host writes it out in its own time, so that it never takes
// a slow disk's time from the score log's own flush.
void FileResetShared(DosFile& f, uint16_t recSize);
bool FileLockWithin(DosFile& f, uint32_t waitMs);
void FileUnlock(DosFile& f);

// Directory search (DOS 1Ah, 4Eh, 4Fh). The disk transfer area is the 43-byte search
// record: bytes 0-20 the search state, 21 attribute, 22-23 time, 24-25 date, 26-29 size,
// 30-42 the name (base, dot, extension), zero-terminated. Results: 0 found, 2 file not
// found, 3 path not found, 18 no more files.
// The pattern may start with "C:\", "C:" or "\"; matches come in name order. FindFirst takes
// a snapshot of the matches, and FindNext steps through it, so a file added or removed
// meanwhile shifts nothing and a new FindFirst starts over. The search state is the drive
// number (3, byte 0), the pattern's 11-character template (1-11), the attribute mask (12), the
// 32-bit index of the next match (13-16) and the snapshot's number (17-20), so FindNext
// continues from the record alone; a few snapshots are kept, for searches side by side, and one
// is let go of when its search ends. DosSetDta(nullptr) selects the platform's own area.
void DosSetDta(uint8_t* dta);
uint8_t DosFindFirst(const char* pattern, uint16_t attrMask);
uint8_t DosFindNext();

// A fresh machine's file services: no code pending, the platform's own transfer area, the
// lock bound at its default and the host-call table's own state put back (in a test build, no
// fault and no hook). PowerOn calls it.
void ResetDosServices();

// ---- Settings for the tests ----------------------------------------------------------------
void SetLockWaitMs(uint32_t ms);
uint32_t LockWaitMs();
