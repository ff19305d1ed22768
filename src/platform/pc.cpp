// The emulated PC's services over the machine state; the backend is reached only where the
// outside world comes in (keys, time, sound) or goes out (frames, the exit).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/dosfile.h"
#include "platform/machine.h"

// One global holds the state of the emulated PC, and the services read and change it directly.
// PowerOn must come first, since it sets the backend that the key, clock, sound and exit calls use
// without a check. Keys arrive from the backend in a ring buffer and leave through BiosReadKey.
// Far addresses reach the page and the mode byte through Resolve, which decides what exists.
Machine Pc;

bool KeyBuffer::Push(uint16_t w) {
    if (count == KeyBufferSize) return false;
    // The place to write wraps round the ring: with head 14 and count 3 it is 17 % 16 = 1.
    words[(head + count) % KeyBufferSize] = w;
    count++;
    return true;
}

// The caller makes sure that count is above 0; BiosReadKey does so by a blocking poll when the
// buffer is empty.
uint16_t KeyBuffer::Pop() {
    uint16_t w = words[head];
    head = (head + 1) % KeyBufferSize;
    count--;
    return w;
}

static uint16_t DefaultCursor(uint8_t mode) {
    return mode == 7 ? 0x0B0C : 0x0607;
}

void PowerOn(Backend& backend, const char* rootDir) {
    // Wipes everything, the end procedure and the interrupt vectors included, so a program sets
    // its own only after power-on.
    Pc = Machine{};
    Pc.backend = &backend;
    Pc.videoMode = backend.ColourDisplay() ? 3 : 7;
    Pc.cursorShape = DefaultCursor(Pc.videoMode);
    // 0 would count as a scan code still to deliver, so "none" has to be negative.
    Pc.pendingScan = -1;
    Pc.interruptsEnabled = true;
    Pc.vectors[0x24] = StandardCritHandler;
    Pc.randomState = 0x9E3779B97F4A7C15ull;
    std::snprintf(Pc.rootDir, sizeof Pc.rootDir, "%s", rootDir);
    ResetDosServices();
    for (int i = 0; i < PageBytes; i += 2) {
        Pc.page[i] = ' ';
        Pc.page[i + 1] = 0x07;
    }
}

// ---- Memory -------------------------------------------------------------------------------

static uint8_t* Resolve(FarPtr p) {
    if (p.host) return p.host;
    if ((p.seg == 0xB800 || p.seg == 0xB000) && p.off < PageBytes) return &Pc.page[p.off];
    if (p.seg == BiosDataSeg && p.off == BiosVideoModeOff) return &Pc.videoMode;
    return nullptr;
}

uint8_t PeekByte(FarPtr p) {
    uint8_t* b = Resolve(p);
    return b ? *b : 0;
}

// Each byte is resolved by itself, so a word at page offset 3999 gets a high byte of 0. Bytes 20h
// and 07h give 0720h.
uint16_t PeekWord(FarPtr p) {
    return uint16_t(PeekByte(p) | (PeekByte(Offset(p, 1)) << 8));
}

void PokeWord(FarPtr p, uint16_t w) {
    if (uint8_t* lo = Resolve(p)) *lo = uint8_t(w & 0xFF);
    if (uint8_t* hi = Resolve(Offset(p, 1))) *hi = uint8_t(w >> 8);
}

// Copies upwards one byte at a time, so when dst lies a little above src in the same memory, bytes
// already written are read again and repeat.
void MoveBlock(FarPtr src, FarPtr dst, uint16_t byteCount) {
    for (uint16_t i = 0; i < byteCount; i++) {
        if (uint8_t* d = Resolve(Offset(dst, i))) *d = PeekByte(Offset(src, i));
    }
}

// ---- Ports --------------------------------------------------------------------------------

uint8_t InPort(uint16_t port) {
    if (port != 0x3DA) return 0;
    // Retrace bits alternate on every read, so each wait for an edge ends at once.
    Pc.statusReads++;
    // From power-on the reads give 09h, 00h, 09h and so on; 09h sets bits 0 and 3 together.
    Pc.retracePhase ^= 1;
    return Pc.retracePhase ? 0x09 : 0x00;
}

void OutPort(uint16_t port, uint8_t value) {
    if (port == 0x3D9) {
        Pc.port3D9Writes++;
        Pc.port3D9Value = value;
    }
}

void DisableInterrupts() {
    Pc.interruptsEnabled = false;
    Pc.interruptsDisabled++;
}

void EnableInterrupts() {
    Pc.interruptsEnabled = true;
}

// ---- BIOS video ---------------------------------------------------------------------------

void BiosSetVideoMode(uint8_t mode) {
    Pc.videoMode = mode;
    Pc.cursorShape = DefaultCursor(mode);
    Pc.cursorCol = Pc.cursorRow = 0;
    BiosClearScreen(0x07);
}

void BiosClearScreen(uint8_t attr) {
    for (int i = 0; i < PageBytes; i += 2) {
        Pc.page[i] = ' ';
        Pc.page[i + 1] = attr;
    }
    Pc.cursorCol = Pc.cursorRow = 0;
}

uint16_t BiosGetCursorShape() {
    return Pc.cursorShape;
}
void BiosSetCursorShape(uint16_t shape) {
    Pc.cursorShape = shape;
}

