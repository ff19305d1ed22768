// The headless backend's clock, key script and run harness.
#include "platform/headless.h"

void HeadlessBackend::SetClock(int year, int month, int day, int hour, int minute, int second) {
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    // timegm reads the fields as UTC, matching gmtime_r in LocalTime, so the host's time zone
    // never shifts the clock.
    clock = timegm(&t);
    elapsedMs = 0;
}

void HeadlessBackend::PollKeys(KeyBuffer& keys, bool block) {
    if (!block) return;
    Present();
    if (next == script.size()) throw Ended{-1, true};
    // The hook runs before script[next] is read, so it can still change that key.
    if (onKey) onKey(next);
    keys.Push(script[next++]);
}

void HeadlessBackend::Delay(uint16_t ms) {
    Present();
    if (onDelay) onDelay(ms);
    sounds.push_back({SoundEvent::Wait, ms});
    elapsedMs += ms;
}

std::tm HeadlessBackend::LocalTime(int& hundredths) {
    // Waits move the time: an elapsedMs of 1239 adds 1 second and gives 23 hundredths, the rest
    // cut off.
    time_t now = clock + time_t(elapsedMs / 1000);
    hundredths = int(elapsedMs % 1000 / 10);
    std::tm t{};
    gmtime_r(&now, &t);
    return t;
}

RunResult RunHeadless(void (*fn)()) {
    try {
        fn();
    } catch (const HeadlessBackend::Ended& e) {
        return RunResult{e.code, e.keysRanOut, false};
    }
    return RunResult{-1, false, true};
}

std::vector<uint16_t> TypeText(const char* text) {
    std::vector<uint16_t> words;
    // The cast keeps bytes above 127 from turning negative where char is signed.
    for (const char* p = text; *p; p++) words.push_back(KeyWord(uint8_t(*p)));
    return words;
}
