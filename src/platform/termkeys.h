// Terminal input to BIOS key words: a state machine fed one byte at a time, with the time
// of each byte given by the caller so that the lone-Esc timeout can be tested without a clock.
#pragma once

#include <cstdint>

class KeyDecoder {
  public:
    // A lone Esc is a key once this long has passed with no byte after it.
    static constexpr int64_t EscTimeoutMs = 50;
    static constexpr int QueueSize = 32;

    // utf8: input bytes above 127 are UTF-8; otherwise each is one Latin-1 character.
    explicit KeyDecoder(bool utf8 = true) : utf8_(utf8) {}

    // One byte of input that arrived at nowMs. Each byte yields at most one key, apart from
    // a held Esc that the byte shows to be a key of its own.
    void Feed(uint8_t byte, int64_t nowMs);
    // A held Esc (or Esc O) becomes its key once the timeout has passed since the last byte.
    void Expire(int64_t nowMs);
    // The time at which Expire would act, or -1 when nothing is held.
    int64_t Deadline() const;

    // Decoded keys, oldest first.
    bool Next(uint16_t& word);
    int Queued() const { return count_; }
    // When the break key (word 0) is among the decoded keys: it and the keys before it
    // dropped, true.
    bool TakeBreak();

    // The terminal's answer to the synchronized-output query (DECRQM 2026): -1 none yet,
    // otherwise the reported state (1 set, 2 reset, 3 permanently set, 0 or 4 unsupported).
    int syncReply = -1;
    // The terminal has answered the device-attributes query, so every earlier reply is in.
    bool attributesReplied = false;

  private:
    enum class State { Ground, Esc, Csi, Ss3, LinuxFn, Utf8 };
    void Emit(uint16_t word);
    void Ground(uint8_t b);
    void AfterEsc(uint8_t b);
    void InCsi(uint8_t b);
    void FinishCsi(uint8_t final);
    void InSs3(uint8_t b);
    void InUtf8(uint8_t b);

    bool utf8_;
    State state_ = State::Ground;
    int64_t lastMs_ = 0;
    // The sequence being collected: private marker, numeric parameters, intermediate.
    uint8_t marker_ = 0, intermediate_ = 0;
    int params_[4] = {};
    int paramCount_ = 0;
    bool overlong_ = false;
    // A UTF-8 character being collected.
    uint32_t codePoint_ = 0;
    int pendingBytes_ = 0, minCodePoint_ = 0;
    uint16_t queue_[QueueSize] = {};
    int head_ = 0, count_ = 0;
};