void BiosGetCursorPos(uint8_t& col, uint8_t& row) {
    col = Pc.cursorCol;
    row = Pc.cursorRow;
}

void BiosSetCursorPos(uint8_t col, uint8_t row) {
    Pc.cursorCol = col;
    Pc.cursorRow = row;
}

// ---- BIOS keyboard ------------------------------------------------------------------------

uint8_t BiosReadKey() {
    // The second half of an extended key goes out before any new key is taken: the word 3B00h
    // gives 0, then 3Bh at the next read.
    if (Pc.pendingScan >= 0) {
        uint8_t scan = uint8_t(Pc.pendingScan);
        Pc.pendingScan = -1;
        return scan;
    }
    if (Pc.keys.count == 0) Pc.backend->PollKeys(Pc.keys, true);
    uint16_t w = Pc.keys.Pop();
    // Tested on the whole word, before the split, because an extended key has a low byte of 0 too.
    if (w == BreakKeyWord) {
        RunEndProc(EndCause::BreakKey, 0);
        DosTerminate(255);
    }
    uint8_t ch = uint8_t(w & 0xFF);
    if (ch == 0) Pc.pendingScan = w >> 8;
    return ch;
}

bool BiosKeyWaiting() {
    if (Pc.pendingScan >= 0) return true;
    if (Pc.keys.count == 0) Pc.backend->PollKeys(Pc.keys, false);
    return Pc.keys.count > 0;
}

// ---- Speaker, waits, clock ----------------------------------------------------------------

void SpeakerTone(uint16_t hz) {
    Pc.backend->Tone(hz);
}
void SpeakerOff() {
    Pc.backend->ToneOff();
}
void DelayMs(uint16_t ms) {
    Pc.backend->Delay(ms);
}

DosDate DosGetDate() {
    int hs = 0;
    std::tm t = Pc.backend->LocalTime(hs);
    return DosDate{uint16_t(t.tm_year + 1900), uint8_t(t.tm_mon + 1), uint8_t(t.tm_mday),
                   uint8_t(t.tm_wday)};
}

DosTime DosGetTime() {
    int hs = 0;
    std::tm t = Pc.backend->LocalTime(hs);
    return DosTime{uint8_t(t.tm_hour), uint8_t(t.tm_min), uint8_t(t.tm_sec), uint8_t(hs)};
}

uint32_t ClockMs() {
    return Pc.backend->ClockMs();
}

uint32_t Backend::ClockMs() {
    auto since = std::chrono::steady_clock::now().time_since_epoch();
    // The cast keeps the low 32 bits, so an unsigned difference stays right over the wrap: from
    // 4294967290 to 4 is 10.
    return uint32_t(std::chrono::duration_cast<std::chrono::milliseconds>(since).count());
}

void SeedRandom(uint32_t seed) {
    Pc.randomState = (uint64_t(seed) << 1) ^ 0x9E3779B97F4A7C15ull;
    RandomBelow(1);
}

// splitmix64 steps with rejection sampling, so every value below n is equally likely.
static uint64_t NextRandom() {
    uint64_t z = (Pc.randomState += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

uint16_t RandomBelow(uint16_t n) {
    if (n == 0) return 0;
    // The largest multiple of n that fits in 64 bits. Draws from there up are thrown away, as they
    // would favour the small remainders: for n = 10, UINT64_MAX % 10 is 5, so the top six values
    // are rejected.
    uint64_t limit = UINT64_MAX - UINT64_MAX % n;
    uint64_t r;
    do r = NextRandom();
    while (r >= limit);
    return uint16_t(r % n);
}

// ---- Interrupt vectors --------------------------------------------------------------------

IntVector DosGetIntVector(uint8_t n) {
    return Pc.vectors[n];
}
void DosSetIntVector(uint8_t n, IntVector handler) {
    Pc.vectors[n] = handler;
}

void StandardCritHandler(CpuRegs& regs) {
    regs.ax = uint16_t((regs.ax & 0xFF00) | 3);
}

uint8_t RaiseCriticalError(uint8_t errorCode) {
    CpuRegs regs{};
    regs.di = errorCode;
    if (IntVector v = Pc.vectors[0x24]) v(regs);
    return uint8_t(regs.ax & 0xFF);
}

// ---- Drive and directory ------------------------------------------------------------------

// The folder the program started in is mounted as the root of drive C:.
uint8_t DosCurrentDrive() {
    return 2;
}

bool DosCurrentDir(uint8_t drive, char path[64]) {
    // Drives count from 1 here, so 3 is C:, while DosCurrentDrive counts from 0 and gives 2.
    if (drive != 0 && drive != 3) return false;
    path[0] = 0;
    return true;
}

// ---- Process ------------------------------------------------------------------------------

void DosTerminate(uint8_t exitCode) {
    Pc.backend->Present();
    Pc.backend->Exit(exitCode);
    std::abort(); // a backend's Exit never returns
}

// There is one slot: a new procedure replaces the one before, and setting one after RunEndProc has
// run arms it again.
void SetEndProc(EndProc proc) {
    Pc.endProc = proc;
}

void RunEndProc(EndCause cause, int sig) {
    EndProc proc = Pc.endProc;
    Pc.endProc = nullptr; // once, even if the procedure itself is cut short
    if (proc) proc(cause, sig);
}
