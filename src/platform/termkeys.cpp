// The key decoder: xterm, VT220, rxvt and Linux console input forms as BIOS key words.
// Modifiers the BIOS has no word for (Shift or Ctrl on an arrow, say) are dropped and the
// key itself is kept.
#include "platform/termkeys.h"

#include "formats/cp437.h"
#include "platform/machine.h"

namespace {

constexpr uint8_t EscByte = 0x1B;

// Scan codes of the extended keys.
enum Scan : uint8_t {
    ShiftTab = 0x0F,
    F1 = 0x3B, // F1 to F10 follow on
    Home = 0x47,
    Up = 0x48,
    PgUp = 0x49,
    Left = 0x4B,
    Right = 0x4D,
    End = 0x4F,
    Down = 0x50,
    PgDn = 0x51,
    Ins = 0x52,
    Del = 0x53,
    F11 = 0x85,
    F12 = 0x86,
};

uint16_t Extended(uint8_t scan) {
    return KeyWord(0, scan);
}

uint16_t FunctionKey(int n) {
    if (n <= 10) return Extended(uint8_t(F1 + n - 1));
    return Extended(n == 11 ? F11 : F12);
}

// Alt+letter scan codes, a to z: the keys' positions on the PC keyboard.
constexpr uint8_t AltLetter[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17,
                                   0x24, 0x25, 0x26, 0x32, 0x31, 0x18, 0x19, 0x10, 0x13,
                                   0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};

// The word for Esc followed at once by b (Alt held), or 0 when the BIOS has none.
uint16_t AltKey(uint8_t b) {
    if (b >= 'a' && b <= 'z') return Extended(AltLetter[b - 'a']);
    if (b >= 'A' && b <= 'Z') return Extended(AltLetter[b - 'A']);
    if (b >= '1' && b <= '9') return Extended(uint8_t(0x78 + b - '1'));
    if (b == '0') return Extended(0x81);
    if (b == '-') return Extended(0x82);
    if (b == '=') return Extended(0x83);
    return 0;
}

// The final letter of an arrow, Home or End sequence (CSI or SS3; rxvt's lower case for
// the shifted or controlled arrows), or 0.
uint16_t CursorKey(uint8_t final) {
    switch (final) {
    case 'A':
    case 'a':
        return Extended(Up);
    case 'B':
    case 'b':
        return Extended(Down);
    case 'C':
    case 'c':
        return Extended(Right);
    case 'D':
    case 'd':
        return Extended(Left);
    case 'H':
        return Extended(Home);
    case 'F':
        return Extended(End);
    case 'P':
    case 'Q':
    case 'R':
    case 'S':
        return FunctionKey(final - 'P' + 1);
    default:
        return 0;
    }
}

// The number of an `ESC [ n ~` key (VT220, rxvt, Linux console), or 0.
uint16_t TildeKey(int n) {
    switch (n) {
    case 1:
    case 7:
        return Extended(Home);
    case 2:
        return Extended(Ins);
    case 3:
        return Extended(Del);
    case 4:
    case 8:
        return Extended(End);
    case 5:
        return Extended(PgUp);
    case 6:
        return Extended(PgDn);
    case 11:
    case 12:
    case 13:
    case 14:
    case 15:
        return FunctionKey(n - 10);
    case 17:
    case 18:
    case 19:
    case 20:
    case 21:
        return FunctionKey(n - 11);
    case 23:
    case 24:
        return FunctionKey(n - 12);
    default:
        return 0;
    }
}

// The character of a keypad key in application mode (`ESC O` and a letter, VT100 and xterm),
// or 0. A PC's keypad gives these characters with scan codes of its own, but the program
// reads only the character of a key that has one, and a typed character comes here with
// scan code 0: so the keypad gives the very words the main keys give, in a field, at the
// menu and in a test run alike.
uint8_t KeypadChar(uint8_t final) {
    if (final >= 'p' && final <= 'y') return uint8_t('0' + final - 'p');
    switch (final) {
    case 'M':
        return 13; // Enter
    case 'j':
        return '*';
    case 'k':
        return '+';
    case 'l':
        return ','; // the VT100 keypad's comma (xterm's KP_Separator)
    case 'm':
        return '-';
    case 'n':
        return '.';
    case 'o':
        return '/';
    case 'X':
        return '=';
    default:
        return 0;
    }
}

// An ordinary byte: the control keys as the BIOS gives them, Ctrl+C as the break key.
uint16_t ControlOrAscii(uint8_t b) {
    if (b == 3) return BreakKeyWord;
    if (b == 0x7F) return KeyWord(8); // Backspace, whichever byte the terminal sends
    return KeyWord(b);
}

} // namespace

void KeyDecoder::Emit(uint16_t word) {
    if (count_ == QueueSize) return; // the reader keeps this from happening
    queue_[(head_ + count_) % QueueSize] = word;
    count_++;
}

bool KeyDecoder::Next(uint16_t& word) {
    if (count_ == 0) return false;
    word = queue_[head_];
    head_ = (head_ + 1) % QueueSize;
    count_--;
    return true;
}

bool KeyDecoder::TakeBreak() {
    for (int i = 0; i < count_; i++) {
        if (queue_[(head_ + i) % QueueSize] == BreakKeyWord) {
            head_ = (head_ + i + 1) % QueueSize;
            count_ -= i + 1;
            return true;
        }
    }
    return false;
}

int64_t KeyDecoder::Deadline() const {
    if (state_ == State::Ground) return -1;
    return lastMs_ + EscTimeoutMs;
}

