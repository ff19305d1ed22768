// The emulated PC: the DOS and BIOS services the program logic calls, as plain procedures.
// Everything here behaves the same under every backend; what differs between a real
// terminal and the headless test backend sits behind the Backend interface (machine.h).
#pragma once

#include <cstdint>

// ---- Memory -------------------------------------------------------------------------------
// A far address: segment and offset into the emulated machine, or (host set) a buffer of the
// program's own. Segments B800h and B000h both address the one 80x25 text page; 0040h is the
// BIOS data area. Other emulated memory reads as 0 and ignores writes.
struct FarPtr {
    uint16_t seg;
    uint16_t off;
    uint8_t* host;
};
inline FarPtr Far(uint16_t seg, uint16_t off) {
    return FarPtr{seg, off, nullptr};
}
inline FarPtr Near(void* p) {
    return FarPtr{0, 0, static_cast<uint8_t*>(p)};
}
inline FarPtr Near(const void* p) {
    return Near(const_cast<void*>(p));
}
inline FarPtr Offset(FarPtr p, uint16_t by) {
    if (p.host) return Near(p.host + by);
    return Far(p.seg, uint16_t(p.off + by));
}

uint8_t PeekByte(FarPtr p);
uint16_t PeekWord(FarPtr p); // little-endian: low byte at the lower address
void PokeWord(FarPtr p, uint16_t w);
void MoveBlock(FarPtr src, FarPtr dst, uint16_t byteCount); // plain block move

constexpr uint16_t BiosDataSeg = 0x0040;
constexpr uint16_t BiosVideoModeOff = 0x0049;

// ---- Ports and the interrupt flag ---------------------------------------------------------
// Port 3DAh returns retrace bits that change on successive reads; other ports read 0.
uint8_t InPort(uint16_t port);
void OutPort(uint16_t port, uint8_t value);
void DisableInterrupts();
void EnableInterrupts();

// ---- BIOS video (interrupt 10h) -----------------------------------------------------------
void BiosSetVideoMode(uint8_t mode); // 3 or 7: blank page, the mode's default cursor shape
void BiosClearScreen(uint8_t attr);  // whole page to spaces in attr, cursor to the top-left
uint16_t BiosGetCursorShape();       // function 03h, CX
void BiosSetCursorShape(uint16_t shape);
void BiosGetCursorPos(uint8_t& col, uint8_t& row); // page 0, counted from 0
void BiosSetCursorPos(uint8_t col, uint8_t row);

// ---- BIOS keyboard (interrupt 16h) --------------------------------------------------------
// Read a key: its character code, or 0 and then (next read) the scan code of an extended key.
// Reading the break key ends the program with exit code 255.
uint8_t BiosReadKey();
bool BiosKeyWaiting();

// ---- Speaker, waits, clock ----------------------------------------------------------------
void SpeakerTone(uint16_t hz);
void SpeakerOff();
void DelayMs(uint16_t ms);

struct DosDate {
    uint16_t year;
    uint8_t month, day, weekday;
};
struct DosTime {
    uint8_t hour, minute, second, hundredths;
};
DosDate DosGetDate(); // function 2Ah
DosTime DosGetTime(); // function 2Ch
// A millisecond count for measuring how long something took (not a time of day): it never
// goes back and wraps after 49 days, so a span is the unsigned difference of two readings.
uint32_t ClockMs();

// The run-time library's pseudo-random generator.
void SeedRandom(uint32_t seed);
uint16_t RandomBelow(uint16_t n); // 0 to n - 1, evenly spread; 0 when n is 0

// ---- Interrupt vectors (DOS 35h, 25h) -----------------------------------------------------
struct CpuRegs {
    uint16_t ax, bx, cx, dx, si, di, bp, ds, es, flags;
};
using IntVector = void (*)(CpuRegs& regs);
IntVector DosGetIntVector(uint8_t n);
void DosSetIntVector(uint8_t n, IntVector handler);
// The platform's own interrupt 24h handler: with no screen prompt here, it answers "fail" (3).
void StandardCritHandler(CpuRegs& regs);
// Raise a critical error through the current interrupt 24h vector; returns the action (AL).
uint8_t RaiseCriticalError(uint8_t errorCode);

// ---- Drive and directory (DOS 19h, 47h) ---------------------------------------------------
uint8_t DosCurrentDrive(); // 0 = A:, 2 = C:
// The current directory of drive (0 default, 1 = A:), without drive or leading backslash,
// zero-terminated in a 64-byte buffer. False when DOS refuses.
bool DosCurrentDir(uint8_t drive, char path[64]);

// ---- Process ------------------------------------------------------------------------------
[[noreturn]] void DosTerminate(uint8_t exitCode);

// How the program is ended when it does not end by its own DosTerminate: the break key read
// (exit code 255), a signal sent to end it, or the terminal gone.
enum class EndCause : uint8_t { BreakKey, Signal, TerminalGone };
// A procedure of the program's that runs once, just before such an end (nullptr: none). It may
// use the file services; it must not draw, read keys or wait. sig: the signal, for Signal.
using EndProc = void (*)(EndCause cause, int sig);
void SetEndProc(EndProc proc);
// For the platform's own ways out: runs the procedure, the first time only.
void RunEndProc(EndCause cause, int sig);
