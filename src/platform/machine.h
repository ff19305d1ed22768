// The emulated machine's state and the one narrow interface to what differs between backends.
// Backends read the machine (the page, the cursor, the mode) when they present a frame, and
// feed keys into its type-ahead buffer; the program logic never sees either directly.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>

#include "platform/pc.h"

constexpr int PageCols = 80;
constexpr int PageRows = 25;
constexpr int PageBytes = PageCols * PageRows * 2;
constexpr int KeyBufferSize = 16; // type-ahead entries, as a PC's keyboard buffer holds

// A BIOS key word: character code in the low byte, scan code in the high byte. The word 0
// is the break key (Ctrl+C on a terminal), as the BIOS stores Ctrl+Break.
constexpr uint16_t BreakKeyWord = 0x0000;
inline uint16_t KeyWord(uint8_t ch, uint8_t scan = 0) {
    return uint16_t(ch | (scan << 8));
}

struct KeyBuffer {
    uint16_t words[KeyBufferSize];
    int head, count;
    int Free() const { return KeyBufferSize - count; }
    bool Push(uint16_t w); // false (and dropped) when full
    uint16_t Pop();
};

class Backend {
  public:
    virtual ~Backend() = default;
    // What a BIOS knows about its adapter at power-on: true for colour (mode 3).
    virtual bool ColourDisplay() = 0;
    // The program is about to wait: show the page as it stands now.
    virtual void Present() = 0;
    // Move pending input into the buffer, as much as fits. With block set, wait until at
    // least one key has arrived (and present first).
    virtual void PollKeys(KeyBuffer& keys, bool block) = 0;
    virtual void Delay(uint16_t ms) = 0;
    virtual void Tone(uint16_t hz) = 0;
    virtual void ToneOff() = 0;
    virtual std::tm LocalTime(int& hundredths) = 0;
    // Milliseconds from any fixed start, never going back (the host's steady clock unless a
    // backend keeps time of its own); wraps after 49 days, so only differences count.
    virtual uint32_t ClockMs();
    // End the process. The machine has presented its last page before this is called.
    [[noreturn]] virtual void Exit(int code) = 0;
};

struct Machine {
    uint8_t page[PageBytes];
    uint8_t videoMode; // BIOS data byte 0040:0049
    uint16_t cursorShape;
    uint8_t cursorCol, cursorRow;
    KeyBuffer keys;
    int pendingScan; // scan code still to deliver after a 0, or -1
    IntVector vectors[256];
    uint8_t retracePhase;
    bool interruptsEnabled;
    // Counters the tests read.
    unsigned long statusReads, interruptsDisabled;
    int port3D9Writes;
    uint8_t port3D9Value;
    uint64_t randomState;
    Backend* backend;
    EndProc endProc;    // see SetEndProc; cleared once it has run
    char rootDir[4096]; // the host folder that is the root of drive C:
};

extern Machine Pc;

// Power on: a fresh machine bound to a backend, in the mode that backend's adapter starts in,
// with rootDir (a host folder) as the root of drive C:.
void PowerOn(Backend& backend, const char* rootDir);
