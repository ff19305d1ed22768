// The headless backend: the emulated PC with scripted keys, a virtual clock and a log of
// sounds and waits, for the test suite. A run ends, as a result the test reads, when the
// program exits or when the script has run out of keys, so a test never hangs.
#pragma once

#include <cstdint>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "platform/machine.h"

struct SoundEvent {
    enum Kind { Tone, Off, Wait } kind;
    uint16_t value; // Hz for a tone, milliseconds for a wait
    bool operator==(const SoundEvent&) const = default;
};

class HeadlessBackend : public Backend {
  public:
    bool colour = true;
    // The keys the user types, each when the program next waits for one. BreakKeyWord is
    // the break key. onKey, when set, runs just before key number i is typed.
    std::vector<uint16_t> script;
    size_t next = 0;
    std::function<void(size_t i)> onKey;
    std::function<void(uint16_t ms)> onDelay; // runs at the start of every wait
    time_t clock = 0; // virtual wall clock, seconds since the epoch, read as UTC
    int64_t elapsedMs = 0;
    std::vector<SoundEvent> sounds;
    int presents = 0;

    struct Ended {
        int code;
        bool keysRanOut;
    };

    void SetClock(int year, int month, int day, int hour, int minute, int second = 0);

    bool ColourDisplay() override { return colour; }
    void Present() override { presents++; }
    void PollKeys(KeyBuffer& keys, bool block) override;
    void Delay(uint16_t ms) override;
    void Tone(uint16_t hz) override { sounds.push_back({SoundEvent::Tone, hz}); }
    void ToneOff() override { sounds.push_back({SoundEvent::Off, 0}); }
    std::tm LocalTime(int& hundredths) override;
    uint32_t ClockMs() override { return uint32_t(elapsedMs); }
    [[noreturn]] void Exit(int code) override { throw Ended{code, false}; }
};

struct RunResult {
    int exitCode;    // the exit code; -1 when the run did not exit
    bool keysRanOut; // the program waited for a key after the script's last
    bool returned;   // fn returned
};

// Runs fn on the powered-on machine (see PowerOn) until it returns, the program exits, or
// the headless backend's script runs out of keys.
RunResult RunHeadless(void (*fn)());

// Script helpers: the BIOS words of typed text and of the extended keys.
std::vector<uint16_t> TypeText(const char* text);
namespace Key {
constexpr uint16_t Up = 0x4800, Down = 0x5000, Left = 0x4B00, Right = 0x4D00, Del = 0x5300;
constexpr uint16_t Home = 0x4700, End = 0x4F00, PgUp = 0x4900, PgDn = 0x5100, Ins = 0x5200;
constexpr uint16_t F1 = 0x3B00;
constexpr uint16_t Enter = 13, Esc = 27, Backspace = 8;
constexpr uint16_t Break = BreakKeyWord;
} // namespace Key