void KeyDecoder::Expire(int64_t nowMs) {
    if (state_ == State::Ground || nowMs < Deadline()) return;
    if (state_ == State::Esc) Emit(KeyWord(EscByte));
    if (state_ == State::Ss3 && paramCount_ == 0) Emit(AltKey('O'));
    // Anything else cut short by the timeout is a broken sequence, dropped.
    state_ = State::Ground;
}

void KeyDecoder::Feed(uint8_t b, int64_t nowMs) {
    Expire(nowMs);
    lastMs_ = nowMs;
    switch (state_) {
    case State::Ground:
        Ground(b);
        break;
    case State::Esc:
        AfterEsc(b);
        break;
    case State::Csi:
        InCsi(b);
        break;
    case State::Ss3:
        InSs3(b);
        break;
    case State::LinuxFn:
        state_ = State::Ground;
        if (b >= 'A' && b <= 'E') Emit(FunctionKey(b - 'A' + 1));
        break;
    case State::Utf8:
        InUtf8(b);
        break;
    }
}

void KeyDecoder::Ground(uint8_t b) {
    if (b == EscByte) {
        state_ = State::Esc;
    } else if (b == 0) {
        // Ctrl+Space: no BIOS word (and word 0 is the break key).
    } else if (b < 0x80) {
        Emit(ControlOrAscii(b));
    } else if (!utf8_) {
        int code = UnicodeToCp437(b);
        if (code > 0) Emit(KeyWord(uint8_t(code)));
    } else if (b >= 0xC2 && b <= 0xF4) {
        pendingBytes_ = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : 1;
        minCodePoint_ = pendingBytes_ == 3 ? 0x10000 : pendingBytes_ == 2 ? 0x800 : 0x80;
        codePoint_ = b & (0x3F >> pendingBytes_);
        state_ = State::Utf8;
    }
}

void KeyDecoder::AfterEsc(uint8_t b) {
    marker_ = intermediate_ = 0;
    paramCount_ = 0;
    overlong_ = false;
    state_ = State::Ground;
    if (b == '[') {
        state_ = State::Csi;
    } else if (b == 'O') {
        state_ = State::Ss3;
    } else if (b == EscByte) {
        Emit(KeyWord(EscByte)); // the first was a key; the second may start a sequence
        state_ = State::Esc;
    } else if (uint16_t alt = AltKey(b)) {
        Emit(alt);
    } else if (b > ' ' && b < 0x7F) {
        Emit(KeyWord(b)); // Alt with a key the BIOS has no Alt word for: the key alone
    } else {
        Emit(KeyWord(EscByte));
        Ground(b);
    }
}

void KeyDecoder::InCsi(uint8_t b) {
    bool fresh = paramCount_ == 0 && intermediate_ == 0;
    if (b == '[' && fresh && marker_ == 0) {
        state_ = State::LinuxFn;
    } else if (b >= '0' && b <= '9') {
        if (paramCount_ == 0) params_[paramCount_++] = 0;
        int& p = params_[paramCount_ - 1];
        if (p < 10000) p = p * 10 + (b - '0');
    } else if (b == ';' || b == ':') {
        if (paramCount_ == 0) params_[paramCount_++] = 0;
        if (paramCount_ < 4)
            params_[paramCount_++] = 0;
        else
            overlong_ = true;
    } else if (b >= 0x3C && b <= 0x3F && fresh) {
        marker_ = b;
    } else if (b == '$' && marker_ == 0 && paramCount_ > 0) {
        FinishCsi(b); // rxvt's shifted editing keys end in $
    } else if (b >= 0x20 && b <= 0x2F) {
        intermediate_ = b;
    } else if (b >= 0x40 && b <= 0x7E) {
        FinishCsi(b);
    } else {
        // A byte that cannot be part of the sequence: drop the sequence, keep the byte.
        state_ = State::Ground;
        Ground(b);
    }
}

void KeyDecoder::FinishCsi(uint8_t final) {
    state_ = State::Ground;
    if (overlong_) return;
    int first = paramCount_ > 0 ? params_[0] : 0;
    if (marker_ == '?') {
        if (final == 'y' && intermediate_ == '$' && paramCount_ == 2 && first == 2026)
            syncReply = params_[1];
        if (final == 'c') attributesReplied = true;
        return;
    }
    if (marker_ != 0 || intermediate_ != 0) return; // other replies and reports
    uint16_t key = 0;
    if (final == '~' || final == '$' || final == '^' || final == '@')
        key = TildeKey(first);
    else if (final == 'Z')
        key = Extended(ShiftTab);
    else
        key = CursorKey(final);
    if (key) Emit(key);
}

void KeyDecoder::InSs3(uint8_t b) {
    if ((b >= '0' && b <= '9') || b == ';') {
        paramCount_ = 1; // an old xterm's modifier inside SS3: ignored
        return;
    }
    state_ = State::Ground;
    if (uint8_t ch = KeypadChar(b))
        Emit(KeyWord(ch));
    else if (uint16_t key = CursorKey(b))
        Emit(key);
    else if (b < 0x20 || b >= 0x7F)
        Ground(b);
}

void KeyDecoder::InUtf8(uint8_t b) {
    if ((b & 0xC0) != 0x80) {
        state_ = State::Ground; // broken character: dropped, the byte starts afresh
        Ground(b);
        return;
    }
    codePoint_ = (codePoint_ << 6) | (b & 0x3F);
    if (--pendingBytes_ > 0) return;
    state_ = State::Ground;
    if (codePoint_ < uint32_t(minCodePoint_)) return; // overlong form
    int code = UnicodeToCp437(codePoint_);
    if (code > 0) Emit(KeyWord(uint8_t(code)));
}
