// The terminal key decoder fed any byte stream, with gaps in time taken from the input.
#include <cstdint>

#include "fuzz_support.h"
#include "platform/termkeys.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    KeyDecoder decoder(data[0] & 1);
    int64_t now = 0;
    uint16_t word;
    for (size_t i = 1; i < size; i++) {
        // Byte 0xFE followed by n: a pause of n milliseconds (0xFE itself is rarely typed).
        if (data[i] == 0xFE && i + 1 < size) {
            now += data[++i];
            decoder.Expire(now);
        } else {
            decoder.Feed(data[i], now);
        }
        Check(decoder.Queued() >= 0 && decoder.Queued() <= KeyDecoder::QueueSize, "queue bounds");
        int64_t deadline = decoder.Deadline();
        Check(deadline == -1 || deadline >= now, "a deadline lies ahead");
        if (i % 7 == 0)
            while (decoder.Next(word)) {
            }
    }
    decoder.Expire(now + 10 * KeyDecoder::EscTimeoutMs);
    Check(decoder.Deadline() == -1, "nothing is held once the timeout has passed");
    while (decoder.Next(word)) {
    }
    Check(decoder.Queued() == 0, "every key can be taken");
    return 0;
}
