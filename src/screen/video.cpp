// The cell writer and the two word-copy routines through which every transfer to or from the
// text page passes. On a colour adapter each word waits for a retrace interval of its own.
#include "screen/screen.h"

// Writes characters and moves runs of cells between memory and the text page. GotoCell sets
// Video.CellPos, and PutChar writes there in Video.CellAttr and steps one cell on; SaveCells and
// RestoreCells start at CellPos but do not move it. Video.VideoSeg and Video.SnowCheck must be set
// before the first cell is written.
VideoData Video;
ColourScheme Scheme;

constexpr uint16_t StatusPort = 0x3DA;

// A row is 80 cells of 2 bytes, so column 2 of row 3 is byte 2 * 160 + 2 = 322.
void GotoCell(int16_t col, int16_t row) {
    Video.CellPos = uint16_t((row - 1) * 160 + (col - 1) * 2);
}

void PutChar(uint16_t code) {
    // The attribute's low byte is 0, so adding puts the code there: 0x0B00 + 0x41 is 0x0B41.
    uint16_t cell = uint16_t(Video.CellAttr + code);
    ToVideo(Near(&cell), Far(Video.VideoSeg, Video.CellPos), 2);
    Video.CellPos = uint16_t(Video.CellPos + 2);
}

void PutText(const char* text) {
    for (const char* p = text; *p; p++) PutChar(uint8_t(*p));
}

void SaveCells(uint16_t* buffer, uint16_t count) {
    MoveCells(Far(Video.VideoSeg, Video.CellPos), Near(buffer), uint16_t(2 * count));
}

void RestoreCells(const uint16_t* buffer, uint16_t count) {
    MoveCells(Near(buffer), Far(Video.VideoSeg, Video.CellPos), uint16_t(2 * count));
}

void ToVideo(FarPtr source, FarPtr dest, uint16_t byteCount) {
    if (!Video.SnowCheck) {
        MoveBlock(source, dest, byteCount);
        return;
    }
    for (uint16_t i = 0; i < byteCount / 2; i++) {
        uint16_t w = PeekWord(Offset(source, uint16_t(2 * i)));
        // An interval already under way is waited out, so that the word is written at the start of
        // a fresh one; interrupts are off by then, as a handler could use up the short interval.
        while (InPort(StatusPort) & 0x01) {
        }
        DisableInterrupts();
        while ((InPort(StatusPort) & 0x09) == 0) {
        }
        PokeWord(Offset(dest, uint16_t(2 * i)), w);
        EnableInterrupts();
    }
}

void MoveCells(FarPtr source, FarPtr dest, uint16_t byteCount) {
    if (!Video.SnowCheck) {
        MoveBlock(source, dest, byteCount);
        return;
    }
    for (uint16_t i = 0; i < byteCount / 2; i++) {
        while (InPort(StatusPort) & 0x01) {
        }
        DisableInterrupts();
        while ((InPort(StatusPort) & 0x01) == 0) {
        }
        uint16_t w = PeekWord(Offset(source, uint16_t(2 * i)));
        EnableInterrupts();
        PokeWord(Offset(dest, uint16_t(2 * i)), w);
    }
}
