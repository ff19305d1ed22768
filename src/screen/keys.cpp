// Keys with the arrow translation, the cursor shape, and the two sounds.
#include "screen/screen.h"

// Reads keys and sounds the speaker. GetKey takes a 0 with another byte waiting as the start of an
// extended key and reads that byte too, so that it cannot pass for a key of its own: 0x48 becomes
// KeyUp, an unlisted code 0. Beep and Buzz return only when their tones have ended.
uint8_t GetKey() {
    uint8_t c = BiosReadKey();
    if (c == 0 && BiosKeyWaiting()) {
        switch (BiosReadKey()) {
        case 0x48:
            c = KeyUp;
            break;
        case 0x4B:
            c = KeyLeft;
            break;
        case 0x4D:
            c = KeyRight;
            break;
        case 0x50:
            c = KeyDown;
            break;
        case 0x53:
            c = KeyDel;
            break;
        default:
            c = 0;
            break;
        }
    }
    return c;
}

uint16_t GetCursorShape() {
    return BiosGetCursorShape();
}
void SetCursorShape(uint16_t shape) {
    BiosSetCursorShape(shape);
}

void Beep() {
    SpeakerTone(440);
    DelayMs(125);
    SpeakerOff();
}

void Buzz() {
    SpeakerTone(440);
    DelayMs(120);
    SpeakerTone(350);
    DelayMs(120);
    SpeakerOff();
}
