// The text screen and keyboard: the cell writer and the colour scheme, framed boxes, keys,
// cursor shape and sounds, the line editor, and the status line with its clock and date.
#pragma once

#include <cstdint>

#include "common/countedstr.h"
#include "platform/pc.h"

// ---- Cell writer --------------------------------------------------------------------------
struct VideoData {
    uint16_t VideoSeg; // B800h colour, B000h monochrome
    bool SnowCheck;    // copies wait for the retrace (colour adapters)
    uint16_t CellPos;  // byte offset of the cell PutChar writes next
    uint16_t CellAttr; // attribute word: attribute in the high byte, 0 in the low byte
};
extern VideoData Video;

// The colour scheme: six attribute words set once at start-up.
struct ColourScheme {
    uint16_t MenuAttr, MenuHiAttr, MenuBarAttr, NormalAttr, EmphAttr, FrameAttr;
};
extern ColourScheme Scheme;

void GotoCell(int16_t col, int16_t row);
void PutChar(uint16_t code);
template <int N> void PutText(const CountedStr<N>& text) {
    for (int i = 0; i < text.Length(); i++) PutChar(text.ch[i]);
}
void PutText(const char* text);
void SaveCells(uint16_t* buffer, uint16_t count);
void RestoreCells(const uint16_t* buffer, uint16_t count);
void ToVideo(FarPtr source, FarPtr dest, uint16_t byteCount);
void MoveCells(FarPtr source, FarPtr dest, uint16_t byteCount);

// ---- Framed boxes -------------------------------------------------------------------------
struct BoxData {
    uint16_t BoxSave[21][81];
    CountedStr<74> BlankLine;
};
extern BoxData Boxes;

void OpenBox(int16_t col, int16_t row, int16_t width, int16_t height);
void CloseBox(int16_t col, int16_t row, int16_t width, int16_t height);
void ClearRows(int16_t first, int16_t last);

// ---- Keys, cursor shape and sounds --------------------------------------------------------
constexpr uint8_t KeyUp = 5, KeyLeft = 19, KeyRight = 4, KeyDown = 24, KeyDel = 127;
constexpr uint8_t KeyBackspace = 8, KeyEnter = 13, KeyEsc = 27;
constexpr uint16_t HiddenCursor = 0x2000;

uint8_t GetKey();
uint16_t GetCursorShape();
void SetCursorShape(uint16_t shape);
void Beep();
void Buzz();

// ---- Line editor --------------------------------------------------------------------------
// A set of the 256 character codes.
struct CharSet {
    uint8_t bits[32];
    bool Has(uint8_t c) const { return bits[c >> 3] & (1 << (c & 7)); }
    void Add(uint8_t c) { bits[c >> 3] = uint8_t(bits[c >> 3] | (1 << (c & 7))); }
    void AddRange(uint8_t first, uint8_t last) {
        for (int c = first; c <= last; c++) Add(uint8_t(c));
    }
};

struct EditorData {
    CharSet InputChars;
};
extern EditorData Editor;

CountedStr<76> EditLine(int16_t col, int16_t row, int16_t maxLen, const CountedStr<76>& defaultText,
                        bool upcase);

// ---- Status line, date and clock ----------------------------------------------------------
struct StatusData {
    CountedStr<76> StatusText;
    CountedStr<18> DateText;
    CountedStr<1> AmPm;
};
extern StatusData Status;

CountedStr<18> FormatDate();
void ShowClock();
void ShowStatusLine();
